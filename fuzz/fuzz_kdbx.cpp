// The KeePass reader on any bytes, never with more than a token of key-derivation work. The first
// byte picks what the rest is:
//   0  a KeePass XML export;
//   1  the inner XML of a payload, its protected values opened with a ChaCha20 inner stream;
//   2  the start of a KDBX file: the outer header and its key-derivation parameters, whose cost
//      is judged but never paid;
//   3  the decrypted payload of a KDBX 4 file (inner header and XML), sealed around a valid
//      header with one round of AES-KDF so that the reader reaches it with the right key
//      (the next byte's low bit asks for gzip);
//   4  a file to recognise.
// Every failure must be a KdbxError; nothing may crash, hang or run out of memory.

#include "support.h"

#include "core/transfer/file_recognizer.h"
#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_header.h"
#include "core/transfer/kdbx_inner_stream.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/transfer/keepass_xml_reader.h"
#include "support/kdbx_writer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

const QString PASSWORD = QStringLiteral("fuzz");

QString scratch_path() {
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz_kdbx_%1").arg(getpid());
    return path;
}

void write_scratch(const QByteArray& bytes) {
    QFile file(scratch_path());
    fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the scratch file");
    fuzz::require(file.write(bytes) == bytes.size(), "cannot write the scratch file");
}

// Entries are dropped as they come; only the reading is under test.
void ignore(KeePassEntry&&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        switch (data[0] % 5) {
        case 0: {
            QBuffer buffer;
            buffer.setData(rest);
            buffer.open(QIODevice::ReadOnly);
            KeePassXmlReader(nullptr, {}, QStringLiteral("The KeePass XML file")).read(buffer, ignore);
            break;
        }
        case 1: {
            QBuffer buffer;
            buffer.setData(rest);
            buffer.open(QIODevice::ReadOnly);
            KdbxInnerStream stream(KdbxHeader::InnerStream::ChaCha20, QByteArrayView("fuzzing key"));
            KeePassXmlReader(&stream, {}, QStringLiteral("The database")).read(buffer, ignore);
            break;
        }
        case 2: {
            QBuffer buffer;
            buffer.setData(rest);
            buffer.open(QIODevice::ReadOnly);
            const KdbxHeader header = KdbxHeader::read(buffer, rest.size());
            fuzz::require(header.key_derivation.has_value(), "a header was read without its key derivation");
            header.key_derivation->check_cost();
            fuzz::require(!header.key_derivation->description().isEmpty(), "a key derivation has no description");
            break;
        }
        case 3: {
            if (rest.isEmpty())
                return 0;
            KdbxWriter::Options options;
            options.kdf = KdbxWriter::Kdf::AesKdf;
            options.aes_rounds = 1;
            options.gzip = (rest[0] & 1) != 0;
            options.block_size = 512;
            write_scratch(
                KdbxWriter::write_payload(rest.sliced(1), KdbxWriter::composite_key(PASSWORD.toUtf8()), options));
            KdbxReader(scratch_path(), KdbxKey(PASSWORD)).read(ignore);
            break;
        }
        default:
            write_scratch(rest);
            fuzz::require(!FileRecognizer::recognize(scratch_path()).description.isEmpty(),
                          "a file was recognised as nothing");
            break;
        }
    } catch (const KdbxError&) {
        // The expected way to refuse.
    }
    return 0;
}
