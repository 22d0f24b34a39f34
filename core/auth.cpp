#include "core/auth.h"

#include "core/base64.h"
#include "core/database.h"
#include "core/encryption.h"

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

    if (!EncryptionService::verify_master_password(user->master_password_hash, password)) {
        ++failed_attempts_;
        return false;
    }

    const std::optional<QByteArray> salt = Base64::decode(user->salt);
    if (!salt)
        throw AuthError("The stored key-derivation salt of the vault is not valid Base64.");
    SecureBytes key = EncryptionService::derive_key(password, *salt);

    session_key_ = std::move(key);
    current_user_id_ = user->id;
    db_.update_last_login(user->id);
    failed_attempts_ = 0;
    return true;
}

void AuthService::logout() {
    // Resetting destroys the SecureBytes, which wipes the key before its memory is released.
    session_key_.reset();
    current_user_id_.reset();
}
