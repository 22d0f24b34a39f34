#include "platform/single_session.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QByteArray RAISE = QByteArrayLiteral("raise\n");
const QByteArray RAISED = QByteArrayLiteral("raised\n");

// A starting session takes the lock before it listens, and a busy one answers between two
// events; both fit well within this.
constexpr int ANSWER_WAIT_MS = 5000;

QString resolve(const QString& path) {
    const QFileInfo file(path);
    // The working directory is already free of symbolic links; a linked vault file is followed
    // so that both names of one file share a session.
    return file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
}

} // namespace

SingleSession::SingleSession(const QString& vault_path, QObject* parent)
    : QObject(parent), vault_path_(resolve(vault_path)) {
    // Qt makes sure the runtime folder belongs to this user and is closed to everyone else.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QByteArray digest = QCryptographicHash::hash(vault_path_.toUtf8(), QCryptographicHash::Sha256).toHex();
    socket_path_ = QDir(runtime).filePath(QStringLiteral("corvane-") + QString::fromLatin1(digest.left(32)));
}

SingleSession::~SingleSession() {
    server_.reset();
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

SingleSession::Outcome SingleSession::start() {
    if (socket_path_.isEmpty())
        return Outcome::Unavailable;
    const QByteArray lock_path = QFile::encodeName(socket_path_ + QStringLiteral(".lock"));
    lock_fd_ = ::open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0)
        return Outcome::Unavailable;

    const QDeadlineTimer deadline(ANSWER_WAIT_MS);
    while (true) {
        if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0)
            return _listen() ? Outcome::Claimed : Outcome::Unavailable;
        if (errno != EWOULDBLOCK)
            return Outcome::Unavailable;
        if (_ask_running_session())
            return Outcome::HandedOver;
        // The owner may be starting (locked, not yet listening) or may just have ended.
        if (deadline.hasExpired())
            return Outcome::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleSession::_listen() {
    // Holding the lock, any socket file of that name is one a crash left behind.
    QLocalServer::removeServer(socket_path_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_path_)) {
        server_.reset();
        ::flock(lock_fd_, LOCK_UN);
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleSession::_answer_next);
    return true;
}

bool SingleSession::_ask_running_session() {
    QLocalSocket socket;
    socket.connectToServer(socket_path_);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(RAISE);
    if (!socket.waitForBytesWritten(ANSWER_WAIT_MS))
        return false;
    while (socket.bytesAvailable() < RAISED.size())
        if (!socket.waitForReadyRead(ANSWER_WAIT_MS))
            return false;
    return socket.read(RAISED.size()) == RAISED;
}

void SingleSession::_answer_next() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only the fixed request counts; anything else is dropped unread.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < RAISE.size())
                return;
            if (socket->read(RAISE.size()) == RAISE) {
                emit activation_requested();
                socket->write(RAISED);
            }
            socket->disconnectFromServer();
        });
    }
}
