#pragma once

#include <QList>
#include <QString>

#include <memory>

class CorvaneApp;
class QTemporaryDir;

// The whole program, unlocked, on a vault.db made for one test in a fresh working directory:
// the real main window at the size it opens with, holding the records given.
class UnlockedApp {
public:
    struct Record {
        QString title;
        QString username;
        QString password;
    };

    static const QString MASTER;

    // Creates the vault with records, starts the program and unlocks it as a person would.
    // Check ok() afterwards.
    explicit UnlockedApp(const QList<Record>& records);
    ~UnlockedApp();
    UnlockedApp(const UnlockedApp&) = delete;
    UnlockedApp& operator=(const UnlockedApp&) = delete;

    bool ok() const;
    CorvaneApp& app() const { return *app_; }
    // Adds records behind the program's back, as another copy of it would.
    void add_records(const QList<Record>& records) const;

private:
    QString old_cwd_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CorvaneApp> app_;
    bool exposed_ = false;
};
