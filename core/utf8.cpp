#include "core/utf8.h"

#include <QStringDecoder>

#include <algorithm>

std::optional<QString> Utf8::decode_strict(QByteArrayView bytes) {
    // Nearly every stored field is ASCII (all sealed fields are Base64), and ASCII needs no decoder.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), bytes.size());

    // Stateless makes a truncated final sequence an error instead of state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        text.fill(QChar(0)); // may hold the readable part of a secret
        return std::nullopt;
    }
    return text;
}
