#pragma once

#include <QByteArray>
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
};
