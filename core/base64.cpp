#include "core/base64.h"

#include <array>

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

} // namespace

QString Base64::encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> Base64::decode(QStringView text) {
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return std::nullopt;
    }

    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    quint32 bits = 0;      // the alphabet values of the current group, 6 bits each
    int group_length = 0;  // alphabet characters in the current group, 0 to 3
    bool pad_seen = false; // one "=" after a group of two, waiting for the second one

    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'=') {
            if (group_length == 3) {
                // 18 bits, of which the low 2 carry no data.
                bytes.append(static_cast<char>(bits >> 10));
                bytes.append(static_cast<char>(bits >> 2));
                return bytes;
            }
            if (group_length == 2) {
                if (pad_seen) {
                    // 12 bits, of which the low 4 carry no data.
                    bytes.append(static_cast<char>(bits >> 4));
                    return bytes;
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
            bytes.append(static_cast<char>(bits >> 16));
            bytes.append(static_cast<char>(bits >> 8));
            bytes.append(static_cast<char>(bits));
            bits = 0;
            group_length = 0;
        }
    }
    if (group_length != 0)
        return std::nullopt;
    return bytes;
}
