#pragma once

#include "core/transfer/keepass_entry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class KdbxInnerStream;
class QIODevice;

// Reads the XML document that KeePass databases hold: the inner XML of a KDBX payload, or the
// unencrypted export that `keepassxc-cli export` writes by default. The document streams through
// expat and each entry goes to the sink as soon as it ends, so memory holds one entry at a time,
// not the document. Every buffer that held text of the document is wiped before it is freed.
class KeePassXmlReader {
public:
    // stream: the inner stream that opens values marked Protected="True" (null for an export,
    // whose values stand in the clear). header_hash: for KDBX 3, the SHA-256 of the outer header,
    // checked against the HeaderHash that the document's Meta holds. subject names the file in
    // messages ("The database", "The KeePass XML file").
    KeePassXmlReader(KdbxInnerStream* stream, QByteArray header_hash, QString subject);

    // Reads device to its end. fed, when given, is called after each piece handed to the parser
    // (outside the parser's own calls, so it may throw). Throws KdbxDamagedError naming the line of
    // the XML where it fails; what take or fed throw passes through as it is.
    void read(QIODevice& device, const KeePassEntrySink& take, const std::function<void()>& fed = {});

    // An unencrypted KeePass XML file. Throws KdbxError when it cannot be read.
    static void read_file(const QString& path, const KeePassEntrySink& take, const KeePassReadProgress& progress = {});

    // Largest KeePass XML file read, and nesting of groups followed.
    static constexpr qint64 MAX_FILE_SIZE = 512LL * 1024 * 1024;
    static constexpr int MAX_GROUP_DEPTH = 200;

private:
    KdbxInnerStream* stream_;
    QByteArray header_hash_;
    QString subject_;
    QDateTime now_;
};
