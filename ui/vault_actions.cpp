#include "ui/vault_actions.h"

#include "core/auth.h"
#include "core/clipboard.h"
#include "core/encryption.h"
#include "core/generator.h"
#include "core/settings.h"
#include "ui/error_dialog.h"
#include "ui/item_dialog.h"
#include "ui/styles.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Strength scores below this count as weak in the audit.
constexpr int STRONG_SCORE = 4;

// Overwrites a decrypted secret held only here. A copy that shares the buffer (the clipboard's,
// a line edit's) makes the fill detach, so the owner of that copy keeps its text.
void wipe(QString& secret) {
    secret.fill(QChar(u'\0'));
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

// The credential data when the dialog was accepted; nullopt when it was rejected or went away.
std::optional<CredentialData> run_item_dialog(ItemDialog* dialog) {
    QPointer<ItemDialog> alive(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive)
        return std::nullopt;
    std::optional<CredentialData> data;
    if (accepted)
        data = dialog->get_data();
    delete dialog;
    return data;
}

void wipe(CredentialData& data) {
    wipe(data.password);
    wipe(data.notes);
}

} // namespace

VaultActions::VaultActions(AuthService& auth_service, DatabaseService& db_service, SettingsService* settings_service,
                           QWidget* owner)
    : QObject(owner), auth_(auth_service), db_(db_service), settings_(settings_service), owner_(owner) {}

bool VaultActions::still_unlocked(std::optional<qint64> user_id) const {
    return user_id && auth_.is_authenticated() && auth_.current_user_id() == user_id;
}

void VaultActions::tell_locked(const QString& consequence) {
    run_owned(new QMessageBox(QMessageBox::Warning, QStringLiteral("Vault Locked"),
                              QStringLiteral("The vault locked while this window was open, so %1.").arg(consequence),
                              QMessageBox::Ok, owner_));
}

void VaultActions::copy_password(const std::optional<QString>& pass_enc) {
    std::optional<QString> password = EncryptionService::decrypt(pass_enc, auth_.get_session_key());
    const qint64 delay = settings_ ? settings_->clipboard_clear_seconds() : ClipboardService::DEFAULT_CLEAR_SECONDS;
    if (!password || password->isEmpty())
        return;
    const bool copied = ErrorDialog::guard(owner_, QStringLiteral("Copying the password"),
                                           [&] { ClipboardService::copy(*password, delay); });
    wipe(*password);
    if (!copied)
        return;

    auto* box = new QMessageBox(owner_);
    box->setWindowTitle(QStringLiteral("Secure Copy"));
    box->setText(QStringLiteral("Password copied. It will auto-clear in %1s.").arg(delay));
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    // Also loads that theme's palette, which rows and audit reports built later pick up.
    box->setStyleSheet(StyleRes::get_style(settings_ ? settings_->theme() : QStringLiteral("dark")));
    run_owned(box);
}

AuditCounts VaultActions::audit_counts() {
    AuditCounts counts;
    const std::optional<qint64> user_id = auth_.current_user_id();
    if (!user_id)
        return counts;
    const std::vector<VaultItem> items = db_.get_vault_items(*user_id);

    std::vector<QString> passwords;
    passwords.reserve(items.size());
    for (const VaultItem& item : items) {
        std::optional<QString> password = EncryptionService::decrypt(item.password_encrypted, auth_.get_session_key());
        if (!password || password->isEmpty())
            continue;
        if (GeneratorService::check_strength(*password).score < STRONG_SCORE)
            ++counts.weak;
        passwords.push_back(std::move(*password));
    }

    // Equal texts end up side by side; each run longer than one is one reused password.
    std::sort(passwords.begin(), passwords.end());
    for (std::size_t i = 0; i < passwords.size();) {
        std::size_t end = i + 1;
        while (end < passwords.size() && passwords[end] == passwords[i])
            ++end;
        if (end - i > 1)
            ++counts.reused;
        i = end;
    }
    for (QString& password : passwords)
        wipe(password);
    return counts;
}

void VaultActions::run_audit() {
    AuditCounts counts;
    if (!ErrorDialog::guard(owner_, QStringLiteral("The security audit"), [&] { counts = audit_counts(); }))
        return;

    auto* dialog = new QDialog(owner_);
    dialog->setWindowTitle(QStringLiteral("Security Health Check"));
    dialog->setFixedWidth(450);
    dialog->setStyleSheet(StyleRes::GLOBAL_STYLE);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(35, 35, 35, 35);
    layout->setSpacing(25);
    layout->addWidget(named_label(QStringLiteral("Vault Health Report"), QStringLiteral("heading")));

    const auto result_line = [](const QString& text, const QString& colour) {
        auto* label = new QLabel(text);
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 16px;").arg(colour));
        return label;
    };
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(25, 25, 25, 25);
    card_layout->setSpacing(15);
    card_layout->addWidget(result_line(QStringLiteral("⚠️ Weak Passwords Found:  %1").arg(counts.weak),
                                       counts.weak > 0 ? StyleRes::DANGER : StyleRes::SUCCESS));
    card_layout->addWidget(result_line(QStringLiteral("🔄 Reused Passwords Found: %1").arg(counts.reused),
                                       counts.reused > 0 ? StyleRes::WARNING : StyleRes::SUCCESS));
    layout->addWidget(card);

    QLabel* advice = named_label(QStringLiteral("We recommend using the integrated Password Generator to replace any "
                                                "flagged credentials and reach 'Excellent' status."),
                                 QStringLiteral("detail_text"));
    advice->setWordWrap(true);
    layout->addWidget(advice);

    auto* close = new QPushButton(QStringLiteral("Got it"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close);
    run_owned(dialog);
}

void VaultActions::show_add_dialog() {
    const std::optional<qint64> user_id = auth_.current_user_id();
    if (!still_unlocked(user_id))
        return;
    auto* dialog = new ItemDialog(owner_);
    dialog->set_generator_choices(generator_choices_);
    std::optional<CredentialData> data = run_item_dialog(dialog);
    if (!data)
        return;
    if (!still_unlocked(user_id)) {
        wipe(*data);
        tell_locked(QStringLiteral("the record was not saved"));
        return;
    }
    const bool stored = ErrorDialog::guard(owner_, QStringLiteral("Saving the record"), [&] {
        const SecureBytes* key = auth_.get_session_key();
        db_.add_vault_item(*user_id, data->title, data->username, EncryptionService::encrypt(data->password, key),
                           EncryptionService::encrypt(data->notes, key));
    });
    wipe(*data);
    if (stored)
        emit records_changed();
}

void VaultActions::show_edit_dialog(const VaultItem& item) {
    // Copied before the dialog runs: the row button holding item may be dropped meanwhile.
    const qint64 id = item.id;
    const std::optional<qint64> user_id = auth_.current_user_id();
    if (!still_unlocked(user_id))
        return;
    const SecureBytes* key = auth_.get_session_key();
    auto* dialog = new ItemDialog(owner_, item.title, item.username.value_or(QString()),
                                  EncryptionService::decrypt(item.password_encrypted, key).value_or(QString()),
                                  EncryptionService::decrypt(item.notes_encrypted, key).value_or(QString()));
    dialog->set_generator_choices(generator_choices_);
    std::optional<CredentialData> data = run_item_dialog(dialog);
    if (!data)
        return;
    if (!still_unlocked(user_id)) {
        wipe(*data);
        tell_locked(QStringLiteral("the change was not saved"));
        return;
    }
    const bool stored = ErrorDialog::guard(owner_, QStringLiteral("Saving the record"), [&] {
        const SecureBytes* session_key = auth_.get_session_key();
        db_.update_vault_item(id, data->title, data->username, EncryptionService::encrypt(data->password, session_key),
                              EncryptionService::encrypt(data->notes, session_key));
    });
    wipe(*data);
    if (stored)
        emit records_changed();
}

void VaultActions::delete_item(qint64 i) {
    const std::optional<qint64> user_id = auth_.current_user_id();
    const std::optional<int> answer =
        run_owned(new QMessageBox(QMessageBox::Question, QStringLiteral("Delete Record"),
                                  QStringLiteral("Are you sure you want to permanently delete this record?"),
                                  QMessageBox::Yes | QMessageBox::No, owner_));
    if (answer != QMessageBox::Yes)
        return;
    if (!still_unlocked(user_id)) {
        tell_locked(QStringLiteral("the record was not deleted"));
        return;
    }
    if (ErrorDialog::guard(owner_, QStringLiteral("Deleting the record"), [&] { db_.delete_vault_item(i); }))
        emit records_changed();
}
