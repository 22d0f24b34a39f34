#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <memory>

class VaultView;
class X11ActiveWindow;
class X11GlobalShortcut;

// Typing into another window from anywhere on the desktop: a global shortcut that picks the
// credential whose address's host or service name appears in the focused window's title. One
// match is typed at once, several are offered in a chooser, none is said. While the vault is
// locked the shortcut asks for the unlock first and goes on once the vault is open. It also
// follows, from the program's start, which other window was active last, for typing into the
// previous window from the vault screen.
class GlobalAutoType : public QObject {
    Q_OBJECT

public:
    explicit GlobalAutoType(QObject* parent = nullptr);
    ~GlobalAutoType() override;

    X11ActiveWindow* active_window() const { return active_.get(); }

    // Takes the keys (in the portable text form, "Ctrl+Alt+A") or lets them go; returns why they
    // cannot be had, or empty when they are held or off.
    QString apply(const QString& keys, bool on);
    QKeyCombination shortcut() const;

    // The vault screen of the unlocked session; null while locked. A shortcut pressed while
    // locked goes on when the screen comes.
    void set_view(VaultView* view);

    // What the shortcut does, for the window given (the one focused when it was pressed).
    void run_for(WId window);

signals:
    // The shortcut was pressed while the vault is locked: the unlock screen should come forward.
    void unlock_requested();

private:
    void _tell(const QString& title, const QString& text);

    std::unique_ptr<X11ActiveWindow> active_;
    std::unique_ptr<X11GlobalShortcut> shortcut_;
    QPointer<VaultView> view_;
    // The window the shortcut was pressed in while the vault was locked.
    WId waiting_ = 0;
};
