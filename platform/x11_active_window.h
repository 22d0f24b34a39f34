#pragma once

#include <QObject>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <memory>

class X11Connection;

// Follows which window the desktop calls active (EWMH _NET_ACTIVE_WINDOW) to know where the
// person came from: the last active window of another program is the one to type into after
// the vault window is hidden, and its title tells which credential it wants.
class X11ActiveWindow : public QObject {
    Q_OBJECT

public:
    explicit X11ActiveWindow(QObject* parent = nullptr);
    ~X11ActiveWindow() override;

    // False without X11 or a window manager that names the active window; every query then
    // answers 0 or empty.
    bool available() const;

    // The window active now; 0 for none.
    WId active() const { return active_; }
    // The window of another program that was active last, now or before one of this program's
    // windows took over; 0 when there was none since this object was made.
    WId last_foreign() const { return last_foreign_; }

    // The title the window shows; empty for one that is gone.
    QString title(WId window) const;
    // Whether the window belongs to this program.
    bool is_own(WId window) const;
    // Brings one of this program's windows forward with the keyboard focus, also when another
    // program's window has it (after a global shortcut).
    void activate(WId window) const;

signals:
    void changed(WId active);

private:
    void _update();

    std::unique_ptr<X11Connection> x_;
    unsigned long active_atom_ = 0;
    WId active_ = 0;
    WId last_foreign_ = 0;
};
