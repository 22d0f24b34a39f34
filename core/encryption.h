#pragma once

#include "core/secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

struct evp_cipher_st;

// Raised by encrypt and hash_master_password when they cannot produce a result (no key, a
// failing random source, a failing cipher).
class EncryptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key derivation, field encryption and master-password hashing. Stateless: every operation
// builds its cipher and hashing contexts afresh; DecryptContext opens many fields under one key.
class EncryptionService {
public:
    static constexpr int KEY_LENGTH = 32;
    static constexpr int NONCE_LENGTH = 12;
    static constexpr int TAG_LENGTH = 16;
    static constexpr int SALT_LENGTH = 16;
    static constexpr int PBKDF2_ITERATIONS = 100000;
    static constexpr unsigned ARGON2_TIME_COST = 3;
    static constexpr unsigned ARGON2_MEMORY_KIB = 65536;
    static constexpr unsigned ARGON2_LANES = 4;
    static constexpr unsigned ARGON2_TAG_LENGTH = 32;

    // PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes over salt: 32 bytes.
    static SecureBytes derive_key(const QString& master_password, const QByteArray& salt);

    // Base64 of nonce | AES-256-GCM ciphertext | tag. Throws EncryptionError when key is null
    // or not 32 bytes long.
    static QString encrypt(const QString& data, const SecureBytes* key);

    // The plaintext, or nullopt on any failure. Never throws. One field only: a DecryptContext
    // opens many without setting the cipher up again for each.
    static std::optional<QString> decrypt(const std::optional<QString>& encrypted_data,
                                          const SecureBytes* key) noexcept;

    // (Argon2id encoded string, Base64 of a separate 16-byte key-derivation salt).
    static std::pair<QString, QString> hash_master_password(const QString& password);

    // True only when password matches the encoded Argon2 string; false on every failure.
    static bool verify_master_password(const QString& hash_str, const QString& password) noexcept;

    // The AES-256-GCM implementation, looked up once for the whole run.
    static const evp_cipher_st* aes_256_gcm();
};
