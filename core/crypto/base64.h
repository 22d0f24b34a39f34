#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Base64 with the standard alphabet. Encoding writes "=" padding on one line. Decoding follows
// the lenient rule that vault files written by earlier versions rely on: characters outside the
// alphabet are skipped, the first complete padding ends the text, and only non-ASCII text or an
// unfinished final group is an error.
class Base64 {
public:
    static QString encode(const QByteArray& bytes);
    static std::optional<QByteArray> decode(QStringView text);

    // The same rule into a buffer the caller reuses across many fields, from text or from the
    // stored bytes of a column (where any byte above 0x7F is a non-ASCII character). Returns
    // false on failure; out then holds nothing of use.
    static bool decode_into(QStringView text, QByteArray& out);
    static bool decode_into(QByteArrayView text, QByteArray& out);
};
