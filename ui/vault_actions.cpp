#include "ui/vault_actions.h"

#include "core/crypto/secret_string.h"
#include "core/search/shown_text.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "ui/audit_findings_model.h"
#include "ui/busy_wait.h"
#include "ui/danger_box.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/history_dialog.h"
#include "ui/item_dialog.h"
#include "ui/style_res.h"

#include <QAbstractButton>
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

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Lines of the audit's list shown at once; more scroll.
constexpr int MAX_LISTED_LINES = 8;
// An audit that takes longer than this shows a busy bar while it runs.
constexpr int AUDIT_BAR_AFTER_MS = 50;
// The report grows to show its longest line whole up to this width, about the window's; a line
// longer still wraps.
constexpr int MAX_AUDIT_WIDTH = 860;
// A name in a question stands on one line with the rest of it.
constexpr qsizetype NAME_CHARACTERS = 60;

// "\"Bank of Examples\" (anna.berg)", as a question names the record it is about.
QString named(const VaultItem& record) {
    const QString service = record.title.isEmpty()
                                ? VaultActions::tr("(no service)")
                                : QStringLiteral("\"%1\"").arg(ShownText::elided(record.title, NAME_CHARACTERS));
    const QString account = record.username.value_or(QString());
    return account.isEmpty() ? service
                             : QStringLiteral("%1 (%2)").arg(service, ShownText::elided(account, NAME_CHARACTERS));
}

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
    run_owned(new QMessageBox(QMessageBox::Warning, tr("Record Changed"),
                              tr("This record was changed or deleted elsewhere; the list has been "
                                 "refreshed."),
                              QMessageBox::Ok, parent));
}

std::optional<VaultItem> VaultActions::_current(const VaultItem& shown, QWidget* parent) {
    if (!still_unlocked())
        return std::nullopt;
    std::optional<VaultItem> now;
    if (!ErrorDialog::guard(parent, tr("Reading the record"), [&] { now = vault_->record(shown.id); }))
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
    if (!ErrorDialog::guard(owner_, tr("Copying the password"), [&] { password = vault_->password_of(*record); }))
        return;
    const qint64 delay = _clear_delay();
    if (!password || password->isEmpty())
        return;
    if (!ErrorDialog::guard(owner_, tr("Copying the password"),
                            [&] { ClipboardService::copy(password->text(), delay); }))
        return;
    password.reset();
    emit password_copied(record->title, delay);
}

void VaultActions::copy_account(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown, owner_);
    if (!record)
        return;
    // An account name is no secret: it goes on the clipboard as plain text, without a timed
    // clear or a hint to clipboard tools, and stays there after a lock.
    QGuiApplication::clipboard()->setText(record->username.value_or(QString()));
    emit account_copied(record->title);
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
    dialog->setWindowTitle(tr("Security Health Check"));
    // Dark whatever theme is in force: the light theme's warning and success colours are too pale
    // for a light page.
    dialog->setStyleSheet(StyleRes::style_sheet(Theme::Dark));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(35, 35, 35, 35);
    layout->setSpacing(25);
    layout->addWidget(named_label(tr("Vault Health Report"), QStringLiteral("heading")));
    int dialog_width = 450;

    // The lines are coloured by rules of the dialog's own sheet, so their colours always belong to
    // the dark background they stand on.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(25, 25, 25, 25);
    card_layout->setSpacing(15);
    card_layout->addWidget(named_label(tr("⚠️ Weak Passwords Found:  %1").arg(report.weak),
                                       report.weak > 0 ? QStringLiteral("audit_danger") : QStringLiteral("audit_ok")));
    card_layout->addWidget(
        named_label(tr("🔄 Reused Passwords Found: %1").arg(report.reused),
                    report.reused > 0 ? QStringLiteral("audit_warning") : QStringLiteral("audit_ok")));
    layout->addWidget(card);
    if (report.weak > 0) {
        // Either reason alone makes a password weak; the list says which one each has.
        QLabel* why = named_label(tr("Weak means easy to guess (%1: words, names, dates or keyboard "
                                     "patterns that attackers try first) or too short or of too few "
                                     "kinds of characters (%2).")
                                      .arg(report.guessable)
                                      .arg(report.few_kinds),
                                  QStringLiteral("detail_text"));
        why->setWordWrap(true);
        layout->addWidget(why);
    }

    if (!report.findings.empty()) {
        layout->addWidget(new QLabel(tr("Flagged credentials, click one to change it:")));
        auto* list = new QListView;
        list->setObjectName(QStringLiteral("audit_list"));
        // Every line whole, its reasons included: the report widens to the longest line, and a
        // line longer than the widest report wraps onto the next instead of losing its end.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setWordWrap(true);
        list->setTextElideMode(Qt::ElideNone);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* model = new AuditFindingsModel(report.findings, list);
        list->setModel(model);
        list->ensurePolished();
        int longest = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            longest = std::max(longest, list->sizeHintForIndex(model->index(row, 0)).width());
        // Margins of the dialog, the list's frame and its scroll bar.
        dialog_width = std::clamp(longest + 70 + 2 * list->frameWidth() + 24, 450, MAX_AUDIT_WIDTH);
        // Room for every line up to eight; more scroll. The dialog sizes itself to its contents,
        // which would otherwise squeeze the list to a couple of lines.
        list->setFixedWidth(dialog_width - 70);
        int height = 2 * list->frameWidth();
        for (int row = 0; row < std::min(model->rowCount(), MAX_LISTED_LINES); ++row)
            height += list->sizeHintForIndex(model->index(row, 0)).height();
        list->setFixedHeight(height);
        // A click, or Return on the current line, opens that credential; the report gives way.
        const auto open = [dialog, chosen](const QModelIndex& line) {
            *chosen = line.data(AuditFindingsModel::RecordIdRole).toLongLong();
            dialog->done(QDialog::Accepted);
        };
        connect(list, &QListView::clicked, dialog, open);
        connect(list, &QListView::activated, dialog, open);
        layout->addWidget(list);
    }

    QLabel* advice = named_label(tr("We recommend using the integrated Password Generator to replace any "
                                    "flagged credentials and reach 'Excellent' status."),
                                 QStringLiteral("detail_text"));
    advice->setWordWrap(true);
    layout->addWidget(advice);

    auto* close = new QPushButton(tr("Got it"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    Fit::fixed_width(dialog, dialog_width);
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
        if (!ErrorDialog::guard(owner_, tr("The security audit"), [&] {
                report = BusyWait::run(owner_, tr("Checking the passwords…"), vault_->audit_task(), AUDIT_BAR_AFTER_MS);
            }))
            return;
        // Locked meanwhile: the audit stopped, and there is nothing to show.
        if (!report || !still_unlocked())
            return;
        std::optional<qint64> chosen;
        if (!run_owned(_audit_dialog(*report, &chosen)) || !chosen || !still_unlocked())
            return;
        std::optional<VaultItem> record;
        if (!ErrorDialog::guard(owner_, tr("Opening the record"), [&] { record = vault_->record(*chosen); }))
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
    std::optional<qint64> saved;
    dialog->set_save_handler([&](const PlainCredential& data) {
        // Never stored once the vault that was unlocked has locked.
        if (!still_unlocked())
            return true;
        return ErrorDialog::guard(dialog, tr("Saving the record"), [&] { saved = vault_->add(data); });
    });
    if (run_item_dialog(dialog) && saved)
        emit record_saved(*saved);
}

void VaultActions::show_edit_dialog(const VaultItem& shown) {
    if (!still_unlocked())
        return;
    const std::optional<VaultItem> opened = _current(shown, owner_);
    if (!opened)
        return;
    std::optional<SecretString> password;
    std::optional<SecretString> notes;
    if (!ErrorDialog::guard(owner_, tr("Opening the record"), [&] {
            password = vault_->password_of(*opened);
            notes = vault_->notes_of(*opened);
        }))
        return;
    auto* dialog = new ItemDialog(owner_, opened->title, opened->username.value_or(QString()),
                                  password ? password->text() : QString(), notes ? notes->text() : QString());
    password.reset();
    notes.reset();
    dialog->set_generator_choices(generator_choices_);
    std::optional<qint64> saved;
    // A version restored from the history replaces what the dialog shows: the dialog closes and
    // the table shows the restored one.
    dialog->set_history_handler([this, dialog, record = *opened, &saved] {
        HistoryDialog history(vault_, record, _clear_delay(), dialog);
        history.exec();
        if (history.restored()) {
            saved = record.id;
            dialog->discard();
        }
    });
    dialog->set_save_handler([&](const PlainCredential& data) {
        if (!still_unlocked())
            return true;
        return _save_edit(dialog, *opened, data, &saved);
    });
    if (run_item_dialog(dialog) && saved)
        emit record_saved(*saved);
}

bool VaultActions::_save_edit(ItemDialog* dialog, const VaultItem& opened, const PlainCredential& data,
                              std::optional<qint64>* saved) {
    const QString action = tr("Saving the record");
    VaultItem seen = opened;
    while (true) {
        // Written only if nobody changed the record since it was seen.
        WriteOutcome outcome = WriteOutcome::Written;
        if (!ErrorDialog::guard(dialog, action, [&] { outcome = vault_->update(seen, data); }))
            return false;
        if (outcome == WriteOutcome::Written) {
            *saved = seen.id;
            return true;
        }
        std::optional<VaultItem> now;
        if (!ErrorDialog::guard(dialog, tr("Reading the record"), [&] { now = vault_->record(seen.id); }))
            return false;
        // The table shows the other version behind the question, so "theirs" can be seen.
        emit records_changed();
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Record Changed Elsewhere"),
                                    now ? tr("%1 was changed elsewhere while you edited it.\n\n"
                                             "Keep Mine saves your version over it; Take Theirs keeps "
                                             "the other version and drops your changes; Cancel goes "
                                             "back to your changes.")
                                              .arg(named(opened))
                                        : tr("%1 was deleted elsewhere while you edited it.\n\n"
                                             "Keep Mine saves your version as a new record; Take "
                                             "Theirs leaves it deleted and drops your changes; Cancel "
                                             "goes back to your changes.")
                                              .arg(named(opened)),
                                    QMessageBox::NoButton, dialog);
        box->setTextFormat(Qt::PlainText);
        QPushButton* mine = box->addButton(tr("Keep Mine"), QMessageBox::AcceptRole);
        QPushButton* theirs = box->addButton(tr("Take Theirs"), QMessageBox::DestructiveRole);
        // It throws the typed changes away.
        DangerBox::mark_destructive(theirs);
        QPushButton* back = box->addButton(QMessageBox::Cancel);
        // Nothing is written without a choice: Return, Space and Escape alone go back.
        box->setDefaultButton(back);
        box->setEscapeButton(back);
        QPointer<QMessageBox> alive(box);
        box->exec();
        if (!alive)
            return true;
        const QAbstractButton* chosen = box->clickedButton();
        delete box;
        // A lock answered it: the dialog is being discarded.
        if (!still_unlocked())
            return true;
        if (chosen == theirs)
            return true;
        if (chosen != mine)
            return false;
        if (!now)
            return ErrorDialog::guard(dialog, action, [&] { *saved = vault_->add(data); });
        seen = *now;
    }
}

void VaultActions::delete_item(const VaultItem& shown) {
    const std::optional<VaultItem> record = _current(shown, owner_);
    if (!record)
        return;
    const std::optional<int> answer = run_owned(DangerBox::make(owner_, QMessageBox::Question, tr("Delete Record"),
                                                                tr("Delete %1?").arg(named(*record)), QMessageBox::Yes,
                                                                tr("Delete"), QMessageBox::No, tr("Keep")));
    if (answer != QMessageBox::Yes || !still_unlocked())
        return;
    // The question may have stood open while another program changed the record: the removal
    // looks at it again in the same transaction.
    WriteOutcome outcome = WriteOutcome::Written;
    if (!ErrorDialog::guard(owner_, tr("Deleting the record"), [&] { outcome = vault_->remove(*record); }))
        return;
    if (outcome == WriteOutcome::ChangedElsewhere) {
        _changed_elsewhere(owner_);
        return;
    }
    emit records_changed();
}
