#include "core/storage/utf8.h"

#include "core/crypto/secret_string.h"

#include <QStringDecoder>

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

// Eight bytes at a time: this runs over every stored text of a vault when it is read.
bool Utf8::is_ascii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & high_bits)
            return false;
    }
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

void Utf8::encode_into(QByteArray& buffer, QStringView text) {
    // ASCII, nearly every text that is stored, is narrowed four units at a time in one pass.
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    buffer.resize(size);
    char* out = buffer.data();
    constexpr std::uint64_t above_ascii = 0xFF80FF80FF80FF80ULL;
    qsizetype i = 0;
    bool ascii = true;
    for (; size - i >= 4 && ascii; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        ascii = (word & above_ascii) == 0;
        out[i] = static_cast<char>(word);
        out[i + 1] = static_cast<char>(word >> 16);
        out[i + 2] = static_cast<char>(word >> 32);
        out[i + 3] = static_cast<char>(word >> 48);
    }
    for (; i < size && ascii; ++i) {
        ascii = units[i] < 0x80;
        out[i] = static_cast<char>(units[i]);
    }
    if (ascii)
        return;
    // Anything else the toolkit's way, which also decides what a lone surrogate becomes; the
    // narrowed start and the temporary copy are overwritten before they go.
    OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
    QByteArray utf8 = text.toUtf8();
    buffer.resize(utf8.size());
    std::memcpy(buffer.data(), utf8.constData(), static_cast<std::size_t>(utf8.size()));
    OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
}

std::optional<QString> Utf8::decode_strict(QByteArrayView bytes) {
    // Nearly every stored field is ASCII (all sealed fields are Base64), and ASCII needs no decoder.
    if (is_ascii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());

    // Stateless makes a truncated final sequence an error instead of state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        SecretString(std::move(text)).wipe(); // may hold the readable part of a secret
        return std::nullopt;
    }
    return text;
}
