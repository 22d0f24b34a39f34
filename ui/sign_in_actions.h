#pragma once

#include "core/signin/auto_type_step.h"
#include "core/storage/database_service.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <QtGui/qwindowdefs.h>

#include <memory>
#include <optional>
#include <vector>

class SettingsService;
class Vault;
class X11ActiveWindow;
class X11FocusWaiter;
class X11Typist;
class QWidget;

// Signing in with a credential: opening its address in the browser, copying its current
// one-time code, and typing it into the window the person came from. Each flow takes the record
// as the table shows it and reads it again by its id; when it was changed elsewhere meanwhile,
// records_changed asks for the list to be read again and nothing else is done.
class SignInActions : public QObject {
    Q_OBJECT

public:
    // How long the window typed into has to get the focus back once the vault steps aside. Keys go
    // out only once it has the focus, so a longer wait never types elsewhere; a busy window
    // manager can take seconds to hand the focus back.
    static constexpr int FOCUS_TIMEOUT_MS = 10000;

    SignInActions(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* owner);
    ~SignInActions() override;

    void open_address(const VaultItem& shown);
    void copy_code(const VaultItem& shown);
    // Minimises the vault window, waits until the window active before it has the focus again
    // and types the credential's auto-type sequence there. A sequence that cannot be typed is
    // refused before anything is typed.
    void type_into_previous_window(const VaultItem& shown);
    // The same into a window chosen beforehand (the global shortcut's).
    void type_into(const VaultItem& shown, WId target);
    // The record as the file holds it now, into that window.
    void type_record_into(qint64 id, WId target);

    // Empty when typing into other windows works here; else why not, for a tooltip.
    QString typing_unavailable() const;
    bool typing() const;

    // Which window was active before this program's: the controller's, which follows it from the
    // start; until set, one of this object's own.
    void set_active_window(X11ActiveWindow* active);

signals:
    void records_changed();
    void code_copied(const QString& service, qint64 clear_seconds);
    // Typing ended, well or not; the window is back when it did not.
    void typing_done(bool typed);

private:
    std::optional<VaultItem> _current(const VaultItem& shown);
    void _tell(const QString& title, const QString& text);
    void _typing_failed(const QString& reason);
    void _cancel_typing();

    std::shared_ptr<Vault> vault_;
    SettingsService* settings_;
    QWidget* owner_;
    std::unique_ptr<X11ActiveWindow> own_active_;
    X11ActiveWindow* active_ = nullptr;
    X11FocusWaiter* waiter_ = nullptr;
    X11Typist* typist_ = nullptr;
    // What is to be typed once the focus is back; wiped when typing starts or is called off.
    std::vector<AutoTypeStep> pending_;
};
