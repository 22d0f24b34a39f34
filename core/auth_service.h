#pragma once

#include "core/attempt_counter.h"
#include "core/crypto/secure_bytes.h"
#include "core/vault.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <stdexcept>

class DatabaseService;

// Raised by unlock when the stored record cannot be used (a salt that does not decode). A stored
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

// The door of the vault: creates it on the first start, unlocks it with the master password and
// hands out the unlocked vault, counting wrong passwords until the lock-out.
class AuthService {
public:
    static constexpr int MAX_ATTEMPTS = AttemptCounter::MAX_ATTEMPTS;

    explicit AuthService(DatabaseService& db);

    // Whether the vault file has its owner record yet; without one, the first start creates it.
    bool has_owner() const;

    // Stores the owner record of a new vault: the Argon2id hash of password and a new salt.
    void initialize_master_password(const QString& password);

    // The unlocked vault, or null when the password is wrong or the lock-out has been reached;
    // after MAX_ATTEMPTS wrong passwords in a row every attempt is refused, the right one
    // included, without reading anything. Errors that prevent the check (a stored hash beyond
    // this machine's bounds, a damaged salt) are thrown and never counted as wrong passwords.
    // The key is derived on a second thread while Argon2 verifies. Safe to call from a thread
    // other than the one that reads failed_attempts, as long as the two never overlap.
    std::unique_ptr<Vault> unlock(const QString& password);

    // Creates the vault under a new master password and unlocks it, in about the time of the hash
    // and one unlock: the owner record is written while the password is verified against the new
    // hash and the key is derived. Errors of the creation come as VaultCreationError, with
    // nothing kept; later errors come as unlock's do.
    std::unique_ptr<Vault> create_vault(const QString& password);

    DatabaseService& db() const { return db_; }
    int failed_attempts() const { return attempts_->failed(); }
    int max_attempts() const { return MAX_ATTEMPTS; }
    bool locked_out() const { return attempts_->locked_out(); }

private:
    // The vault of owner under key, derived for that record.
    std::unique_ptr<Vault> _open(const UserRecord& owner, SecureBytes key);

    DatabaseService& db_;
    // Shared with every vault handed out, whose change of master password counts with it.
    std::shared_ptr<AttemptCounter> attempts_ = std::make_shared<AttemptCounter>();
};
