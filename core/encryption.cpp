#include "core/encryption.h"

#include "core/base64.h"
#include "core/decrypt_context.h"

#include <QRegularExpression>

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>
#include <string>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OpenSSL wants a valid pointer even for zero-length input; std::vector gives none when empty.
const unsigned char EMPTY_INPUT[1] = {0};

const unsigned char* bytes_or_empty(const unsigned char* data) {
    return data ? data : EMPTY_INPUT;
}

// The cost parameters are read from the stored string, so a vault file edited by someone else
// could ask for years of passes, terabytes or thousands of threads and freeze the unlock screen.
// These bounds sit far above anything a vault was ever hashed with (64 MiB, 3 passes, 4 lanes);
// a string beyond them is refused like any other that cannot be verified.
constexpr quint64 MAX_ARGON2_MEMORY_KIB = 1024 * 1024;
constexpr quint64 MAX_ARGON2_PASSES = 16;
constexpr quint64 MAX_ARGON2_LANES = 64;

bool argon2_cost_acceptable(const QString& hash_str) {
    static const QRegularExpression parameters(
        QStringLiteral(R"(^\$argon2(?:id|i|d)\$(?:v=\d+\$)?m=(\d+),t=(\d+),p=(\d+)\$)"));
    const QRegularExpressionMatch match = parameters.match(hash_str);
    if (!match.hasMatch())
        return true; // malformed: libargon2 refuses it without any work
    bool ok_m = false, ok_t = false, ok_p = false;
    const quint64 memory = match.capturedView(1).toULongLong(&ok_m);
    const quint64 passes = match.capturedView(2).toULongLong(&ok_t);
    const quint64 lanes = match.capturedView(3).toULongLong(&ok_p);
    return ok_m && ok_t && ok_p && memory <= MAX_ARGON2_MEMORY_KIB && passes <= MAX_ARGON2_PASSES &&
           lanes <= MAX_ARGON2_LANES;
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

void random_bytes(unsigned char* out, int length) {
    if (RAND_bytes(out, length) != 1)
        throw_openssl_error("The random source failed");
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
    const SecureBytes password = SecureBytes::utf8_of(master_password);
    SecureBytes key(KEY_LENGTH);
    const auto* salt_bytes = reinterpret_cast<const unsigned char*>(salt.constData());
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(bytes_or_empty(password.data())),
                          static_cast<int>(password.size()), salt_bytes, static_cast<int>(salt.size()),
                          PBKDF2_ITERATIONS, EVP_sha256(), KEY_LENGTH, key.data()) != 1)
        throw_openssl_error("Key derivation failed");
    return key;
}

QString EncryptionService::encrypt(const QString& data, const SecureBytes* key) {
    if (!key || key->size() != KEY_LENGTH)
        throw EncryptionError("Encryption needs the 32-byte key of an unlocked vault");

    const SecureBytes plaintext = SecureBytes::utf8_of(data);
    const int length = static_cast<int>(plaintext.size());
    QByteArray sealed(NONCE_LENGTH + length + TAG_LENGTH, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    unsigned char* ciphertext = nonce + NONCE_LENGTH;
    random_bytes(nonce, NONCE_LENGTH);

    const CipherContext ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_LENGTH, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key->data(), nonce) != 1 ||
        (length > 0 && EVP_EncryptUpdate(ctx.get(), ciphertext, &written, plaintext.data(), length) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), ciphertext + written, &final_written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_LENGTH, ciphertext + length) != 1)
        throw_openssl_error("Encryption failed");
    return Base64::encode(sealed);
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
    random_bytes(argon2_salt.data(), SALT_LENGTH);

    std::string encoded(
        argon2_encodedlen(ARGON2_TIME_COST, ARGON2_MEMORY_KIB, ARGON2_LANES, SALT_LENGTH, ARGON2_TAG_LENGTH, Argon2_id),
        '\0');
    const int status =
        argon2id_hash_encoded(ARGON2_TIME_COST, ARGON2_MEMORY_KIB, ARGON2_LANES, secret.data(), secret.size(),
                              argon2_salt.data(), SALT_LENGTH, ARGON2_TAG_LENGTH, encoded.data(), encoded.size());
    if (status != ARGON2_OK)
        throw EncryptionError(std::string("Hashing the master password failed: ") + argon2_error_message(status));

    std::array<unsigned char, SALT_LENGTH> key_salt{};
    random_bytes(key_salt.data(), SALT_LENGTH);
    return {QString::fromLatin1(encoded.c_str()),
            Base64::encode(QByteArray(reinterpret_cast<const char*>(key_salt.data()), SALT_LENGTH))};
}

bool EncryptionService::verify_master_password(const QString& hash_str, const QString& password) noexcept {
    try {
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

        if (!argon2_cost_acceptable(hash_str))
            return false;

        const QByteArray encoded = hash_str.toLatin1();
        const SecureBytes secret = SecureBytes::utf8_of(password);
        return argon2_verify(encoded.constData(), secret.data(), secret.size(), type) == ARGON2_OK;
    } catch (...) {
        return false;
    }
}
