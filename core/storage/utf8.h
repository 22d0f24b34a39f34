#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Strict UTF-8 decoding. QString::fromUtf8 replaces malformed sequences with U+FFFD without a
// word; stored fields must instead come back exactly or be refused.
class Utf8 {
public:
    Utf8() = delete;

    // The text, or nullopt for any malformed, overlong, surrogate or truncated sequence. A leading
    // U+FEFF is part of the text and kept.
    static std::optional<QString> decode_strict(QByteArrayView bytes);

    // Whether every byte is below 0x80: such bytes are their own UTF-8 and their own text.
    static bool is_ascii(QByteArrayView bytes);

    // The bytes QString::toUtf8 makes of text, written into buffer, whose room is reused from one
    // call to the next. When buffer must grow, it grows before anything is written into it, so a
    // buffer that is wiped after each use leaves no copy behind.
    static void encode_into(QByteArray& buffer, QStringView text);
};
