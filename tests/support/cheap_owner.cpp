/*
 * Makes an owner's two texts, an Argon2id string and a Base64 salt, then stores them through the
 * database service or returns them. One helper does the hashing for every entry point, so they
 * differ only in the cost and where the texts go.
 */
#include "support/cheap_owner.h"

#include "core/crypto/base64.h"
#include "core/crypto/random_source.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/database_service.h"

#include <argon2.h>

#include <array>
#include <stdexcept>
#include <string>

namespace CheapOwner {

namespace {

// Argon2 refuses fewer than 8 KiB for its one lane, or zero passes; either ends in the exception
// below.
std::pair<QString, QString> hash_at(const QString& master_password, unsigned memory_kib, unsigned passes) {
    constexpr unsigned LANES = 1;
    constexpr unsigned TAG = 32;
    constexpr std::size_t SALT = 16;
    const SecureBytes secret = SecureBytes::utf8_of(master_password);
    std::array<unsigned char, SALT> argon2_salt{};
    RandomSource::fill(argon2_salt.data(), SALT);
    // The length counts the closing NUL, which is where c_str() ends the text below.
    std::string encoded(argon2_encodedlen(passes, memory_kib, LANES, SALT, TAG, Argon2_id), '\0');
    if (argon2id_hash_encoded(passes, memory_kib, LANES, secret.data(), secret.size(), argon2_salt.data(), SALT, TAG,
                              encoded.data(), encoded.size()) != ARGON2_OK)
        throw std::runtime_error("the cheap test hash could not be made");
    // A second, independent draw: the salt inside the Argon2id string is not the one returned for
    // key derivation.
    std::array<unsigned char, SALT> key_salt{};
    RandomSource::fill(key_salt.data(), SALT);
    return {QString::fromLatin1(encoded.c_str()),
            Base64::encode(QByteArray(reinterpret_cast<const char*>(key_salt.data()), SALT))};
}

constexpr unsigned MEMORY_KIB = 1024;
constexpr unsigned PASSES = 1;

} // namespace

void create(DatabaseService& db, const QString& master_password) {
    create(db, master_password, MEMORY_KIB, PASSES);
}

void create(DatabaseService& db, const QString& master_password, unsigned memory_kib, unsigned passes) {
    const auto [password_hash, salt] = hash_at(master_password, memory_kib, passes);
    db.create_user(password_hash, salt);
}

std::pair<QString, QString> hash(const QString& master_password) {
    return hash_at(master_password, MEMORY_KIB, PASSES);
}

} // namespace CheapOwner
