#include "core/storage/utf8.h"

#include "core/crypto/secret_string.h"

#include <QStringDecoder>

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
