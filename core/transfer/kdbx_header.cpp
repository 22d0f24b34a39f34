/*
 * Turns the unencrypted start of a KDBX file into a KdbxHeader: signatures, version, cipher,
 * seeds, nonce and the settings for deriving the key. The work runs in two passes. The first
 * copies each field raw, and for version 4 then compares the SHA-256 stored behind the header; the
 * second interprets the fields by number. Requirements that depend on several fields, such as the
 * nonce length for the chosen cipher, are checked last, because fields may come in any order.
 * Problems leave as KdbxError or one of its subclasses, so a returned header has passed each check
 * here.
 */
#include "core/transfer/kdbx_header.h"

#include "core/transfer/kdbx_error.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QtEndian>

#include <utility>
#include <vector>

namespace {

// Stored little-endian, so the file begins with the bytes 03 D9 A2 9A. The first number is common
// to the KeePass formats; the second tells them apart.
constexpr quint32 SIGNATURE_1 = 0x9AA2D903;
constexpr quint32 SIGNATURE_2 = 0xB54BFB67;
constexpr quint32 SIGNATURE_2_KDB = 0xB54BFB65;
constexpr quint32 SIGNATURE_2_PRERELEASE = 0xB54BFB66;

// Compared as the raw 16 bytes in file order. Twofish is listed only so that its refusal can name
// it.
const QByteArray AES256_UUID = QByteArray::fromHex("31c1f2e6bf714350be5805216afc5aff");
const QByteArray CHACHA20_UUID = QByteArray::fromHex("d6038a2b8b6f4cb5a524339a31dbb59a");
const QByteArray TWOFISH_UUID = QByteArray::fromHex("ad68f29f576f4bb9a36ad47af965346c");

// The values are the numbers stored in the file. They also index NAMES and the seen array, whose
// size comes from PUBLIC_CUSTOM_DATA, so that one has to stay the highest.
enum Field : quint8 {
    END_OF_HEADER = 0,
    COMMENT = 1,
    CIPHER_ID = 2,
    COMPRESSION_FLAGS = 3,
    MASTER_SEED = 4,
    TRANSFORM_SEED = 5,
    TRANSFORM_ROUNDS = 6,
    ENCRYPTION_IV = 7,
    PROTECTED_STREAM_KEY = 8,
    STREAM_START_BYTES = 9,
    INNER_RANDOM_STREAM_ID = 10,
    KDF_PARAMETERS = 11,
    PUBLIC_CUSTOM_DATA = 12,
};

// NAMES must keep the order of Field. A number past its end is still printable: 13 gives "number
// 13".
QString field_name(quint8 id) {
    static const char* const NAMES[] = {
        "EndOfHeader",         "Comment",         "CipherID",        "CompressionFlags",   "MasterSeed",
        "TransformSeed",       "TransformRounds", "EncryptionIV",    "ProtectedStreamKey", "StreamStartBytes",
        "InnerRandomStreamID", "KdfParameters",   "PublicCustomData"};
    if (id < std::size(NAMES))
        return QLatin1String(NAMES[id]);
    return QStringLiteral("number %1").arg(id);
}

// The text completes "The database is damaged in …", so callers pass a noun phrase.
[[noreturn]] void damaged(const QString& where) {
    throw KdbxDamagedError(QStringLiteral("The database is damaged in %1.").arg(where).toStdString());
}

[[noreturn]] void damaged_field(quint8 id, const QString& why) {
    damaged(QStringLiteral("the header field %1 (%2)").arg(field_name(id), why));
}

// Reads exactly length bytes or says which part of the header is cut short.
QByteArray read_exactly(QIODevice& file, qint64 length, const QString& what) {
    // At the end of the file read returns fewer bytes instead of failing, hence the comparison of
    // sizes.
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        damaged(QStringLiteral("%1: the file ends there").arg(what));
    return bytes;
}

void require_size(quint8 id, const QByteArray& data, qsizetype size) {
    if (data.size() != size)
        damaged_field(id, QStringLiteral("%1 bytes where %2 belong").arg(data.size()).arg(size));
}

} // namespace

// Gives a stream or throws; an unknown number never falls back to None, which would pass off
// protected values as plain ones.
KdbxHeader::InnerStream KdbxHeader::inner_stream_of(quint32 id) {
    switch (id) {
    case 0:
        return InnerStream::None;
    case 2:
        return InnerStream::Salsa20;
    case 3:
        return InnerStream::ChaCha20;
    case 1:
        throw KdbxUnsupportedError("The database protects its fields with the ArcFour stream of early KeePass 2 "
                                   "versions, which is not supported.");
    default:
        throw KdbxUnsupportedError(
            QStringLiteral("The database protects its fields with an unknown inner stream (number %1).")
                .arg(id)
                .toStdString());
    }
}

// The device must stand at the start of the file, and file_size must be counted from there too,
// since it is compared with pos(). On return the device stands at the first byte after the header,
// for version 4 after the HMAC.
KdbxHeader KdbxHeader::read(QIODevice& file, qint64 file_size) {
    KdbxHeader header;
    const QByteArray start = file.read(12);
    // The size is tested first so that the eight signature bytes exist before they are decoded. A
    // file of 8 to 11 bytes with good signatures gets past this and is reported as cut short at
    // its version.
    if (start.size() < 8 || qFromLittleEndian<quint32>(start.constData()) != SIGNATURE_1)
        throw KdbxError("The file is not a KeePass database (KDBX).");
    const quint32 signature = qFromLittleEndian<quint32>(start.constData() + 4);
    if (signature == SIGNATURE_2_KDB)
        throw KdbxUnsupportedError("The file is a KeePass 1 database (.kdb), which is not supported; KeePass 2 or "
                                   "KeePassXC can convert it to KDBX.");
    if (signature == SIGNATURE_2_PRERELEASE)
        throw KdbxUnsupportedError("The file is a database of a KeePass 2 pre-release, which is not supported.");
    if (signature != SIGNATURE_2)
        throw KdbxError("The file is not a KeePass database (KDBX).");
    if (start.size() < 12)
        damaged(QStringLiteral("the header's version: the file ends there"));
    // The upper half is the major version, the lower the minor: 0x00040001 is 4.1.
    const quint32 version = qFromLittleEndian<quint32>(start.constData() + 8);
    header.major_version = static_cast<quint16>(version >> 16);
    header.minor_version = static_cast<quint16>(version & 0xFFFF);
    if (header.major_version != 3 && header.major_version != 4)
        throw KdbxUnsupportedError(QStringLiteral("The database has format version KDBX %1.%2; versions 3.1 and 4.x "
                                                  "are supported.")
                                       .arg(header.major_version)
                                       .arg(header.minor_version)
                                       .toStdString());
    // From here on bytes collects the header exactly as stored, signatures included, because the
    // hash of version 4 covers all of it.
    header.bytes = start;

    const bool v4 = header.major_version == 4;
    // The fields are gathered first and looked at only once version 4's hash has vouched for
    // them, so that damage is reported as damage and not as, say, an unknown cipher.
    std::vector<std::pair<quint8, QByteArray>> fields;
    for (;;) {
        // One byte of field number, then the length: four bytes in version 4, two in version 3.
        const QByteArray prefix = read_exactly(file, v4 ? 5 : 3, QStringLiteral("the header after its last field"));
        const quint8 id = static_cast<quint8>(prefix[0]);
        const qint64 size = v4 ? qint64(qFromLittleEndian<quint32>(prefix.constData() + 1))
                               : qint64(qFromLittleEndian<quint16>(prefix.constData() + 1));
        // Checked before reading, so that a bogus length of up to 4 GB is not requested. With 1000
        // bytes in the file and the position at 200, a size of 801 is refused. The 64-bit type
        // keeps large lengths positive.
        if (size > file_size - file.pos())
            damaged_field(id, QStringLiteral("its length runs past the end of the file"));
        QByteArray data = read_exactly(file, size, QStringLiteral("the header field %1").arg(field_name(id)));
        header.bytes += prefix;
        header.bytes += data;
        fields.emplace_back(id, std::move(data));
        // Leaves only after the end field has been appended, as the hash includes it.
        if (id == END_OF_HEADER)
            break;
    }
    if (v4) {
        // 32 bytes of SHA-256, then 32 of HMAC. The hash needs no key and can be checked now; the
        // HMAC does, so it is only kept.
        const QByteArray check = read_exactly(file, 64, QStringLiteral("the header's hash and HMAC"));
        if (QCryptographicHash::hash(header.bytes, QCryptographicHash::Sha256) != check.first(32))
            damaged(QStringLiteral("the header, which does not match its hash"));
        header.hmac = check.sliced(32);
    }

    bool seen[PUBLIC_CUSTOM_DATA + 1] = {};
    QByteArray transform_seed;
    quint64 transform_rounds = 0;
    QByteArray kdf_parameters;
    for (const auto& [id, data] : fields) {
        // Guards the array against numbers of unknown fields. If a field occurs twice, the later
        // one overwrites the earlier.
        if (id <= PUBLIC_CUSTOM_DATA)
            seen[id] = true;
        switch (id) {
        case END_OF_HEADER:
            break;
        case CIPHER_ID:
            require_size(id, data, 16);
            if (data == AES256_UUID)
                header.cipher = Cipher::Aes256;
            else if (data == CHACHA20_UUID)
                header.cipher = Cipher::ChaCha20;
            else if (data == TWOFISH_UUID)
                throw KdbxUnsupportedError("The database is encrypted with Twofish, which is not supported; AES-256 "
                                           "and ChaCha20 are.");
            else
                throw KdbxUnsupportedError(QStringLiteral("The database is encrypted with an unknown cipher (%1); "
                                                          "AES-256 and ChaCha20 are supported.")
                                               .arg(QString::fromLatin1(data.toHex()))
                                               .toStdString());
            break;
        case COMPRESSION_FLAGS: {
            require_size(id, data, 4);
            const quint32 flags = qFromLittleEndian<quint32>(data.constData());
            if (flags > 1)
                damaged_field(id, QStringLiteral("unknown compression %1").arg(flags));
            header.gzip = flags == 1;
            break;
        }
        case MASTER_SEED:
            require_size(id, data, 32);
            header.master_seed = data;
            break;
        case TRANSFORM_SEED:
            require_size(id, data, 32);
            transform_seed = data;
            break;
        case TRANSFORM_ROUNDS:
            require_size(id, data, 8);
            transform_rounds = qFromLittleEndian<quint64>(data.constData());
            break;
        case ENCRYPTION_IV:
            // Its proper length depends on the cipher, whose field may still follow, so it is
            // checked after the loop.
            header.encryption_iv = data;
            break;
        case PROTECTED_STREAM_KEY:
            if (data.isEmpty())
                damaged_field(id, QStringLiteral("it is empty"));
            header.protected_stream_key = data;
            break;
        case STREAM_START_BYTES:
            require_size(id, data, 32);
            header.stream_start_bytes = data;
            break;
        case INNER_RANDOM_STREAM_ID:
            require_size(id, data, 4);
            header.inner_stream = inner_stream_of(qFromLittleEndian<quint32>(data.constData()));
            break;
        case KDF_PARAMETERS:
            kdf_parameters = data;
            break;
        default:
            // Comments, public custom data and fields of later minor versions say nothing about
            // how to open the payload.
            break;
        }
    }

    // Asks whether the field occurred, not whether its value is empty or zero: a stored round
    // count of 0 counts as present.
    auto require = [&](Field id) {
        if (!seen[id])
            damaged(QStringLiteral("the header, which lacks the field %1").arg(field_name(id)));
    };
    require(CIPHER_ID);
    require(MASTER_SEED);
    require(ENCRYPTION_IV);
    // 16 bytes are the AES block, 12 the ChaCha20 nonce. This relies on require(CIPHER_ID) above,
    // without which cipher might never have been set from the file.
    const qsizetype iv_size = header.cipher == Cipher::Aes256 ? 16 : 12;
    require_size(ENCRYPTION_IV, header.encryption_iv, iv_size);
    if (v4) {
        require(KDF_PARAMETERS);
        header.key_derivation = KdbxKeyDerivation::from_parameters(kdf_parameters);
    } else {
        // Version 3 keeps the inner stream's key and number in this header; version 4 moves them
        // into the encrypted payload, so they are demanded only here.
        require(TRANSFORM_SEED);
        require(TRANSFORM_ROUNDS);
        require(STREAM_START_BYTES);
        require(PROTECTED_STREAM_KEY);
        require(INNER_RANDOM_STREAM_ID);
        header.key_derivation = KdbxKeyDerivation::aes_kdf(transform_seed, transform_rounds);
    }
    return header;
}
