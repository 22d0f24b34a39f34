#include "core/crypto/base64.h"

#include <array>
#include <type_traits>

namespace {

// Value of each ASCII character in the standard alphabet, -1 for every other character.
constexpr std::array<signed char, 128> make_alphabet_table() {
    std::array<signed char, 128> table{};
    for (auto& value : table)
        value = -1;
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 128> ALPHABET_VALUE = make_alphabet_table();

// One decoder for both kinds of input; Char is char16_t for text and char for stored bytes.
template <typename Char> bool decode_chars(const Char* begin, const Char* end, QByteArray& out) {
    for (const Char* p = begin; p != end; ++p) {
        if (static_cast<std::make_unsigned_t<Char>>(*p) > 0x7F)
            return false;
    }

    // Never more than three bytes per four characters; resize keeps the capacity for the next field.
    out.resize((end - begin) / 4 * 3 + 3);
    char* bytes = out.data();
    qsizetype length = 0;
    quint32 bits = 0;      // the alphabet values of the current group, 6 bits each
    int group_length = 0;  // alphabet characters in the current group, 0 to 3
    bool pad_seen = false; // one "=" after a group of two, waiting for the second one

    const Char* p = begin;
    // Whole groups of four alphabet characters, nearly all of a sealed field, three bytes at a
    // time; the rest (padding, characters that are skipped, the tail) goes the long way below.
    for (; end - p >= 4; p += 4) {
        const int a = ALPHABET_VALUE[static_cast<unsigned char>(p[0])];
        const int b = ALPHABET_VALUE[static_cast<unsigned char>(p[1])];
        const int c = ALPHABET_VALUE[static_cast<unsigned char>(p[2])];
        const int d = ALPHABET_VALUE[static_cast<unsigned char>(p[3])];
        if ((a | b | c | d) < 0)
            break;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        bytes[length++] = static_cast<char>(group >> 16);
        bytes[length++] = static_cast<char>(group >> 8);
        bytes[length++] = static_cast<char>(group);
    }

    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '=') {
            if (group_length == 3) {
                // 18 bits, of which the low 2 carry no data.
                bytes[length++] = static_cast<char>(bits >> 10);
                bytes[length++] = static_cast<char>(bits >> 2);
                out.resize(length);
                return true;
            }
            if (group_length == 2) {
                if (pad_seen) {
                    // 12 bits, of which the low 4 carry no data.
                    bytes[length++] = static_cast<char>(bits >> 4);
                    out.resize(length);
                    return true;
                }
                pad_seen = true;
            }
            continue;
        }
        const int value = ALPHABET_VALUE[c];
        if (value < 0)
            continue;
        pad_seen = false;
        bits = (bits << 6) | static_cast<quint32>(value);
        if (++group_length == 4) {
            bytes[length++] = static_cast<char>(bits >> 16);
            bytes[length++] = static_cast<char>(bits >> 8);
            bytes[length++] = static_cast<char>(bits);
            bits = 0;
            group_length = 0;
        }
    }
    out.resize(length);
    return group_length == 0;
}

} // namespace

QString Base64::encode(const QByteArray& bytes) {
    // Straight into the text: going through the toolkit's encoder makes the bytes first and then
    // a second buffer for their text, and sealing a large import encodes tens of thousands.
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size == 0)
        return QString();
    QString text((size + 2) / 3 * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype i = 0;
    for (; size - i >= 3; i += 3) {
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | quint32(in[i + 2]);
        *out++ = char16_t(ALPHABET[group >> 18]);
        *out++ = char16_t(ALPHABET[(group >> 12) & 0x3F]);
        *out++ = char16_t(ALPHABET[(group >> 6) & 0x3F]);
        *out++ = char16_t(ALPHABET[group & 0x3F]);
    }
    if (size - i == 1) {
        const quint32 group = quint32(in[i]) << 16;
        *out++ = char16_t(ALPHABET[group >> 18]);
        *out++ = char16_t(ALPHABET[(group >> 12) & 0x3F]);
        *out++ = u'=';
        *out++ = u'=';
    } else if (size - i == 2) {
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8;
        *out++ = char16_t(ALPHABET[group >> 18]);
        *out++ = char16_t(ALPHABET[(group >> 12) & 0x3F]);
        *out++ = char16_t(ALPHABET[(group >> 6) & 0x3F]);
        *out++ = u'=';
    }
    return text;
}

std::optional<QByteArray> Base64::decode(QStringView text) {
    QByteArray bytes;
    if (!decode_into(text, bytes))
        return std::nullopt;
    return bytes;
}

bool Base64::decode_into(QStringView text, QByteArray& out) {
    return decode_chars(text.utf16(), text.utf16() + text.size(), out);
}

bool Base64::decode_into(QByteArrayView text, QByteArray& out) {
    return decode_chars(text.data(), text.data() + text.size(), out);
}
