#include "core/crypto/encryption_service.h"

#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/random_source.h"
#include "core/crypto/seal_context.h"
#include "core/storage/utf8.h"

#include <QRegularExpression>

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace {

// OpenSSL wants a valid pointer even for zero-length input; std::vector gives none when empty.
const unsigned char EMPTY_INPUT[1] = {0};

const unsigned char* bytes_or_empty(const unsigned char* data) {
    return data ? data : EMPTY_INPUT;
}

// The cost parameters are read from the stored string, so a vault file edited by someone else
// could ask for years of passes, terabytes or thousands of threads and freeze the unlock screen.
// The bounds leave room for every honest choice: both sets that RFC 9106 recommends (one pass over
// 2 GiB, three over 64 MiB, four lanes each) and the usual lighter and heavier variants of them.
constexpr quint64 RECOMMENDED_MEMORY_KIB = 2 * 1024 * 1024;
constexpr quint64 MAX_ARGON2_PASSES = 64;
constexpr quint64 MAX_ARGON2_LANES = 64;
// Passes times memory: about eight seconds of hashing on a desktop, at most.
constexpr quint64 MAX_ARGON2_WORK_KIB = 16 * 1024 * 1024;

// Half of the machine's memory, but never less than the heavier recommended set needs: a person
// who chose it on a bigger machine can still try here, and libargon2 says so if it cannot.
quint64 max_argon2_memory_kib() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    const quint64 half = pages > 0 && page_size > 0 ? quint64(pages) / 2 * quint64(page_size) / 1024 : 0;
    return std::max(RECOMMENDED_MEMORY_KIB, half);
}

QString gib(quint64 kib) {
    return QString::number(double(kib) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" GiB");
}

// The parameter after "<name>=" in the stored string; one too long for 64 bits counts as the
// largest number, which every bound refuses.
quint64 parameter(const QRegularExpressionMatch& match, int group) {
    bool ok = false;
    const quint64 value = match.capturedView(group).toULongLong(&ok);
    return ok ? value : std::numeric_limits<quint64>::max();
}

// Throws EncryptionError when the unlock would need more than the check is prepared to spend.
void check_argon2_cost(const QString& hash_str) {
    if (const std::optional<QString> refusal = EncryptionService::argon2_cost_refusal(hash_str))
        throw EncryptionError(refusal->toStdString());
}

[[noreturn]] void throw_openssl_error(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        throw EncryptionError(what);
    std::array<char, 256> message{};
    ERR_error_string_n(code, message.data(), message.size());
    throw EncryptionError(what + ": " + message.data());
}

} // namespace

const EVP_CIPHER* EncryptionService::aes_256_gcm() {
    // OpenSSL 3 looks the algorithm up in its provider tables, under a lock, on every init that is
    // handed the legacy EVP_aes_256_gcm() object; fetching it once keeps a field's sealing and
    // opening down to the cipher work itself.
    static const EVP_CIPHER* const cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        return fetched ? fetched : EVP_aes_256_gcm();
    }();
    return cipher;
}

SecureBytes EncryptionService::derive_key(const QString& master_password, const QByteArray& salt) {
    return derive_key(SecureBytes::utf8_of(master_password), salt);
}

SecureBytes EncryptionService::derive_key(const SecureBytes& password_utf8, const QByteArray& salt) {
    SecureBytes key = SecureBytes::locked(KEY_LENGTH);
    const auto* salt_bytes = reinterpret_cast<const unsigned char*>(salt.constData());
    // Any error is read here, on the thread that failed: OpenSSL's error queue is per thread.
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(bytes_or_empty(password_utf8.data())),
                          static_cast<int>(password_utf8.size()), salt_bytes, static_cast<int>(salt.size()),
                          PBKDF2_ITERATIONS, EVP_sha256(), KEY_LENGTH, key.data()) != 1)
        throw_openssl_error("Key derivation failed");
    return key;
}

QString EncryptionService::encrypt(const QString& data, const SecureBytes* key) {
    if (!key)
        throw EncryptionError("Encryption needs the 32-byte key of an unlocked vault");
    return SealContext(*key).seal(data);
}

std::optional<QString> EncryptionService::decrypt(const std::optional<QString>& encrypted_data,
                                                  const SecureBytes* key) noexcept {
    if (!encrypted_data || !key || key->size() != KEY_LENGTH)
        return std::nullopt;
    try {
        DecryptContext context(*key);
        return context.decrypt(*encrypted_data);
    } catch (...) {
        return std::nullopt;
    }
}

std::pair<QString, QString> EncryptionService::hash_master_password(const QString& password) {
    const SecureBytes secret = SecureBytes::utf8_of(password);
    std::array<unsigned char, SALT_LENGTH> argon2_salt{};
    RandomSource::fill(argon2_salt.data(), SALT_LENGTH);

    std::string encoded(
        argon2_encodedlen(ARGON2_TIME_COST, ARGON2_MEMORY_KIB, ARGON2_LANES, SALT_LENGTH, ARGON2_TAG_LENGTH, Argon2_id),
        '\0');
    const int status =
        argon2id_hash_encoded(ARGON2_TIME_COST, ARGON2_MEMORY_KIB, ARGON2_LANES, secret.data(), secret.size(),
                              argon2_salt.data(), SALT_LENGTH, ARGON2_TAG_LENGTH, encoded.data(), encoded.size());
    if (status != ARGON2_OK)
        throw EncryptionError(std::string("Hashing the master password failed: ") + argon2_error_message(status));

    std::array<unsigned char, SALT_LENGTH> key_salt{};
    RandomSource::fill(key_salt.data(), SALT_LENGTH);
    return {QString::fromLatin1(encoded.c_str()),
            Base64::encode(QByteArray(reinterpret_cast<const char*>(key_salt.data()), SALT_LENGTH))};
}

namespace {

struct Argon2Cost {
    quint64 memory_kib = 0;
    quint64 passes = 0;
    quint64 lanes = 0;
};

std::optional<Argon2Cost> argon2_cost_of(const QString& hash_str) {
    static const QRegularExpression parameters(
        QStringLiteral(R"(^\$argon2(?:id|i|d)\$(?:v=\d+\$)?m=(\d+),t=(\d+),p=(\d+)\$)"));
    const QRegularExpressionMatch match = parameters.match(hash_str);
    if (!match.hasMatch())
        return std::nullopt;
    return Argon2Cost{parameter(match, 1), parameter(match, 2), parameter(match, 3)};
}

} // namespace

std::optional<QString> EncryptionService::argon2_cost_question(const QString& other_hash, const QString& own_hash) {
    const std::optional<Argon2Cost> other = argon2_cost_of(other_hash);
    const std::optional<Argon2Cost> own = argon2_cost_of(own_hash);
    if (!other || !own || own->memory_kib == 0 || own->passes == 0)
        return std::nullopt;
    // Long double: the products of values read from a file may not fit 64 bits.
    const long double ratio = static_cast<long double>(other->memory_kib) * other->passes /
                              (static_cast<long double>(own->memory_kib) * own->passes);
    if (ratio <= COSTLY_FACTOR)
        return std::nullopt;
    return QStringLiteral("The master password of this file is checked with Argon2 at m=%1 KiB, t=%2, p=%3: about "
                          "%4 times the work of unlocking your own vault, with %5 of memory. Checking one password "
                          "may take %4 times as long as your own unlock, and the memory may be more than this "
                          "machine can spare.")
        .arg(other->memory_kib)
        .arg(other->passes)
        .arg(other->lanes)
        .arg(static_cast<double>(ratio), 0, 'f', 0)
        .arg(gib(other->memory_kib));
}

std::optional<QString> EncryptionService::argon2_cost_refusal(const QString& hash_str) {
    static const QRegularExpression parameters(
        QStringLiteral(R"(^\$argon2(?:id|i|d)\$(?:v=\d+\$)?m=(\d+),t=(\d+),p=(\d+)\$)"));
    const QRegularExpressionMatch match = parameters.match(hash_str);
    if (!match.hasMatch())
        return std::nullopt; // malformed: libargon2 refuses it without any work
    const quint64 memory = parameter(match, 1);
    const quint64 passes = parameter(match, 2);
    const quint64 lanes = parameter(match, 3);
    const QString asks = QStringLiteral("The stored master-password hash asks for ");
    if (const quint64 allowed = max_argon2_memory_kib(); memory > allowed)
        return asks + QStringLiteral("%1 of memory (m=%2 KiB); this machine allows at most %3.")
                          .arg(gib(memory), match.captured(1), gib(allowed));
    if (passes > MAX_ARGON2_PASSES)
        return asks + QStringLiteral("%1 passes (t=%1); at most %2 are allowed.")
                          .arg(match.captured(2))
                          .arg(MAX_ARGON2_PASSES);
    if (lanes > MAX_ARGON2_LANES)
        return asks +
               QStringLiteral("%1 lanes (p=%1); at most %2 are allowed.").arg(match.captured(3)).arg(MAX_ARGON2_LANES);
    if (passes * memory > MAX_ARGON2_WORK_KIB)
        return asks + QStringLiteral("%1 passes over %2 (t=%1, m=%3 KiB), %4 of hashing in all; at most %5 are "
                                     "allowed.")
                          .arg(match.captured(2), gib(memory), match.captured(1), gib(passes * memory),
                               gib(MAX_ARGON2_WORK_KIB));
    return std::nullopt;
}

bool EncryptionService::check_master_password(const QString& hash_str, const QString& password) {
    // libargon2 reads a C string: an embedded zero would cut the text short and let a prefix
    // of the stored string stand in for all of it.
    for (QChar ch : hash_str) {
        if (ch.unicode() == 0 || ch.unicode() > 0x7F)
            return false;
    }
    argon2_type type;
    if (hash_str.startsWith(QLatin1String("$argon2id$")))
        type = Argon2_id;
    else if (hash_str.startsWith(QLatin1String("$argon2i$")))
        type = Argon2_i;
    else if (hash_str.startsWith(QLatin1String("$argon2d$")))
        type = Argon2_d;
    else
        return false;

    check_argon2_cost(hash_str);

    const QByteArray encoded = hash_str.toLatin1();
    const SecureBytes secret = SecureBytes::utf8_of(password);
    const int status = argon2_verify(encoded.constData(), secret.data(), secret.size(), type);
    if (status == ARGON2_MEMORY_ALLOCATION_ERROR || status == ARGON2_THREAD_FAIL)
        // Says nothing about the password; the same attempt may succeed once memory is free.
        throw EncryptionError(std::string("Checking the master password failed for want of resources: ") +
                              argon2_error_message(status));
    return status == ARGON2_OK;
}

bool EncryptionService::verify_master_password(const QString& hash_str, const QString& password) noexcept {
    try {
        return check_master_password(hash_str, password);
    } catch (...) {
        return false;
    }
}
