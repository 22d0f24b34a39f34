#pragma once

#include "core/crypto/secure_bytes.h"
#include "core/search/notes_index.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stdexcept>

class DatabaseService;

// Raised by login when the stored record cannot be used (a salt that does not decode). A stored
// hash that cannot be checked here reaches the caller as EncryptionError; neither is counted as a
// failed attempt.
class AuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by create_vault when the vault was not created: the new hash could not be made, or the
// owner record could not be written or was not read back as written. The message is the one of
// the failure (the engine's, for a write); nothing is kept then and the vault stays locked.
class VaultCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change of master password: sealed fields re-sealed under the new key, and fields that did
// not decrypt under the old one, left byte for byte as they were.
struct RekeyResult {
    int resealed = 0;
    int unreadable = 0;
};

// The unlock state of the run: the session key, the unlocked user and the failed-attempt count.
class AuthService {
public:
    explicit AuthService(DatabaseService& db);

    bool initialize_master_password(const QString& password);
    bool login(const QString& password);
    // Creates the vault under a new master password and unlocks it, ending as
    // initialize_master_password followed by login with the same password would, but in about
    // the time of the hash and one unlock: the owner record is written while the password is
    // verified against the new hash and the key is derived. Errors of the creation come as
    // VaultCreationError, with current_user_id unchanged; later errors come as login's do.
    bool create_vault(const QString& password);
    bool is_authenticated() const { return session_key_.has_value(); }
    void logout();

    // Replaces the master password of the unlocked vault: a new Argon2id hash and a new salt,
    // and every password and notes field re-sealed under the new key, in one transaction, so the
    // file is entirely under the old password or entirely under the new one. The session then
    // goes on under the new key. Throws AuthError when the vault is locked or current does not
    // verify; nothing changes then.
    RekeyResult change_master_password(const QString& current, const QString& new_password);

    // The 32-byte key of the unlocked vault, or null while locked.
    const SecureBytes* get_session_key() const { return session_key_ ? &*session_key_ : nullptr; }

    // The decrypted notes kept for searching while unlocked; emptied, every text wiped, whenever
    // the key is dropped or replaced.
    NotesIndex& notes_index() { return notes_index_; }

    DatabaseService& db() const { return db_; }
    std::optional<qint64> current_user_id() const { return current_user_id_; }
    int failed_attempts() const { return failed_attempts_; }
    int max_attempts() const { return max_attempts_; }

private:
    DatabaseService& db_;
    std::optional<SecureBytes> session_key_;
    NotesIndex notes_index_;
    std::optional<qint64> current_user_id_;
    int failed_attempts_ = 0;
    const int max_attempts_ = 5;
};
