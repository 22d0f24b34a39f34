/*
 * Opens a credential's address, copies its one-time code or types it into another window. These
 * flows first pass through _current, which reads the record again and stops when it differs from
 * what was shown; the notes are then opened and split inside ErrorDialog::guard. Typing is the
 * flow that outlives its call: type_into builds the steps and leaves them in pending_, waiter_
 * reports the focus, and typist_ takes them over. From there, success or failure is announced by
 * typing_done.
 */
#include "ui/sign_in_actions.h"

#include "core/crypto/secret_string.h"
#include "core/signin/auto_type_sequence.h"
#include "core/signin/notes_fields.h"
#include "core/signin/one_time_code.h"
#include "core/signin/sign_in_address.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "platform/x11_active_window.h"
#include "platform/x11_focus_waiter.h"
#include "platform/x11_typist.h"
#include "ui/error_dialog.h"
#include "ui/secret_field.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {

// The notes of a record in the clear, split into their fields; empty fields for none.
NotesFields fields_of(Vault& vault, const VaultItem& record) {
    // The result holds secrets in the clear, so the callers wipe it once they have taken what they
    // need.
    const std::optional<SecretString> notes = vault.notes_of(record);
    return notes ? NotesFields::split(notes->text()) : NotesFields();
}

} // namespace

SignInActions::SignInActions(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* owner)
    : QObject(owner), vault_(std::move(vault)), settings_(settings_service), owner_(owner),
      waiter_(new X11FocusWaiter(this)), typist_(new X11Typist(this)) {
    connect(waiter_, &X11FocusWaiter::focused, this, [this] {
        // The exchange empties pending_ before typing begins, so a failure that runs
        // _cancel_typing finds no half-moved steps there.
        std::vector<AutoTypeStep> steps = std::exchange(pending_, {});
        typist_->type(std::move(steps));
    });
    // A focus timeout ends like a typing failure: the steps are wiped, the vault window returns
    // and typing_done(false) is sent.
    connect(waiter_, &X11FocusWaiter::gave_up, this, [this] {
        _typing_failed(tr("The window to type into did not get the keyboard focus back, so nothing was "
                          "typed."));
    });
    connect(typist_, &X11Typist::finished, this, [this] { emit typing_done(true); });
    connect(typist_, &X11Typist::failed, this, &SignInActions::_typing_failed);
}

// Steps still waiting for the focus are wiped here, not merely freed with the vector.
SignInActions::~SignInActions() {
    _cancel_typing();
}

// active_ is redirected before own_active_ is released, so it never points at a deleted object.
// The tracker passed in stays the caller's; after a null one, type_into_previous_window makes its
// own again.
void SignInActions::set_active_window(X11ActiveWindow* active) {
    active_ = active;
    own_active_.reset();
}

QString SignInActions::typing_unavailable() const {
    return typist_->unavailable_reason();
}

// Covers both phases, the wait for the focus and the typing itself. type_into relies on it to keep
// a second request from overwriting pending_.
bool SignInActions::typing() const {
    return waiter_->waiting() || typist_->busy();
}

std::optional<VaultItem> SignInActions::_current(const VaultItem& shown) {
    if (!vault_->is_unlocked())
        return std::nullopt;
    std::optional<VaultItem> now;
    if (!ErrorDialog::guard(owner_, tr("Reading the record"), [&] { now = vault_->record(shown.id); }))
        return std::nullopt;
    // An empty optional compares unequal to a record, so a deleted record takes the same path as a
    // changed one.
    if (now == shown)
        return now;
    // Sent before the message, because _tell blocks until the box is closed and its text says the
    // list has already been refreshed.
    emit records_changed();
    _tell(tr("Record Changed"), tr("This record was changed or deleted elsewhere; the list has been refreshed."));
    return std::nullopt;
}

void SignInActions::_tell(const QString& title, const QString& text) {
    // exec() runs its own event loop, in which the owner may delete the box. The QPointer then
    // turns null, and the delete below does nothing instead of freeing it twice.
    QPointer<QMessageBox> box(new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner_));
    // Texts hold the stored address: shown exactly as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->exec();
    // A lock while the box is up takes it away with the screen.
    delete box;
}

void SignInActions::open_address(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown);
    if (!record)
        return;
    QString url;
    if (!ErrorDialog::guard(owner_, tr("Opening the address"), [&] {
            NotesFields fields = fields_of(*vault_, *record);
            url = fields.url.trimmed();
            fields.wipe();
        }))
        return;
    if (url.isEmpty()) {
        _tell(tr("No Address"), tr("This credential has no address (URL) to open."));
        return;
    }
    // The check comes before openUrl because the desktop picks a handler by scheme: a file:
    // address, for instance, would go to a program other than the browser.
    if (!SignInAddress::is_web(url)) {
        _tell(tr("Address Not Opened"),
              tr("Only http and https addresses are opened in the browser; this one is not:\n%1").arg(url));
        return;
    }
    // Strict parsing turns a malformed address into an invalid QUrl instead of repairing it;
    // openUrl then returns false and the message appears.
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        _tell(tr("Address Not Opened"), tr("The desktop has no browser that opened the address:\n%1").arg(url));
}

void SignInActions::copy_code(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown);
    if (!record)
        return;
    QString code;
    QString problem;
    if (!ErrorDialog::guard(owner_, tr("Copying the one-time code"), [&] {
            NotesFields fields = fields_of(*vault_, *record);
            const QString key = fields.totp.trimmed();
            if (key.isEmpty())
                problem = tr("This credential has no one-time code.");
            else
                try {
                    // Key errors are caught inside the guard, so they get a message of their own
                    // and the wipe below still runs.
                    code = OneTimeCode::parse(key).code_now();
                } catch (const OneTimeCodeError& error) {
                    problem = tr("The one-time-code key of this credential gives no code: %1")
                                  .arg(QString::fromStdString(error.what()));
                }
            fields.wipe();
        }))
        return;
    if (code.isEmpty()) {
        _tell(tr("No One-Time Code"), problem);
        return;
    }
    // Without a settings service the clipboard's default delay applies.
    const qint64 delay =
        settings_ ? settings_->clipboard_clear_seconds_in_range() : ClipboardService::DEFAULT_CLEAR_SECONDS;
    const bool copied =
        ErrorDialog::guard(owner_, tr("Copying the one-time code"), [&] { ClipboardService::copy(code, delay); });
    // The local code is wiped whether or not the copy succeeded; the outcome is kept in copied, so
    // the signal follows only a success.
    SecretField::wipe(code);
    // Said under the table, as a copied password is: nothing takes the focus from the paste.
    if (copied)
        emit code_copied(record->title, delay);
}

void SignInActions::type_into_previous_window(const VaultItem& shown) {
    if (!active_) {
        own_active_ = std::make_unique<X11ActiveWindow>();
        active_ = own_active_.get();
    }
    const WId target = active_->last_foreign();
    // When typing is unavailable, a missing target is let through, so that type_into gives the
    // real reason instead of advising a switch of windows.
    if (target == 0 && typing_unavailable().isEmpty()) {
        _tell(tr("Nothing to Type Into"),
              tr("No window of another program was active since the vault opened. Switch to the sign-in "
                 "form, then back here, and try again."));
        return;
    }
    type_into(shown, target);
}

void SignInActions::type_into(const VaultItem& shown, WId target) {
    if (const QString reason = typing_unavailable(); !reason.isEmpty()) {
        _tell(tr("Typing Not Possible"), reason);
        return;
    }
    if (typing()) {
        _tell(tr("Typing Not Possible"), tr("Typing into another window is already under way."));
        return;
    }
    const std::optional<VaultItem> record = _current(shown);
    if (!record)
        return;
    std::vector<AutoTypeStep> steps;
    QString problem;
    // The whole sequence is worked out before the focus moves, so a bad Auto-Type line or key is
    // refused with the vault window still in place.
    if (!ErrorDialog::guard(owner_, tr("Typing the credential"), [&] {
            NotesFields fields = fields_of(*vault_, *record);
            try {
                const AutoTypeSequence sequence =
                    AutoTypeSequence::parse(fields.auto_type.isEmpty() ? AutoTypeSequence::DEFAULT : fields.auto_type);
                AutoTypeSequence::Values values;
                values.username = record->username.value_or(QString());
                values.url = fields.url;
                // The password is opened only when the sequence types it; a record without one
                // leaves the value empty.
                if (sequence.uses(AutoTypeSequence::Field::Password))
                    if (std::optional<SecretString> password = vault_->password_of(*record))
                        values.password = password->text();
                if (sequence.uses(AutoTypeSequence::Field::Totp)) {
                    if (fields.totp.trimmed().isEmpty())
                        problem = tr("The sequence types {TOTP}, but this credential has no one-time code.");
                    else
                        values.totp = OneTimeCode::parse(fields.totp.trimmed()).code_now();
                }
                // A problem leaves steps empty but does not return early, so the wipes below still
                // run.
                if (problem.isEmpty())
                    steps = sequence.steps(values);
                SecretField::wipe(values.password);
                SecretField::wipe(values.totp);
            } catch (const AutoTypeError& error) {
                problem = tr("The Auto-Type line of this credential cannot be typed: %1")
                              .arg(QString::fromStdString(error.what()));
            } catch (const OneTimeCodeError& error) {
                problem = tr("The one-time-code key of this credential gives no code: %1")
                              .arg(QString::fromStdString(error.what()));
            }
            fields.wipe();
        }))
        return;
    if (!problem.isEmpty()) {
        _tell(tr("Nothing Typed"), problem);
        return;
    }
    // Must be filled before wait_for, since the focused handler takes its steps from here.
    pending_ = std::move(steps);
    // The vault steps aside; the window manager hands the focus back to the window before it.
    // A vault window in the background (the global shortcut's case) stays: minimising it would
    // have the window manager move the focus about while the keys go out.
    if (owner_->window()->isActiveWindow())
        owner_->window()->showMinimized();
    waiter_->wait_for(target, FOCUS_TIMEOUT_MS);
}

// For callers that hold only an id. A locked vault or a deleted record ends this without a
// message; otherwise the fresh record serves as the shown one, and type_into compares it again.
void SignInActions::type_record_into(qint64 id, WId target) {
    if (!vault_->is_unlocked())
        return;
    std::optional<VaultItem> record;
    if (!ErrorDialog::guard(owner_, tr("Reading the record"), [&] { record = vault_->record(id); }))
        return;
    if (record)
        type_into(*record, target);
}

// Shared end of a focus timeout and a typist failure. Secrets are wiped first, and typing_done
// goes out before the message, whose box would otherwise hold listeners up until it is closed.
void SignInActions::_typing_failed(const QString& reason) {
    _cancel_typing();
    QWidget* window = owner_->window();
    window->showNormal();
    window->raise();
    window->activateWindow();
    emit typing_done(false);
    _tell(tr("Nothing Typed"), reason);
}

// The waiter stops first, so that no focus event can start typing from steps being wiped. Each
// step is wiped before clear(), which frees memory without overwriting it. Steps already handed to
// typist_ are beyond its reach.
void SignInActions::_cancel_typing() {
    waiter_->cancel();
    for (AutoTypeStep& step : pending_)
        step.wipe();
    pending_.clear();
}
