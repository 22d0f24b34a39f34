#pragma once

#include "cli/terminal.h"
#include "core/crypto/secret_string.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

class AuthService;
class DatabaseService;
class Vault;
struct VaultItem;

// What the commands of one run share: the vault file, how passwords are read, the output form,
// and the unlocked vault once a command has asked for it.
class CliSession {
public:
    CliSession();
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    Terminal& terminal() { return terminal_; }
    const Terminal& terminal() const { return terminal_; }
    // The person's usual vault unless a command line names another file.
    void set_vault_path(const QString& path) { vault_path_ = path; }
    const QString& vault_path() const { return vault_path_; }
    void set_pw_stdin(bool on) { pw_stdin_ = on; }
    bool pw_stdin() const { return pw_stdin_; }
    void set_json(bool on) { json_ = on; }
    bool json() const { return json_; }

    // The next secret: a line of standard input with --pw-stdin, else typed at the terminal
    // without echo after prompt. what names it in errors.
    SecretString read_secret(const QString& prompt, const QString& what);
    // A yes-or-no question at the terminal; no when there is none to ask at or with --pw-stdin,
    // whose input is not a person's.
    bool confirm(const QString& question);

    // Opens the vault file (which must exist) and unlocks it with the master password read first.
    // With kept, the password is handed over there; otherwise it is wiped.
    Vault& unlock(SecretString* kept = nullptr);
    // The services of the vault file, opened without unlocking (db-create, db-info).
    DatabaseService& open_file();

    // The one credential that entry names: its id (as ls shows it, "17" or "#17"), else its
    // service exactly, then ignoring case, then a service that contains it; username narrows
    // them. None or several: throws, listing the candidates with their ids, so nothing is changed.
    VaultItem find(const QString& entry, const std::optional<QString>& username);

    // Writes value as indented JSON to standard output.
    void out_json(const QJsonValue& value) const;

private:
    Terminal terminal_;
    QString vault_path_;
    bool pw_stdin_ = false;
    bool json_ = false;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<Vault> vault_;
};
