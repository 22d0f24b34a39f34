/*
 * Turns a database's key-derivation settings into its 32-byte transformed key. The settings come
 * from a variant dictionary, parsed into a map and checked by type and size, or from a bare seed
 * and round count; both fill the same object. derive calls check_cost before any work, then either
 * encrypts the composite key round after round with AES or passes everything to libargon2. The
 * costs stay 64 bits wide until check_cost has bounded them, because libargon2's fields hold only
 * 32.
 */
#include "core/transfer/kdbx_key_derivation.h"

#include "core/crypto/encryption_service.h"
#include "core/transfer/kdbx_error.h"

#include <QMap>
#include <QtEndian>

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <optional>

namespace {

const QByteArray AES_KDF_UUID = QByteArray::fromHex("c9d9f39a628a4460bf740d08c18a4fea");
// from_parameters treats both AES identifiers alike, reading the same seed and round count.
const QByteArray AES_KDF_4_UUID = QByteArray::fromHex("7c02bb8279a74ac0927d114a00648238");
const QByteArray ARGON2D_UUID = QByteArray::fromHex("ef636ddf8c29444b91f7a9a403e30a0c");
const QByteArray ARGON2ID_UUID = QByteArray::fromHex("9e298b1956db4773b23dfc3ec6f0a1e6");

constexpr int KEY_LENGTH = 32;

[[noreturn]] void damaged(const QString& why) {
    throw KdbxDamagedError(
        QStringLiteral("The database is damaged in the header field KdfParameters: %1.").arg(why).toStdString());
}

// One value of a variant dictionary: its type byte and its raw bytes.
struct Variant {
    quint8 type = 0;
    QByteArray bytes;
};

// The enum is unscoped so that its values compare directly with the type byte in Variant. Items of
// a type that is not asked for are still parsed and kept, since their lengths are needed to find
// the next item.
enum VariantType : quint8 {
    UINT32 = 0x04,
    UINT64 = 0x05,
    BOOL = 0x08,
    INT32 = 0x0C,
    INT64 = 0x0D,
    STRING = 0x18,
    BYTES = 0x42,
};

// version (uint16, major byte 1), then items of type, key length, key, value length, value,
// closed by a zero type byte. Every length is checked against what is left.
QMap<QString, Variant> parse_dictionary(QByteArrayView data) {
    qsizetype at = 0;
    // The only way forward through the data: it checks, cuts and advances at together. Comparing
    // with what is left, rather than adding length to at, cannot overflow; with 10 bytes and at 6,
    // a length of 5 is more than the remaining 4 and is refused.
    auto take = [&](qsizetype length, const char* what) {
        if (length < 0 || length > data.size() - at)
            damaged(QStringLiteral("its %1 runs past its end").arg(QLatin1String(what)));
        QByteArrayView part = data.sliced(at, length);
        at += length;
        return part;
    };
    auto take_int32 = [&](const char* what) { return qFromLittleEndian<qint32>(take(4, what).data()); };
    const quint16 version = qFromLittleEndian<quint16>(take(2, "version").data());
    // Only the major byte decides: 0x0101 is read, 0x0200 is refused.
    if ((version & 0xFF00) > 0x0100)
        throw KdbxUnsupportedError(
            QStringLiteral("The key-derivation parameters have version %1.%2, newer than this reader knows.")
                .arg(version >> 8)
                .arg(version & 0xFF)
                .toStdString());
    QMap<QString, Variant> items;
    // The zero type byte is the only regular way out. A dictionary that lacks it runs into the end
    // check in take and is reported as damaged.
    for (;;) {
        const quint8 type = static_cast<quint8>(take(1, "item type")[0]);
        if (type == 0)
            return items;
        // The inner call runs first and moves past the four length bytes, so the outer one starts
        // at the key itself. A negative length is caught in take.
        const QByteArrayView key = take(take_int32("key length"), "key");
        const QByteArrayView value = take(take_int32("value length"), "value");
        // The value is copied, so the map does not depend on the caller's buffer. If a name occurs
        // twice, the later item replaces the earlier one.
        items.insert(QString::fromUtf8(key), Variant{type, value.toByteArray()});
    }
}

// Finds a parameter and checks its type, and its size too unless length is -1. The reference
// points into items and is good only as long as the map is.
const Variant& required(const QMap<QString, Variant>& items, const char* key, quint8 type, qsizetype length = -1) {
    const auto found = items.constFind(QLatin1String(key));
    if (found == items.constEnd())
        damaged(QStringLiteral("the parameter \"%1\" is missing").arg(QLatin1String(key)));
    if (found->type != type || (length >= 0 && found->bytes.size() != length))
        damaged(QStringLiteral("the parameter \"%1\" has the wrong type or size").arg(QLatin1String(key)));
    return *found;
}

// The size is checked before decoding, so the read of 4 or 8 bytes stays inside the value. Both
// widths come back as 64 bits.
quint64 unsigned_value(const QMap<QString, Variant>& items, const char* key, quint8 type) {
    const Variant& value = required(items, key, type, type == UINT64 ? 8 : 4);
    return type == UINT64 ? qFromLittleEndian<quint64>(value.bytes.constData())
                          : qFromLittleEndian<quint32>(value.bytes.constData());
}

// A missing parameter counts as empty, while one of the wrong type is still damage.
QByteArray optional_bytes(const QMap<QString, Variant>& items, const char* key) {
    const auto found = items.constFind(QLatin1String(key));
    if (found == items.constEnd())
        return {};
    if (found->type != BYTES)
        damaged(QStringLiteral("the parameter \"%1\" has the wrong type").arg(QLatin1String(key)));
    return found->bytes;
}

// Uses MiB only when nothing is lost: 65536 gives "64 MiB", 1500 gives "1500 KiB".
QString mib(quint64 kib) {
    return kib % 1024 == 0 ? QStringLiteral("%1 MiB").arg(kib / 1024) : QStringLiteral("%1 KiB").arg(kib);
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

KdbxKeyDerivation KdbxKeyDerivation::from_parameters(QByteArrayView dictionary) {
    const QMap<QString, Variant> items = parse_dictionary(dictionary);
    const QByteArray uuid = required(items, "$UUID", BYTES, 16).bytes;
    KdbxKeyDerivation result;
    if (uuid == AES_KDF_UUID || uuid == AES_KDF_4_UUID) {
        result.kind_ = Kind::AesKdf;
        result.salt_ = required(items, "S", BYTES, KEY_LENGTH).bytes;
        result.rounds_ = unsigned_value(items, "R", UINT64);
        return result;
    }
    if (uuid == ARGON2D_UUID)
        result.kind_ = Kind::Argon2d;
    else if (uuid == ARGON2ID_UUID)
        result.kind_ = Kind::Argon2id;
    else
        throw KdbxUnsupportedError(
            QStringLiteral("The database uses a key derivation this reader does not know (%1); AES-KDF, Argon2d and "
                           "Argon2id are supported.")
                .arg(QString::fromLatin1(uuid.toHex()))
                .toStdString());
    result.salt_ = required(items, "S", BYTES).bytes;
    result.lanes_ = unsigned_value(items, "P", UINT32);
    // The file states memory in bytes and libargon2 counts in KiB, so 67108864 becomes 65536. A
    // remainder below 1024 is dropped.
    result.memory_kib_ = unsigned_value(items, "M", UINT64) / 1024;
    result.rounds_ = unsigned_value(items, "I", UINT64);
    result.version_ = static_cast<quint32>(unsigned_value(items, "V", UINT32));
    if (result.version_ != ARGON2_VERSION_10 && result.version_ != ARGON2_VERSION_13)
        throw KdbxUnsupportedError(
            QStringLiteral("The database uses Argon2 version 0x%1; versions 0x10 and 0x13 are supported.")
                .arg(result.version_, 0, 16)
                .toStdString());
    result.secret_ = optional_bytes(items, "K");
    result.associated_ = optional_bytes(items, "A");
    return result;
}

// The seed serves as the AES-256 key in derive, which reads 32 bytes from it, so the caller has to
// supply that many.
KdbxKeyDerivation KdbxKeyDerivation::aes_kdf(const QByteArray& seed, quint64 rounds) {
    KdbxKeyDerivation result;
    result.kind_ = Kind::AesKdf;
    result.salt_ = seed;
    result.rounds_ = rounds;
    return result;
}

QString KdbxKeyDerivation::description() const {
    if (kind_ == Kind::AesKdf)
        return QStringLiteral("AES-KDF (%1 rounds)").arg(rounds_);
    return QStringLiteral("%1 (%2, %3 passes, %4 lanes)")
        .arg(kind_ == Kind::Argon2d ? QStringLiteral("Argon2d") : QStringLiteral("Argon2id"), mib(memory_kib_))
        .arg(rounds_)
        .arg(lanes_);
}

void KdbxKeyDerivation::check_cost() const {
    if (kind_ == Kind::AesKdf) {
        if (rounds_ > MAX_AES_ROUNDS)
            throw KdbxTooCostlyError(QStringLiteral("The database's key derivation asks for %1 rounds of AES-KDF; at "
                                                    "most %2 are allowed.")
                                         .arg(rounds_)
                                         .arg(MAX_AES_ROUNDS)
                                         .toStdString());
        return;
    }
    // The same judge as for the vault's own hash, so that one set of bounds holds everywhere.
    const QString encoded = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=%3$").arg(memory_kib_).arg(rounds_).arg(lanes_);
    if (std::optional<QString> refusal = EncryptionService::argon2_cost_refusal(encoded)) {
        // The refusal is worded for the vault's own hash, so its opening is swapped for one about
        // the database. If that wording changes, the other branch still gives a usable message.
        static const QString STORED = QStringLiteral("The stored master-password hash asks for ");
        if (refusal->startsWith(STORED))
            refusal = QStringLiteral("The database's key derivation asks for ") + refusal->mid(STORED.size());
        else
            refusal = QStringLiteral("The database's key derivation costs too much: ") + *refusal;
        throw KdbxTooCostlyError(refusal->toStdString());
    }
}

SecureBytes KdbxKeyDerivation::derive(const SecureBytes& composite) const {
    check_cost();
    SecureBytes result(KEY_LENGTH);
    if (kind_ == Kind::AesKdf) {
        std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
        // A working copy, since the rounds encrypt in place and composite belongs to the caller.
        SecureBytes block(composite.data(), composite.size());
        int length = 0;
        if (!ctx ||
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                               reinterpret_cast<const unsigned char*>(salt_.constData()), nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
            throw KdbxError("AES-KDF cannot be set up.");
        // Each round encrypts the output of the one before, as two separate 16-byte blocks. ECB
        // carries nothing from call to call, so one context with one key schedule serves all
        // rounds.
        for (quint64 round = 0; round < rounds_; ++round) {
            if (EVP_EncryptUpdate(ctx.get(), block.data(), &length, block.data(), KEY_LENGTH) != 1)
                throw KdbxError("AES-KDF failed.");
        }
        // The rounds' output is hashed once more to give the key; with zero rounds the result is
        // simply the SHA-256 of the composite key.
        SHA256(block.data(), block.size(), result.data());
        return result;
    }
    // Zeroing also leaves the allocation callbacks null, which makes libargon2 use its own
    // allocator.
    argon2_context context{};
    context.out = result.data();
    context.outlen = KEY_LENGTH;
    // libargon2 takes non-const pointers but only writes through them when asked to clear.
    context.pwd = const_cast<unsigned char*>(composite.data());
    context.pwdlen = static_cast<uint32_t>(composite.size());
    context.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(salt_.constData()));
    context.saltlen = static_cast<uint32_t>(salt_.size());
    // An absent secret goes in as a null pointer with length zero, the pair libargon2 takes to
    // mean none. The associated data below follows the same rule.
    context.secret = secret_.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(const_cast<char*>(secret_.constData()));
    context.secretlen = static_cast<uint32_t>(secret_.size());
    context.ad =
        associated_.isEmpty() ? nullptr : reinterpret_cast<uint8_t*>(const_cast<char*>(associated_.constData()));
    context.adlen = static_cast<uint32_t>(associated_.size());
    // check_cost has bounded all three, so they fit.
    context.t_cost = static_cast<uint32_t>(rounds_);
    context.m_cost = static_cast<uint32_t>(memory_kib_);
    context.lanes = static_cast<uint32_t>(lanes_);
    context.threads = static_cast<uint32_t>(lanes_);
    context.version = version_;
    // The default flags ask for no clearing, and the const_casts above depend on that: a flag to
    // clear the password would wipe the caller's composite key.
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int status = argon2_ctx(&context, kind_ == Kind::Argon2d ? Argon2_d : Argon2_id);
    // These two statuses come from the machine's limits and say nothing against the file, so they
    // must not be reported as damage.
    if (status == ARGON2_MEMORY_ALLOCATION_ERROR || status == ARGON2_THREAD_FAIL)
        throw KdbxError(QStringLiteral("Argon2 could not run for want of memory or threads: %1")
                            .arg(QLatin1String(argon2_error_message(status)))
                            .toStdString());
    // What remains is blamed on the file. A salt shorter than libargon2's minimum of 8 bytes ends
    // here, for instance, as from_parameters does not check the Argon2 salt's length.
    if (status != ARGON2_OK)
        damaged(QStringLiteral("Argon2 refuses its parameters (%1)").arg(QLatin1String(argon2_error_message(status))));
    return result;
}
