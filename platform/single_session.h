#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One window per vault file. The first program started on a vault holds a lock and listens on
// a local socket, both named by a digest of the vault's absolute path in the owner-only runtime
// folder; a later start on the same file asks that window to come to the front instead of
// opening a second session. The lock, not the socket, decides who runs: a lock whose process has
// died is taken over, and the socket file a crash left behind is removed by the new owner.
class SingleSession : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Claimed,     // this process is the vault's session
        HandedOver,  // the running session was asked to come to the front and confirmed it
        NoAnswer,    // a running session holds the vault but did not answer
        Unavailable, // no runtime folder or socket could be had; the rule cannot be kept
    };

    // vault_path may be relative; it is resolved against the working directory once, here.
    explicit SingleSession(const QString& vault_path, QObject* parent = nullptr);
    ~SingleSession() override;

    Outcome start();

    const QString& vault_path() const { return vault_path_; }

signals:
    // Another start on the same vault asked for the window.
    void activation_requested();

private:
    bool _listen();
    bool _ask_running_session();
    void _answer_next();

    QString vault_path_;
    // The local socket; the lock file is this with ".lock" appended. Empty without a runtime
    // folder.
    QString socket_path_;
    int lock_fd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};
