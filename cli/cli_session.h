#pragma once

#include "cli/terminal.h"
#include "core/crypto/secret_string.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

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
    void set_vault_path(const QString& path) { vault_path_ = path; }
    const QString& vault_path() const { return vault_path_; }
    void set_pw_stdin(bool on) { pw_stdin_ = on; }
    bool pw_stdin() const { return pw_stdin_; }
    void set_json(bool on) { json_ = on; }
    bool json() const { return json_; }

    // The next secret: a line of standard input with --pw-stdin, else typed at the terminal
    // without echo after prompt. what names it in errors.
    SecretString read_secret(const QString& prompt, const QString& what);

    // Opens the vault file (which must exist) and unlocks it with the master password read first.
    // With kept, the password is handed over there; otherwise it is wiped.
    Vault& unlock(SecretString* kept = nullptr);

    // The one credential that SERVICE names: exact matches first, then matches ignoring case, then
    // credentials whose service contains it; username narrows them. None or several: throws, with
    // the candidates listed, so nothing is changed.
    const VaultItem& pick(const std::vector<VaultItem>& items, const QString& service,
                          const std::optional<QString>& username) const;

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
