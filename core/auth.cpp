#include "core/auth.h"

#include "core/base64.h"
#include "core/database.h"
#include "core/encryption.h"

#include <QByteArray>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace {

// The key derivation of EncryptionService::derive_key (PBKDF2-HMAC-SHA256, same iterations and
// length), taken over UTF-8 bytes already converted, so that the thread running it reads no
// QString of the caller's.
SecureBytes derive_key_from_utf8(const SecureBytes& password, const QByteArray& salt) {
    // OpenSSL wants a valid pointer even for an empty password; an empty SecureBytes has none.
    static const unsigned char empty_password[1] = {0};
    const unsigned char* password_bytes = password.empty() ? empty_password : password.data();
    SecureBytes key(EncryptionService::KEY_LENGTH);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password_bytes), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          EncryptionService::PBKDF2_ITERATIONS, EVP_sha256(), EncryptionService::KEY_LENGTH,
                          key.data()) != 1) {
        // The error queue belongs to the thread that failed, so it is read here, not by the caller.
        const unsigned long code = ERR_get_error();
        ERR_clear_error();
        std::array<char, 256> reason{};
        if (code != 0)
            ERR_error_string_n(code, reason.data(), reason.size());
        throw EncryptionError(code != 0 ? std::string("Key derivation failed: ") + reason.data()
                                        : std::string("Key derivation failed"));
    }
    return key;
}

// Derives the session key on a thread of its own while the caller verifies the password with
// Argon2: an unlock then waits for the longer of the two instead of their sum. The thread owns
// its inputs (moved into it, the password wiped when it ends) and leaves the key or its error in
// slots that the caller reads only after the join, which orders the thread's writes before them.
class KeyDerivation {
public:
    KeyDerivation(SecureBytes password, QByteArray salt)
        : worker_([this, password = std::move(password), salt = std::move(salt)] {
              // An exception leaving a thread's function would end the program.
              try {
                  key_ = derive_key_from_utf8(password, salt);
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}

    // The thread captures this object's address.
    KeyDerivation(const KeyDerivation&) = delete;
    KeyDerivation& operator=(const KeyDerivation&) = delete;

    // Waits for the thread and returns its key, or throws what the derivation threw.
    SecureBytes take() {
        worker_.join();
        if (error_)
            std::rethrow_exception(error_);
        return std::move(key_);
    }

private:
    SecureBytes key_;
    std::exception_ptr error_;
    // Declared last: the thread starts after the slots exist and is joined (by its destructor,
    // on every path out of login) before they are destroyed; an unread key is wiped then.
    std::jthread worker_;
};

} // namespace

AuthService::AuthService(DatabaseService& db) : db_(db) {}

bool AuthService::initialize_master_password(const QString& password) {
    const auto [password_hash, salt] = EncryptionService::hash_master_password(password);
    current_user_id_ = db_.create_user(password_hash, salt);
    return true;
}

bool AuthService::login(const QString& password) {
    // The lock-out holds until restart: not even the database is read once it is reached.
    if (failed_attempts_ >= max_attempts_)
        return false;

    const std::optional<UserRecord> user = db_.get_user();
    if (!user)
        return false;

    // Decoding early changes nothing visible: a salt that does not decode is still reported only
    // after the password has verified. The thread gets a copy of its own.
    const std::optional<QByteArray> salt = Base64::decode(user->salt);
    std::optional<KeyDerivation> derivation;
    if (salt)
        derivation.emplace(SecureBytes::utf8_of(password), QByteArray(salt->constData(), salt->size()));

    if (!EncryptionService::verify_master_password(user->master_password_hash, password)) {
        // The key of a wrong password is never used: joined and wiped before the failure counts.
        derivation.reset();
        ++failed_attempts_;
        return false;
    }

    if (!salt)
        throw AuthError("The stored key-derivation salt of the vault is not valid Base64.");
    SecureBytes key = derivation->take();

    notes_index_.clear();
    session_key_ = std::move(key);
    current_user_id_ = user->id;
    db_.update_last_login(user->id);
    failed_attempts_ = 0;
    return true;
}

void AuthService::logout() {
    // Resetting destroys the SecureBytes, which wipes the key before its memory is released; the
    // notes decrypted under it go with it.
    notes_index_.clear();
    session_key_.reset();
    current_user_id_.reset();
}
