/*
 * Classifies a file from its first bytes and words the refusal for those that cannot be imported.
 * The tests run from the most specific to the most general: SQLite and KeePass signatures, other
 * known formats, UTF-16 marks, then size, control characters, UTF-8 validity and the XML root. CSV
 * has no signature, so it is what remains when no earlier test has returned. Moving a general test
 * forward would change the description, and sometimes the kind, that a file gets.
 */
#include "core/transfer/file_recognizer.h"

#include "core/storage/utf8.h"
#include "core/transfer/import_service.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {

using Kind = FileRecognizer::Kind;

// The length of bytes is given explicitly in the table. The description is read as Latin-1 and has
// to fit into the sentence built by refusal().
struct Magic {
    QByteArrayView bytes;
    const char* description;
};

// The commonest files that people pick by mistake.
const std::array<Magic, 12> MAGICS = {{
    {QByteArrayView("PK\x03\x04", 4), "a ZIP archive (or a document stored as one)"},
    {QByteArrayView("%PDF", 4), "a PDF document"},
    {QByteArrayView("\x89PNG", 4), "a PNG image"},
    {QByteArrayView("\xFF\xD8\xFF", 3), "a JPEG image"},
    {QByteArrayView("GIF8", 4), "a GIF image"},
    {QByteArrayView("\x1F\x8B", 2), "a gzip-compressed file"},
    {QByteArrayView("7z\xBC\xAF\x27\x1C", 6), "a 7-Zip archive"},
    {QByteArrayView("Rar!", 4), "a RAR archive"},
    {QByteArrayView("\x7F"
                    "ELF",
                    4),
     "a program or library"},
    {QByteArrayView("\xD0\xCF\x11\xE0", 4), "an old Microsoft Office document"},
    {QByteArrayView("-----BEGIN PGP", 14), "an OpenPGP armoured file"},
    {QByteArrayView("\x85\x01\x0C\x03", 4), "an OpenPGP encrypted file"},
}};

// Both KeePass formats share the first word, and the second tells them apart. The words are stored
// little-endian, so a file starts with the bytes 03 D9 A2 9A.
constexpr quint32 KDBX_SIGNATURE_1 = 0x9AA2D903;
constexpr quint32 KDBX_SIGNATURE_2 = 0xB54BFB67;
constexpr quint32 KDB_SIGNATURE_2 = 0xB54BFB65;

// Whether the bytes are UTF-8, allowing a sequence cut short where the probe ends.
bool is_utf8(QByteArrayView bytes, bool cut) {
    // A UTF-8 character takes at most four bytes, so a cut can strand up to three. If the probe
    // ends after E2 82 of the euro sign (E2 82 AC), dropping 2 bytes makes the rest valid. A
    // complete file gets no such allowance.
    for (qsizetype drop = 0; drop <= (cut ? 3 : 0) && drop < bytes.size(); ++drop) {
        if (Utf8::decode_strict(bytes.first(bytes.size() - drop)))
            return true;
    }
    // The loop does not run for empty input, which occurs when the file holds nothing but a byte
    // order mark; that counts as valid text.
    return bytes.isEmpty();
}

bool looks_like_text(QByteArrayView bytes) {
    qsizetype control = 0;
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and count as controls, so
        // accented UTF-8 text could pass for binary.
        const auto u = static_cast<unsigned char>(c);
        if (u == 0)
            return false;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            ++control;
    }
    // Text may carry a few controls (a stray escape in a note); a tenth of them is something else.
    return control * 10 <= bytes.size();
}

FileRecognizer::Recognition other(const QString& description) {
    return {Kind::Other, description};
}

// Whether another process holds one of the locks an SQLite writer takes (reserved, pending or
// exclusive: write locks on the bytes from 1 GiB on, in the rollback journal's scheme). Its
// half-written pages would be read as they are; a reader waiting for the lock would wait for
// someone else's transaction to end.
bool written_by_another_program(QFile& file) {
    constexpr off_t PENDING_BYTE = 0x40000000;
    constexpr off_t LOCK_BYTES = 2 + 510; // pending, reserved, and the shared range
    struct flock probe {};
    // Asks whether a read lock could be placed, without taking it. Other readers do not conflict,
    // so only a writer shows up: the kernel then overwrites probe with that lock, and otherwise
    // sets l_type to F_UNLCK. A failing call counts as not busy.
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = PENDING_BYTE;
    probe.l_len = LOCK_BYTES;
    return ::fcntl(file.handle(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

FileRecognizer::Recognition FileRecognizer::recognize(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return other(QStringLiteral("a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return other(QStringLiteral("a file that cannot be read (%1)").arg(file.errorString()));
    const QByteArray probe = file.read(PROBE_SIZE);
    // True when the file goes on past the probe, so its last character may be incomplete.
    const bool cut = !file.atEnd();
    if (probe.isEmpty())
        return other(QStringLiteral("an empty file"));

    if (probe.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        if (written_by_another_program(file))
            return {Kind::BusyVault, QStringLiteral("a vault file that another program is writing just now")};
        return {Kind::Vault, QStringLiteral("a vault file (an SQLite database)")};
    }
    // Eight bytes are needed for the two words. An unknown second word falls through to the later
    // tests.
    if (probe.size() >= 8 && qFromLittleEndian<quint32>(probe.constData()) == KDBX_SIGNATURE_1) {
        const quint32 second = qFromLittleEndian<quint32>(probe.constData() + 4);
        if (second == KDBX_SIGNATURE_2) {
            if (probe.size() < 12)
                return {Kind::Kdbx, QStringLiteral("a KeePass database (KDBX)")};
            // The upper half is the major version, the lower half the minor: 0x00040001 gives
            // "KDBX 4.1".
            const quint32 version = qFromLittleEndian<quint32>(probe.constData() + 8);
            return {Kind::Kdbx,
                    QStringLiteral("a KeePass database (KDBX %1.%2)").arg(version >> 16).arg(version & 0xFFFF)};
        }
        if (second == KDB_SIGNATURE_2)
            return other(QStringLiteral("a KeePass 1 database (.kdb)"));
    }
    // Has to precede the text tests: an armoured OpenPGP file is valid UTF-8 and would otherwise
    // end up as CSV.
    for (const Magic& magic : MAGICS) {
        if (probe.startsWith(magic.bytes))
            return other(QLatin1String(magic.description));
    }
    // Tested before looks_like_text, which would call such a file binary because of the zero bytes
    // in its Latin letters.
    if (probe.startsWith("\xFF\xFE") || probe.startsWith("\xFE\xFF"))
        return other(QStringLiteral("text in UTF-16 (save it as UTF-8 to import it)"));

    QByteArrayView text(probe);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const bool xml = text.trimmed().startsWith('<');
    // Whatever else it holds, more than a CSV file may be: said before anything more is read.
    if (!xml && file.size() > ImportService::MAX_CSV_BYTES)
        return {Kind::TooLarge, QStringLiteral("%L1 MB; CSV files larger than %L2 MB are not imported")
                                    .arg(double(file.size()) / (1024 * 1024), 0, 'f', 1)
                                    .arg(ImportService::MAX_CSV_BYTES / (1024 * 1024))};
    if (!looks_like_text(text))
        return other(QStringLiteral("binary data of a kind not known here"));
    if (!is_utf8(text, cut))
        return other(QStringLiteral("text that is not UTF-8 (perhaps Windows-1252 or Latin-1)"));

    if (xml) {
        // The reader sees just the probe, which may stop mid-document; that is enough, as only the
        // first start element is wanted. Text that begins with < but yields no element falls
        // through to CSV.
        QXmlStreamReader xml(probe);
        if (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("KeePassFile"))
                return {Kind::KeePassXml, QStringLiteral("a KeePass XML export")};
            return other(QStringLiteral("an XML document whose root element is <%1>").arg(xml.name()));
        }
    }
    return {Kind::Csv, QStringLiteral("UTF-8 text, read as CSV")};
}

// Both values go into one arg() call, which substitutes them in a single pass, so a path that
// itself contains "%2" is shown as it is.
QString FileRecognizer::refusal(const QString& path, const Recognition& recognition) {
    if (recognition.kind == Kind::TooLarge)
        return QStringLiteral("\"%1\" is %2. Split it into smaller files and import them one by one.")
            .arg(path, recognition.description);
    if (recognition.kind == Kind::BusyVault)
        return QStringLiteral("\"%1\" is %2. Nothing was imported; try again once that program has finished.")
            .arg(path, recognition.description);
    return QStringLiteral("\"%1\" is %2: not a vault, KDBX, XML or CSV file.").arg(path, recognition.description);
}
