/*
 * Checks a key against a KDBX database and later streams its entries out, for versions 3 and 4.
 * The constructor parses the outer header and derives the keys from its master seed, then proves
 * them: version 4 by the header's HMAC, version 3 by decrypting the start of the payload. The keys
 * and the parsed header stay in the object, so read() repeats no slow derivation but first
 * compares the reopened file's header with the stored one. From there data flows from the file
 * through the payload device into the XML reader, which passes finished entries to the caller's
 * sink. Failures travel as exceptions, and those recorded by the payload device take precedence
 * over the errors they cause further up.
 */
#include "core/transfer/kdbx_reader.h"

#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_header.h"
#include "core/transfer/kdbx_inner_stream.h"
#include "core/transfer/kdbx_payload_device.h"
#include "core/transfer/keepass_xml_reader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

enum InnerField : quint8 { INNER_END = 0, INNER_STREAM_ID = 1, INNER_STREAM_KEY = 2, INNER_BINARY = 3 };

// The argument completes the sentence "The database is damaged in ...", so callers pass a noun
// phrase without a final full stop.
[[noreturn]] void damaged(const QString& where) {
    throw KdbxDamagedError(QStringLiteral("The database is damaged in %1.").arg(where).toStdString());
}

// SHA-256 or SHA-512 of the master seed, the transformed key and an optional trailing byte.
SecureBytes seeded_digest(const QByteArray& seed, const SecureBytes& transformed, bool sha512) {
    SecureBytes input(static_cast<std::size_t>(seed.size()) + transformed.size() + (sha512 ? 1 : 0));
    std::copy(seed.begin(), seed.end(), input.data());
    std::copy_n(transformed.data(), transformed.size(), input.data() + seed.size());
    if (sha512) {
        // The extra byte goes last, after seed and key, so the HMAC key comes from a different
        // input than the cipher key.
        input.data()[input.size() - 1] = 0x01;
        SecureBytes digest(SHA512_DIGEST_LENGTH);
        SHA512(input.data(), input.size(), digest.data());
        return digest;
    }
    SecureBytes digest(SHA256_DIGEST_LENGTH);
    SHA256(input.data(), input.size(), digest.data());
    return digest;
}

// Exactly size bytes; the payload hands out what each piece inflates to, which may be less.
QByteArray read_inner(KdbxPayloadDevice& payload, qint64 size, const char* what) {
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    // A size of 0 skips the loop and gives an empty array. The device's own failure is raised
    // before n is tested, so a bad block is reported as such and not as a payload that ends early.
    while (got < size) {
        const qint64 n = payload.read(bytes.data() + got, size - got);
        payload.rethrow_failure();
        if (n <= 0)
            damaged(QStringLiteral("the inner header's %1, where the payload ends").arg(QLatin1String(what)));
        got += n;
    }
    return bytes;
}

// The inner header of a KDBX 4 payload: the inner stream's algorithm and key, then the
// attachments' contents, which are passed over (only their names, in the XML, are kept).
std::pair<KdbxHeader::InnerStream, QByteArray> read_inner_header(KdbxPayloadDevice& payload, qint64 limit) {
    std::optional<KdbxHeader::InnerStream> algorithm;
    QByteArray key;
    for (;;) {
        const QByteArray head = read_inner(payload, 5, "field");
        const auto id = static_cast<quint8>(head[0]);
        // A field starts with one id byte and a four-byte length: 01 04 00 00 00 announces a
        // stream id of 4 bytes. The length is signed, so 2^31 or more turns negative and is
        // refused below, before anything is allocated for it.
        const qint32 size = qFromLittleEndian<qint32>(head.constData() + 1);
        if (size < 0 || size > limit)
            damaged(QStringLiteral("the inner header, whose field %1 has a length beyond the payload").arg(id));
        if (id == INNER_BINARY) {
            // Skipping in pieces keeps a large attachment out of memory: 150000 bytes go as 65536,
            // 65536 and 18928.
            for (qint64 left = size; left > 0;) {
                const qint64 piece = std::min<qint64>(left, 64 * 1024);
                QByteArray skipped = read_inner(payload, piece, "attachment");
                OPENSSL_cleanse(skipped.data(), static_cast<std::size_t>(skipped.size()));
                left -= piece;
            }
            continue;
        }
        // The end field's data is read too before the loop stops, which leaves the payload at the
        // first byte of the XML. Fields with an unknown id are read and dropped; of a repeated id
        // or key, the last one counts.
        QByteArray data = read_inner(payload, size, "field");
        if (id == INNER_END)
            break;
        if (id == INNER_STREAM_ID) {
            if (data.size() != 4)
                damaged(QStringLiteral("the inner header's stream id"));
            algorithm = KdbxHeader::inner_stream_of(qFromLittleEndian<quint32>(data.constData()));
        } else if (id == INNER_STREAM_KEY) {
            if (data.isEmpty())
                damaged(QStringLiteral("the inner header's stream key, which is empty"));
            key = data;
        }
        // key may share its buffer with data; the non-const data() detaches first, so this wipe
        // leaves key intact.
        OPENSSL_cleanse(data.data(), static_cast<std::size_t>(data.size()));
    }
    if (!algorithm || key.isEmpty())
        damaged(QStringLiteral("the inner header, which lacks the inner stream's id or key"));
    return {*algorithm, key};
}

// The payload device takes its keys by value; handing it copies leaves the members whole for later
// read() calls.
SecureBytes copy_of(const SecureBytes& bytes) {
    return SecureBytes(bytes.data(), bytes.size());
}

// Opens the file and says how large it is, refusing one beyond what a KeePass database may be.
qint64 open_database(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw KdbxError(
            QStringLiteral("\"%1\" cannot be read: %2").arg(file.fileName(), file.errorString()).toStdString());
    const qint64 size = file.size();
    // Exactly the maximum is still accepted.
    if (size > KdbxReader::MAX_FILE_SIZE)
        throw KdbxError(QStringLiteral("\"%1\" is larger than the %2 MiB a KeePass database may have here.")
                            .arg(file.fileName())
                            .arg(KdbxReader::MAX_FILE_SIZE / (1024 * 1024))
                            .toStdString());
    return size;
}

// A 1 MiB file may inflate to 64 MiB; from 8 MiB on, the fixed 512 MiB cap decides. open_database
// has already bounded file_size, so the product cannot overflow.
qint64 payload_limit(qint64 file_size) {
    return std::min(KdbxReader::MAX_PAYLOAD_SIZE, KdbxReader::MAX_EXPANSION * file_size);
}

} // namespace

KdbxReader::KdbxReader(const QString& path, const KdbxKey& key) : path_(path) {
    QFile file(path);
    const qint64 size = open_database(file);
    header_ = KdbxHeader::read(file, size);
    const bool v4 = header_.major_version == 4;

    const SecureBytes transformed = header_.key_derivation->derive(key.composite());
    cipher_key_ = seeded_digest(header_.master_seed, transformed, false);
    if (v4) {
        hmac_key_ = seeded_digest(header_.master_seed, transformed, true);
        // The header uses the highest index, 2^64 - 1, which keeps its key apart from those of the
        // blocks, counted from 0.
        const SecureBytes header_key = KdbxPayloadDevice::block_key(hmac_key_, std::numeric_limits<quint64>::max());
        std::array<unsigned char, 32> mac{};
        unsigned int mac_length = 0;
        HMAC(EVP_sha256(), header_key.data(), static_cast<int>(header_key.size()),
             reinterpret_cast<const unsigned char*>(header_.bytes.constData()),
             static_cast<std::size_t>(header_.bytes.size()), mac.data(), &mac_length);
        if (CRYPTO_memcmp(mac.data(), header_.hmac.constData(), mac.size()) != 0) {
            // A wrong key fails every HMAC; a damaged header HMAC leaves the blocks authentic.
            if (KdbxPayloadDevice::first_block_authentic(file, size, hmac_key_))
                damaged(QStringLiteral("the header's HMAC"));
            throw KdbxWrongKeyError();
        }
        return;
    }
    // Version 3 tells a wrong key by the start bytes that open its payload: checked now, so that
    // the slow step says whether the key is right for either version.
    KdbxPayloadDevice probe(file, size, header_, copy_of(cipher_key_), {}, payload_limit(size));
    // One byte is enough to make the probe check the start bytes. The count is ignored because a
    // failure surfaces through rethrow_failure().
    char first = 0;
    probe.read(&first, 1);
    probe.rethrow_failure();
    OPENSSL_cleanse(&first, 1);
}

void KdbxReader::read(const KeePassEntrySink& take, const KeePassReadProgress& progress) const {
    QFile file(path_);
    const qint64 size = open_database(file);
    const KdbxHeader header = KdbxHeader::read(file, size);
    // The stored keys belong to the old header's seed and derivation settings, so they are used
    // only if header and HMAC match byte for byte.
    if (header.bytes != header_.bytes || header.hmac != header_.hmac)
        throw KdbxError(QStringLiteral("\"%1\" was changed while it was being opened; nothing was read from it. "
                                       "Open it again.")
                            .arg(path_)
                            .toStdString());
    const bool v4 = header.major_version == 4;
    const qint64 limit = payload_limit(size);
    KdbxPayloadDevice payload(file, size, header, copy_of(cipher_key_), v4 ? copy_of(hmac_key_) : SecureBytes(), limit);
    // Stays empty when the file names no inner stream, and the XML reader then gets a null
    // pointer. Version 4 keeps the algorithm and key inside the encrypted payload, version 3 in
    // the outer header.
    std::optional<KdbxInnerStream> stream;
    if (v4) {
        auto [algorithm, stream_key] = read_inner_header(payload, limit);
        if (algorithm != KdbxHeader::InnerStream::None)
            stream.emplace(algorithm, stream_key);
        OPENSSL_cleanse(stream_key.data(), static_cast<std::size_t>(stream_key.size()));
    } else if (header.inner_stream != KdbxHeader::InnerStream::None) {
        stream.emplace(header.inner_stream, header.protected_stream_key);
    }

    // Only version 3 passes a hash on: its outer header carries no HMAC, while the version 4
    // header was authenticated in the constructor and compared above.
    const QByteArray header_hash =
        v4 ? QByteArray() : QCryptographicHash::hash(header.bytes, QCryptographicHash::Sha256);
    KeePassXmlReader xml(stream ? &*stream : nullptr, header_hash, QStringLiteral("The database"));
    try {
        // Progress counts the position in the encrypted file, not the inflated bytes, so it can be
        // set against size.
        xml.read(payload, take, progress ? std::function<void()>([&] { progress(file.pos(), size); }) : nullptr);
    } catch (const KdbxDamagedError&) {
        // The XML broke because the payload under it did: say where that happened instead.
        payload.rethrow_failure();
        throw;
    }
    // By now the sink has received the entries, yet a damaged block after the document's end still
    // throws here. Callers can rely on the entries only once read() has returned.
    payload.drain();
    payload.rethrow_failure();
}
