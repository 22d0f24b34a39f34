/*
 * Turns desktop events into lock_requested: a screen saver becoming active, the machine going to
 * sleep, or logind locking this session. The constructor subscribes on both buses, and the signals
 * then arrive through the slots at the end. The session's object path comes from the environment,
 * or else from an asynchronous question to logind. Signals are not merged, so one locking may emit
 * lock_requested more than once.
 */
#include "platform/desktop_lock_watcher.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtGlobal>

#include <utility>

#include <unistd.h>

namespace {

const QString LOGIN1 = QStringLiteral("org.freedesktop.login1");
const QString LOGIN1_PATH = QStringLiteral("/org/freedesktop/login1");
const QString LOGIN1_MANAGER = QStringLiteral("org.freedesktop.login1.Manager");
const QString LOGIN1_SESSION = QStringLiteral("org.freedesktop.login1.Session");
// Asked once at start-up; a logind that does not answer by then is taken for absent.
constexpr int LOGIN1_TIMEOUT_MS = 2000;

} // namespace

DesktopLockWatcher::DesktopLockWatcher(QObject* parent)
    : DesktopLockWatcher(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent) {}

DesktopLockWatcher::DesktopLockWatcher(QDBusConnection session_bus, QDBusConnection system_bus, QObject* parent)
    : QObject(parent), session_bus_(std::move(session_bus)), system_bus_(std::move(system_bus)) {
    // The buses are independent: without a session bus, the logind signals below are still
    // subscribed.
    if (session_bus_.isConnected()) {
        // Any object path: desktops emit it from different ones.
        for (const QString& service :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
            session_bus_.connect(service, QString(), service, QStringLiteral("ActiveChanged"), this,
                                 SLOT(_screen_saver_changed(bool)));
    }
    if (!system_bus_.isConnected())
        return;
    system_bus_.connect(LOGIN1, LOGIN1_PATH, LOGIN1_MANAGER, QStringLiteral("PrepareForSleep"), this,
                        SLOT(_prepare_for_sleep(bool)));

    // Only this login session's Lock counts: another user's screen locking is no reason.
    const QByteArray session_id = qgetenv("XDG_SESSION_ID");
    if (!session_id.isEmpty()) {
        _watch_session(session_path(session_id));
        return;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(LOGIN1, LOGIN1_PATH, LOGIN1_MANAGER, QStringLiteral("GetSessionByPID"));
    ask << quint32(::getpid());
    // Asked asynchronously so that construction does not wait for logind. The watcher is a child
    // of this object, so a reply cannot reach it after destruction.
    auto* pending = new QDBusPendingCallWatcher(system_bus_.asyncCall(ask, LOGIN1_TIMEOUT_MS), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        // On an error or timeout only the session's Lock goes unheard; the subscriptions made
        // earlier stay in place.
        if (reply.isValid())
            _watch_session(reply.value().path());
        call->deleteLater();
    });
}

// Builds the object path the way logind escapes session ids, since a subscription to a differently
// spelled path would match nothing.
QString DesktopLockWatcher::session_path(const QByteArray& session_id) {
    QString path = LOGIN1_PATH + QStringLiteral("/session/");
    if (session_id.isEmpty())
        return path + QLatin1Char('_');
    for (qsizetype i = 0; i < session_id.size(); ++i) {
        const char c = session_id[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // A digit is kept except in first place; other bytes become "_" and two hex digits. Id
        // "12" gives "_312", and "c1" stays "c1".
        if (letter || (digit && i > 0))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    }
    return path;
}

void DesktopLockWatcher::_watch_session(const QString& path) {
    system_bus_.connect(LOGIN1, path, LOGIN1_SESSION, QStringLiteral("Lock"), this, SLOT(_session_locked()));
}

void DesktopLockWatcher::_screen_saver_changed(bool active) {
    if (active)
        emit lock_requested();
}

void DesktopLockWatcher::_prepare_for_sleep(bool starting) {
    // logind sends true before sleeping and false after waking; only the first asks for a lock.
    if (starting)
        emit lock_requested();
}

void DesktopLockWatcher::_session_locked() {
    emit lock_requested();
}
