#pragma once

#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <stdexcept>
#include <utility>

struct evp_cipher_st;

// Raised when an operation cannot produce a result: encrypt without a key or with a failing
// cipher, a derivation that fails, a stored hash that cannot be checked. A failing random source
// raises RandomSourceError instead.
class EncryptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Key derivation, field encryption and master-password hashing. Stateless: every operation
// builds its cipher and hashing contexts afresh; SealContext seals and DecryptContext opens many
// fields under one key.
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

    // PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes over salt: 32 bytes, in locked pages.
    static SecureBytes derive_key(const QString& master_password, const QByteArray& salt);
    // The same over UTF-8 bytes already converted, for a thread that must not read the caller's
    // QString.
    static SecureBytes derive_key(const SecureBytes& password_utf8, const QByteArray& salt);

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

    // As verify_master_password, but a hash that cannot be checked here is an error, not a
    // mismatch: one whose cost is beyond the bounds (see argon2_cost_refusal), or a check that
    // ran out of memory or threads. Throws EncryptionError with the reason then.
    static bool check_master_password(const QString& hash_str, const QString& password);

    // Why the cost that an encoded Argon2 string asks for (memory, passes, lanes, their product)
    // is more than an unlock may spend on this machine, in words for the person; nullopt when it
    // is within the bounds or the text is no Argon2 string at all.
    static std::optional<QString> argon2_cost_refusal(const QString& hash_str);

    // A question for the person when the encoded Argon2 string of another file (a vault to merge)
    // asks for more than COSTLY_FACTOR times the work (memory times passes) of their own vault's
    // hash: how much more, and how much memory; nullopt when it asks for less, or either text is
    // no Argon2 string (the check then refuses it on its own).
    static constexpr quint64 COSTLY_FACTOR = 16;
    static std::optional<QString> argon2_cost_question(const QString& other_hash, const QString& own_hash);

    // The AES-256-GCM implementation, looked up once for the whole run.
    static const evp_cipher_st* aes_256_gcm();
};
