#include "core/auth_service.h"

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"

#include <QByteArray>

#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// Runs one piece of an unlock on a thread of its own while the caller verifies the password with
// Argon2: the caller then waits for the longer of the two instead of their sum. The work owns its
// inputs (moved into it, and a password wiped when the thread ends) and leaves its result or
// error in slots that the caller reads only after the join, which orders the thread's writes
// before them.
template <typename T> class Overlapped {
public:
    template <typename Work>
    explicit Overlapped(Work work)
        : worker_([this, work = std::move(work)] {
              // An exception leaving a thread's function would end the program.
              try {
                  result_.emplace(work());
              } catch (...) {
                  error_ = std::current_exception();
              }
          }) {}

    // The thread captures this object's address.
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    // Waits for the thread and returns its result, or throws what the work threw.
    T take() {
        worker_.join();
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    std::optional<T> result_;
    std::exception_ptr error_;
    // Declared last: the thread starts after the slots exist and is joined (by its destructor,
    // on every path out of the caller) before they are destroyed; an unread key is wiped then.
    std::jthread worker_;
};

// The session key, derived from the password's own copy of its UTF-8 bytes.
using KeyDerivation = Overlapped<SecureBytes>;

// The thread gets copies of its own of the password's bytes and of the salt.
auto derivation_of(const QString& password, const QByteArray& salt) {
    return [password = SecureBytes::utf8_of(password), salt = QByteArray(salt.constData(), salt.size())] {
        return EncryptionService::derive_key(password, salt);
    };
}

// Runs a step of creating the vault: whatever it throws means that no vault was created.
template <typename Step> auto creation_step(Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (const std::exception& error) {
        throw VaultCreationError(error.what());
    }
}

} // namespace

AuthService::AuthService(DatabaseService& db) : db_(db) {}

bool AuthService::has_owner() const {
    return db_.get_user().has_value();
}

void AuthService::initialize_master_password(const QString& password) {
    const auto [password_hash, salt] = EncryptionService::hash_master_password(password);
    db_.create_user(password_hash, salt);
}

std::unique_ptr<Vault> AuthService::_open(const UserRecord& owner, SecureBytes key) {
    const qint64 user_id = owner.id;
    auto vault = std::make_unique<Vault>(std::make_unique<DatabaseService>(db_.db_path(), DatabaseService::EXISTING),
                                         user_id, std::move(key), attempts_, owner);
    db_.update_last_login(user_id);
    attempts_->reset();
    return vault;
}

std::unique_ptr<Vault> AuthService::unlock(const QString& password) {
    // The lock-out holds until restart: not even the database is read once it is reached.
    if (locked_out())
        return nullptr;

    const std::optional<UserRecord> user = db_.get_user();
    if (!user)
        return nullptr;

    // Decoding early changes nothing visible: a salt that does not decode is still reported only
    // after the password has verified.
    const std::optional<QByteArray> salt = Base64::decode(user->salt);
    std::optional<KeyDerivation> derivation;
    if (salt)
        derivation.emplace(derivation_of(password, *salt));

    // A hash that cannot be checked here (a cost beyond this machine's bounds, memory running
    // out) throws: the person is told why, and a right password is never counted as wrong.
    if (!EncryptionService::check_master_password(user->master_password_hash, password)) {
        // The key of a wrong password is never used: joined and wiped before the failure counts.
        derivation.reset();
        attempts_->count_failure();
        return nullptr;
    }

    if (!salt)
        throw AuthError("The stored key-derivation salt of the vault is not valid Base64.");
    return _open(*user, derivation->take());
}

std::unique_ptr<Vault> AuthService::create_vault(const QString& password) {
    // The lock-out refuses the unlock, not the creation: the vault is made and stays locked, as
    // the unlock that follows a creation refuses without reading anything.
    if (locked_out()) {
        creation_step([&] { initialize_master_password(password); });
        return nullptr;
    }

    const auto [password_hash, salt_text] =
        creation_step([&] { return EncryptionService::hash_master_password(password); });

    // Only the writer uses the database until it is joined (every call opens a connection of its
    // own, and nothing on this thread reads the file meanwhile). Reading the record back shows
    // that the committed row is the one verified here, and not another owner's written before it.
    std::optional<KeyDerivation> derivation;
    std::optional<Overlapped<qint64>> writer;
    creation_step([&] {
        derivation.emplace(derivation_of(password, Base64::decode(salt_text).value()));
        writer.emplace([this, hash = password_hash, salt = salt_text] {
            const qint64 id = db_.create_user(hash, salt);
            const std::optional<UserRecord> stored = db_.get_user();
            if (!stored || stored->id != id || stored->master_password_hash != hash || stored->salt != salt)
                throw std::runtime_error("The owner record read back from the vault file is not the one just written.");
            return id;
        });
    });

    // A verification that cannot run (memory running out) is reported only once the record is
    // known to be written: a vault that was not created is the failure to tell.
    bool verified = false;
    std::exception_ptr verify_error;
    try {
        verified = EncryptionService::check_master_password(password_hash, password);
    } catch (...) {
        verify_error = std::current_exception();
    }
    const qint64 user_id = creation_step([&] { return writer->take(); });
    if (verify_error)
        std::rethrow_exception(verify_error);
    if (!verified) {
        // The key of a password that did not verify is never used: joined and wiped first.
        derivation.reset();
        attempts_->count_failure();
        return nullptr;
    }
    return _open(UserRecord{user_id, password_hash, salt_text}, derivation->take());
}
