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

// A real vault file in a temporary folder, created with a master password and unlocked with it,
// as the unlock screen does.
class UnlockedVault {
public:
    explicit UnlockedVault(const QString& master_password = QStringLiteral("correct horse battery"),
                           const QString& file_name = QStringLiteral("vault.db"));
    ~UnlockedVault();

    QString path() const { return path_; }
    QString dir_path(const QString& name) const { return dir_.filePath(name); }
    DatabaseService& db() const { return *db_; }
    AuthService& auth() const { return *auth_; }

    void add(const PlainCredential& credential) const;

    // Writes a file of the given name into the vault's folder and returns its path.
    QString write_file(const QString& name, const QByteArray& bytes) const;

    // Every credential in id order, decrypted with the session key; a field that does not decrypt
    // reads "<undecryptable>", which no expected value holds.
    std::vector<PlainCredential> credentials() const;

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
};

// The bytes of the file at path, empty when it cannot be read.
QByteArray read_file(const QString& path);

// The permission bits of the file at path, 0 when there is none.
unsigned file_mode(const QString& path);

// Compact form for comparisons and failure messages: "title|username|password|notes".
QString describe(const PlainCredential& credential);
QStringList describe(const std::vector<PlainCredential>& credentials);
