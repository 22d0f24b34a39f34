#pragma once

#include "core/notes_index.h"
#include "core/secure_bytes.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stdexcept>

class DatabaseService;

// Raised by login when the stored record cannot be used (a salt that does not decode).
class AuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The unlock state of the run: the session key, the unlocked user and the failed-attempt count.
class AuthService {
public:
    explicit AuthService(DatabaseService& db);

    bool initialize_master_password(const QString& password);
    bool login(const QString& password);
    bool is_authenticated() const { return session_key_.has_value(); }
    void logout();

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
