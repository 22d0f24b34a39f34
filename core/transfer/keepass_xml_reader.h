#pragma once

#include "core/transfer/keepass_database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class KdbxInnerStream;
class QIODevice;

// Reads the XML document that KeePass databases hold: the inner XML of a KDBX payload, or the
// unencrypted export that `keepassxc-cli export` writes by default. The document is read as a
// stream, so memory grows with the entries kept, not with the document.
class KeePassXmlReader {
public:
    // stream: the inner stream that opens values marked Protected="True" (null for an export,
    // whose values stand in the clear). header_hash: for KDBX 3, the SHA-256 of the outer header,
    // checked against the HeaderHash that the document's Meta holds. subject names the file in
    // messages ("The database", "The KeePass XML file").
    KeePassXmlReader(KdbxInnerStream* stream, QByteArray header_hash, QString subject);

    // Throws KdbxDamagedError naming the line of the XML where it fails.
    KeePassDatabase read(QIODevice& device);

    // An unencrypted KeePass XML file. Throws KdbxError when it cannot be read.
    static KeePassDatabase read_file(const QString& path);

    // Largest KeePass XML file read, and nesting of groups followed.
    static constexpr qint64 MAX_FILE_SIZE = 512LL * 1024 * 1024;
    static constexpr int MAX_GROUP_DEPTH = 200;

private:
    KdbxInnerStream* stream_;
    QByteArray header_hash_;
    QString subject_;
    QDateTime now_;
};
