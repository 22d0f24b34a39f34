#include "core/auth.h"

#include "core/base64.h"
#include "core/database.h"
#include "core/encryption.h"

#include <QByteArray>

#include <exception>
#include <thread>
#include <utility>

namespace {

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
                  key_ = EncryptionService::derive_key(password, salt);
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

    // A hash that cannot be checked here (a cost beyond this machine's bounds, memory running
    // out) throws: the person is told why, and a right password is never counted as wrong.
    if (!EncryptionService::check_master_password(user->master_password_hash, password)) {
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

RekeyResult AuthService::change_master_password(const QString& current, const QString& new_password) {
    if (!session_key_ || !current_user_id_)
        throw AuthError("The vault is locked.");
    const std::optional<UserRecord> user = db_.get_user();
    if (!user || user->id != *current_user_id_ ||
        !EncryptionService::verify_master_password(user->master_password_hash, current))
        throw AuthError("The current master password is not correct.");

    const auto [password_hash, salt_text] = EncryptionService::hash_master_password(new_password);
    const std::optional<QByteArray> salt = Base64::decode(salt_text);
    SecureBytes new_key = EncryptionService::derive_key(new_password, *salt);

    const SecureBytes* old_key = &*session_key_;
    RekeyResult result;
    const auto reseal_one = [&](const std::optional<QString>& sealed) -> std::optional<QString> {
        std::optional<QString> plain = EncryptionService::decrypt(sealed, old_key);
        if (!plain) {
            ++result.unreadable;
            return std::nullopt;
        }
        QString resealed = EncryptionService::encrypt(*plain, &new_key);
        plain->fill(QChar(0));
        ++result.resealed;
        return resealed;
    };
    db_.reseal_vault(*current_user_id_, user->master_password_hash, password_hash, salt_text,
                     [&](const VaultItem& item) {
                         ResealedFields fields;
                         fields.password_enc = reseal_one(item.password_encrypted);
                         // NULL notes were never sealed; they stay NULL.
                         if (item.notes_encrypted)
                             fields.notes_enc = reseal_one(item.notes_encrypted);
                         return fields;
                     });
    // The notes index was opened under the old key, which the new one replaces in place.
    notes_index_.clear();
    session_key_ = std::move(new_key);
    return result;
}
