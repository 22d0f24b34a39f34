#pragma once

#include "core/plain_credential.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class AuthService;
class DatabaseService;
class Vault;

// A real vault file in a temporary folder, created with a master password and unlocked with it,
// as the unlock screen does. The owner record has a cheap Argon2id cost unless the hash is the
// subject (full_cost).
class UnlockedVault {
public:
    enum class Cost { Cheap, Full };

    explicit UnlockedVault(const QString& master_password = QStringLiteral("correct horse battery"),
                           const QString& file_name = QStringLiteral("vault.db"), Cost cost = Cost::Cheap);
    ~UnlockedVault();

    QString path() const { return path_; }
    QString dir_path(const QString& name) const { return dir_.filePath(name); }
    DatabaseService& db() const { return *db_; }
    AuthService& auth() const { return *auth_; }
    Vault& vault() const { return *vault_; }

    void add(const QString& title, const QString& username, const QString& password,
             const QString& notes = QString()) const;

    // Writes a file of the given name into the vault's folder and returns its path.
    QString write_file(const QString& name, const QByteArray& bytes) const;

    // Every credential in id order, decrypted with the session key; a field that does not decrypt
    // reads "<undecryptable>", which no expected value holds.
    std::vector<PlainCredential> credentials() const;
    // The same of any unlocked vault.
    static std::vector<PlainCredential> credentials_of(Vault& vault);

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<Vault> vault_;
};

// A credential from four texts, for fixtures and expected values.
PlainCredential plain(const QString& title, const QString& username, const QString& password,
                      const QString& notes = QString());

// The bytes of the file at path, empty when it cannot be read.
QByteArray read_file(const QString& path);

// The permission bits of the file at path, 0 when there is none.
unsigned file_mode(const QString& path);

// Compact form for comparisons and failure messages: "title|username|password|notes".
QString describe(const PlainCredential& credential);
QStringList describe(const std::vector<PlainCredential>& credentials);
