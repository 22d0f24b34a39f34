#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Listens for the desktop locking its screen or the machine going to sleep, and says so with
// lock_requested. It watches the session bus for the screen saver (the freedesktop name and the
// GNOME one) and the system bus for logind's Lock of this login session and its PrepareForSleep.
// A bus or a service that is missing simply never signals; nothing is reported.
class DesktopLockWatcher : public QObject {
    Q_OBJECT

public:
    // On the buses of the desktop the program runs in.
    explicit DesktopLockWatcher(QObject* parent = nullptr);
    DesktopLockWatcher(QDBusConnection session_bus, QDBusConnection system_bus, QObject* parent = nullptr);

    // logind's object path of the login session with that id ("c2", "7"): the id with every
    // byte that may not stand there written as _ and two hex digits.
    static QString session_path(const QByteArray& session_id);

signals:
    void lock_requested();

private slots:
    void _screen_saver_changed(bool active);
    void _prepare_for_sleep(bool starting);
    void _session_locked();

private:
    void _watch_session(const QString& path);

    QDBusConnection session_bus_;
    QDBusConnection system_bus_;
};
