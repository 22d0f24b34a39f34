#pragma once

#include "core/plain_credential.h"

#include <QString>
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

    // Every credential in id order, decrypted with the session key; a field that does not decrypt
    // reads "<undecryptable>", which no expected value holds.
    std::vector<PlainCredential> credentials() const;

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
};

// Compact form for comparisons and failure messages: "title|username|password|notes".
QString describe(const PlainCredential& credential);
QStringList describe(const std::vector<PlainCredential>& credentials);
