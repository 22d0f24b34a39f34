/*
 * Turns a press of the global shortcut into typing a credential into the window that had the
 * focus. The constructor notes that window and hands it to run_for(), which matches its title
 * against the vault's listing and passes one record's id to the vault screen's sign-in actions.
 * While no unlocked screen is set, the window waits in waiting_ and set_view() resumes the run.
 */
#include "ui/global_auto_type.h"

#include "platform/x11_active_window.h"
#include "platform/x11_global_shortcut.h"
#include "ui/auto_type_chooser.h"
#include "ui/error_dialog.h"
#include "ui/sign_in_actions.h"
#include "ui/sign_in_rows.h"
#include "ui/vault_actions.h"
#include "ui/vault_table_model.h"
#include "ui/vault_view.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace {

// Whether a credential fits a window title: its service name or its address's host (also
// without "www.") appears in it, without regard to case.
bool fits(const QString& title, const QString& service, const QString& host) {
    const QString name = service.trimmed();
    if (!name.isEmpty() && title.contains(name, Qt::CaseInsensitive))
        return true;
    if (host.isEmpty())
        return false;
    const QString bare = host.startsWith(QStringLiteral("www.")) ? host.mid(4) : host;
    return title.contains(bare, Qt::CaseInsensitive);
}

} // namespace

GlobalAutoType::GlobalAutoType(QObject* parent)
    : QObject(parent), active_(std::make_unique<X11ActiveWindow>()), shortcut_(std::make_unique<X11GlobalShortcut>()) {
    // From the event loop, not from inside the X connection's dispatch: the chooser and the boxes
    // run event loops of their own, during which that connection must go on reading events.
    connect(shortcut_.get(), &X11GlobalShortcut::activated, this, [this] {
        // Read at the press, before the deferral, since a box or chooser opened later may take the
        // focus itself.
        const WId window = active_->active();
        QTimer::singleShot(0, this, [this, window] { run_for(window); });
    });
}

// Defined here, where both X11 classes are complete, as their unique_ptr members need for
// deletion.
GlobalAutoType::~GlobalAutoType() = default;

QString GlobalAutoType::apply(const QString& keys, bool on) {
    if (!on) {
        shortcut_->turn_off();
        return {};
    }
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // An empty or unreadable text gives no combination and "Ctrl+K, Ctrl+C" gives two. Either
    // returns before shortcut_ is touched.
    if (sequence.count() != 1)
        return tr("“%1” is not one key combination.").arg(keys);
    if (!shortcut_->set_shortcut(sequence[0]))
        return shortcut_->problem();
    return {};
}

QKeyCombination GlobalAutoType::shortcut() const {
    return shortcut_->shortcut();
}

void GlobalAutoType::set_view(VaultView* view) {
    view_ = view;
    if (view_ && waiting_ != 0) {
        // Emptied as it is read, so one press leads to one run; if the vault is locked again by
        // then, run_for() stores the window anew.
        const WId window = std::exchange(waiting_, 0);
        // Once the unlock has finished and the vault screen shows.
        QTimer::singleShot(0, this, [this, window] { run_for(window); });
    }
}

void GlobalAutoType::run_for(WId window) {
    // Zero means no window, both here and in waiting_.
    if (window == 0 || active_->is_own(window))
        return;
    if (!view_ || !view_->actions().still_unlocked()) {
        waiting_ = window;
        emit unlock_requested();
        return;
    }
    SignInActions& actions = view_->sign_in_actions();
    if (const QString why = actions.typing_unavailable(); !why.isEmpty()) {
        _tell(tr("Typing Not Possible"), why);
        return;
    }
    const QString title = active_->title(window);
    // ids and lines grow together, so the row picked in the chooser is also the index of its id.
    std::vector<qint64> ids;
    QStringList lines;
    if (!ErrorDialog::guard(nullptr, tr("Finding the credential"), [&] {
            const VaultRows& listing = view_->model()->listing();
            for (const VaultListing& record : listing.rows) {
                const QString host = view_->sign_in_rows().of(record).host;
                if (!fits(title, record.title, host))
                    continue;
                ids.push_back(record.id);
                QString line = record.title;
                if (record.username && !record.username->isEmpty())
                    line += QStringLiteral(" — ") + *record.username;
                if (!host.isEmpty())
                    line += QStringLiteral(" (%1)").arg(host);
                lines << line;
            }
        }))
        return;
    if (ids.empty()) {
        _tell(tr("No Credential Fits"),
              tr("No credential's service name or address appears in the window title “%1”.").arg(title));
        return;
    }
    std::size_t chosen = 0;
    if (ids.size() > 1) {
        const std::optional<int> row =
            AutoTypeChooser::choose(title, lines, [this](QWidget* shown) { active_->activate(shown->winId()); });
        // The chooser runs its own event loop, in which the vault may lock and the screen go away;
        // view_ is a QPointer and turns null then.
        if (!row || !view_ || !view_->actions().still_unlocked())
            return;
        chosen = std::size_t(*row);
    }
    actions.type_record_into(ids[chosen], window);
}

void GlobalAutoType::_tell(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    // The box has no parent and another program's window is in front, so it could open hidden
    // behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The text may quote another program's window title, in which markup must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
