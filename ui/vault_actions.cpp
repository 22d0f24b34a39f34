#include "ui/vault_actions.h"

#include "core/crypto/secret_string.h"
#include "core/storage/settings.h"
#include "core/vault.h"
#include "platform/clipboard.h"
#include "ui/audit_findings_model.h"
#include "ui/busy_wait.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/history_dialog.h"
#include "ui/item_dialog.h"
#include "ui/styles.h"

#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Lines of the audit's list shown at once; more scroll.
constexpr int MAX_LISTED_LINES = 8;
// An audit that takes longer than this shows a busy bar while it runs.
constexpr int AUDIT_BAR_AFTER_MS = 50;

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

// The windows below are owned by the screen. When the vault locks, the controller drops the
// main window; should the screen go inside a window's event loop, the window goes with it, and
// these return nullopt so the caller returns without touching the screen.

std::optional<int> run_owned(QDialog* window) {
    QPointer<QDialog> alive(window);
    const int result = window->exec();
    if (!alive)
        return std::nullopt;
    delete window;
    return result;
}

// Whether the dialog was accepted; nullopt when it went away with the screen.
std::optional<bool> run_item_dialog(ItemDialog* dialog) {
    QPointer<ItemDialog> alive(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive)
        return std::nullopt;
    delete dialog;
    return accepted;
}

} // namespace

VaultActions::VaultActions(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* owner)
    : QObject(owner), vault_(std::move(vault)), settings_(settings_service), owner_(owner) {}

bool VaultActions::still_unlocked() const {
    return vault_->is_unlocked();
}

void VaultActions::_changed_elsewhere(QWidget* parent) {
    // Another program wrote to the file since the table was built: acting on what the person
    // sees would now hit a record they never saw, or none.
    emit records_changed();
    run_owned(new QMessageBox(QMessageBox::Warning, QStringLiteral("Record Changed"),
                              QStringLiteral("This record was changed or deleted elsewhere; the list has been "
                                             "refreshed."),
                              QMessageBox::Ok, parent));
}

std::optional<VaultItem> VaultActions::_current(const VaultItem& shown, QWidget* parent) {
    if (!still_unlocked())
        return std::nullopt;
    std::optional<VaultItem> now;
    if (!ErrorDialog::guard(parent, QStringLiteral("Reading the record"), [&] { now = vault_->record(shown.id); }))
        return std::nullopt;
    if (now == shown)
        return now;
    _changed_elsewhere(parent);
    return std::nullopt;
}

qint64 VaultActions::_clear_delay() const {
    return settings_ ? settings_->clipboard_clear_seconds_in_range() : ClipboardService::DEFAULT_CLEAR_SECONDS;
}

void VaultActions::copy_password(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown, owner_);
    if (!record)
        return;
    std::optional<SecretString> password;
    if (!ErrorDialog::guard(owner_, QStringLiteral("Copying the password"),
                            [&] { password = vault_->password_of(*record); }))
        return;
    const qint64 delay = _clear_delay();
    if (!password || password->isEmpty())
        return;
    if (!ErrorDialog::guard(owner_, QStringLiteral("Copying the password"),
                            [&] { ClipboardService::copy(password->text(), delay); }))
        return;
    password.reset();

    auto* box = new QMessageBox(owner_);
    box->setWindowTitle(QStringLiteral("Secure Copy"));
    box->setText(QStringLiteral("Password copied. It will auto-clear in %1s.").arg(delay));
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    run_owned(box);
}

void VaultActions::copy_account(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown, owner_);
    if (!record)
        return;
    // An account name is no secret: it goes on the clipboard as plain text, without a timed
    // clear or a hint to clipboard tools, and stays there after a lock.
    QGuiApplication::clipboard()->setText(record->username.value_or(QString()));
}

AuditReport VaultActions::audit_report() {
    if (!still_unlocked())
        return {};
    return vault_->audit();
}

AuditCounts VaultActions::audit_counts() {
    const AuditReport report = audit_report();
    return {report.weak, report.reused};
}

QDialog* VaultActions::_audit_dialog(const AuditReport& report, std::optional<qint64>* chosen) {
    auto* dialog = new QDialog(owner_);
    dialog->setWindowTitle(QStringLiteral("Security Health Check"));
    // Dark whatever theme is in force: the light theme's warning and success colours are too pale
    // for a light page.
    dialog->setStyleSheet(StyleRes::style_sheet(Theme::Dark));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(35, 35, 35, 35);
    layout->setSpacing(25);
    layout->addWidget(named_label(QStringLiteral("Vault Health Report"), QStringLiteral("heading")));

    // The lines are coloured by rules of the dialog's own sheet, so their colours always belong to
    // the dark background they stand on.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(25, 25, 25, 25);
    card_layout->setSpacing(15);
    card_layout->addWidget(named_label(QStringLiteral("⚠️ Weak Passwords Found:  %1").arg(report.weak),
                                       report.weak > 0 ? QStringLiteral("audit_danger") : QStringLiteral("audit_ok")));
    card_layout->addWidget(
        named_label(QStringLiteral("🔄 Reused Passwords Found: %1").arg(report.reused),
                    report.reused > 0 ? QStringLiteral("audit_warning") : QStringLiteral("audit_ok")));
    layout->addWidget(card);
    if (report.weak > 0) {
        // Either reason alone makes a password weak; the list says which one each has.
        QLabel* why = named_label(QStringLiteral("Weak means easy to guess (%1: words, names, dates or keyboard "
                                                 "patterns that attackers try first) or too short or of too few "
                                                 "kinds of characters (%2).")
                                      .arg(report.guessable)
                                      .arg(report.few_kinds),
                                  QStringLiteral("detail_text"));
        why->setWordWrap(true);
        layout->addWidget(why);
    }

    if (!report.findings.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("Flagged credentials, click one to change it:")));
        auto* list = new QListView;
        list->setObjectName(QStringLiteral("audit_list"));
        list->setUniformItemSizes(true);
        // A line too long for the dialog ends in "…"; the whole line is its tooltip. A sideways
        // scroll bar would cover the lines it is meant to reveal.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setTextElideMode(Qt::ElideRight);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setModel(new AuditFindingsModel(report.findings, list));
        // Room for every line up to eight; more scroll. The dialog sizes itself to its contents,
        // which would otherwise squeeze the list to a couple of lines.
        list->ensurePolished();
        const int shown = std::min(int(report.findings.size()), MAX_LISTED_LINES);
        list->setFixedHeight(shown * list->sizeHintForRow(0) + 2 * list->frameWidth());
        // A click, or Return on the current line, opens that credential; the report gives way.
        const auto open = [dialog, chosen](const QModelIndex& line) {
            *chosen = line.data(AuditFindingsModel::RecordIdRole).toLongLong();
            dialog->done(QDialog::Accepted);
        };
        connect(list, &QListView::clicked, dialog, open);
        connect(list, &QListView::activated, dialog, open);
        layout->addWidget(list);
    }

    QLabel* advice = named_label(QStringLiteral("We recommend using the integrated Password Generator to replace any "
                                                "flagged credentials and reach 'Excellent' status."),
                                 QStringLiteral("detail_text"));
    advice->setWordWrap(true);
    layout->addWidget(advice);

    auto* close = new QPushButton(QStringLiteral("Got it"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    Fit::fixed_width(dialog, 450);
    return dialog;
}

void VaultActions::run_audit() {
    // The report comes back after each credential opened from it, counted afresh.
    while (true) {
        if (!still_unlocked())
            return;
        // Beside the window: a large vault's first audit judges every password, and even later
        // ones open every field. A busy bar shows once the wait is noticeable.
        std::optional<AuditReport> report;
        if (!ErrorDialog::guard(owner_, QStringLiteral("The security audit"), [&] {
                report = BusyWait::run(owner_, QStringLiteral("Checking the passwords…"), vault_->audit_task(),
                                       AUDIT_BAR_AFTER_MS);
            }))
            return;
        // Locked meanwhile: the audit stopped, and there is nothing to show.
        if (!report || !still_unlocked())
            return;
        std::optional<qint64> chosen;
        if (!run_owned(_audit_dialog(*report, &chosen)) || !chosen || !still_unlocked())
            return;
        std::optional<VaultItem> record;
        if (!ErrorDialog::guard(owner_, QStringLiteral("Opening the record"),
                                [&] { record = vault_->record(*chosen); }))
            return;
        if (record)
            show_edit_dialog(*record);
        if (!still_unlocked())
            return;
    }
}

void VaultActions::show_add_dialog() {
    if (!still_unlocked())
        return;
    auto* dialog = new ItemDialog(owner_);
    dialog->set_generator_choices(generator_choices_);
    bool saved = false;
    dialog->set_save_handler([&](const PlainCredential& data) {
        // Never stored once the vault that was unlocked has locked.
        if (!still_unlocked())
            return true;
        saved = ErrorDialog::guard(dialog, QStringLiteral("Saving the record"), [&] { vault_->add(data); });
        return saved;
    });
    if (run_item_dialog(dialog) && saved)
        emit records_changed();
}

void VaultActions::show_edit_dialog(const VaultItem& shown) {
    if (!still_unlocked())
        return;
    const std::optional<VaultItem> opened = _current(shown, owner_);
    if (!opened)
        return;
    std::optional<SecretString> password;
    std::optional<SecretString> notes;
    if (!ErrorDialog::guard(owner_, QStringLiteral("Opening the record"), [&] {
            password = vault_->password_of(*opened);
            notes = vault_->notes_of(*opened);
        }))
        return;
    auto* dialog = new ItemDialog(owner_, opened->title, opened->username.value_or(QString()),
                                  password ? password->text() : QString(), notes ? notes->text() : QString());
    password.reset();
    notes.reset();
    dialog->set_generator_choices(generator_choices_);
    bool saved = false;
    // A version restored from the history replaces what the dialog shows: the dialog closes and
    // the table shows the restored one.
    dialog->set_history_handler([this, dialog, record = *opened, &saved] {
        HistoryDialog history(vault_, record, _clear_delay(), dialog);
        history.exec();
        if (history.restored()) {
            saved = true;
            dialog->discard();
        }
    });
    dialog->set_save_handler([&](const PlainCredential& data) {
        if (!still_unlocked())
            return true;
        // Written only if nobody changed the record while the dialog was open.
        WriteOutcome outcome = WriteOutcome::Written;
        if (!ErrorDialog::guard(dialog, QStringLiteral("Saving the record"),
                                [&] { outcome = vault_->update(*opened, data); }))
            return false;
        if (outcome == WriteOutcome::ChangedElsewhere) {
            _changed_elsewhere(dialog);
            return true;
        }
        saved = true;
        return true;
    });
    if (run_item_dialog(dialog) && saved)
        emit records_changed();
}

void VaultActions::delete_item(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown, owner_);
    if (!record)
        return;
    const std::optional<int> answer =
        run_owned(new QMessageBox(QMessageBox::Question, QStringLiteral("Delete Record"),
                                  QStringLiteral("Are you sure you want to permanently delete this record?"),
                                  QMessageBox::Yes | QMessageBox::No, owner_));
    if (answer != QMessageBox::Yes || !still_unlocked())
        return;
    // The question may have stood open while another program changed the record: the removal
    // looks at it again in the same transaction.
    WriteOutcome outcome = WriteOutcome::Written;
    if (!ErrorDialog::guard(owner_, QStringLiteral("Deleting the record"), [&] { outcome = vault_->remove(*record); }))
        return;
    if (outcome == WriteOutcome::ChangedElsewhere) {
        _changed_elsewhere(owner_);
        return;
    }
    emit records_changed();
}
