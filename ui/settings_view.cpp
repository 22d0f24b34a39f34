#include "ui/settings_view.h"

#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "ui/busy_wait.h"
#include "ui/change_password_dialog.h"
#include "ui/danger_box.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/transfer_flow.h"
#include "ui/wheel_guard.h"
#include "ui/wipe_confirm_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

std::function<void(int)>& exit_handler() {
    static std::function<void(int)> handler;
    return handler;
}

void end_application(int code) {
    if (exit_handler())
        exit_handler()(code);
    else
        QCoreApplication::exit(code);
}

// Stored values can lie outside the range (a row altered by other means, or any 64-bit number):
// they are shown, and stored again on apply, as the nearer bound.
void set_clamped(QSpinBox* box, qint64 value) {
    box->setValue(int(std::clamp<qint64>(value, box->minimum(), box->maximum())));
}

int clamped(const QSpinBox* box, qint64 value) {
    return int(std::clamp<qint64>(value, box->minimum(), box->maximum()));
}

int theme_index(Theme theme) {
    return theme == Theme::Light ? 1 : 0;
}

// The sheet marks a control whose value is not in force; a new property value needs a new polish.
void mark_unapplied(QWidget* control, bool unapplied) {
    if (control->property("unapplied").toBool() == unapplied)
        return;
    control->setProperty("unapplied", unapplied);
    control->style()->unpolish(control);
    control->style()->polish(control);
}

QFrame* new_card(const QString& title, const QString& title_object_name) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    auto* label = new QLabel(title);
    label->setObjectName(title_object_name);
    layout->addWidget(label);
    return card;
}

QLabel* new_detail(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("detail_text"));
    return label;
}

// Caption and explanation on the left, the input at the right.
QHBoxLayout* new_setting_row(const QString& caption, QLabel* explanation, QWidget* input) {
    auto* row = new QHBoxLayout;
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(caption));
    column->addWidget(explanation);
    // The caption and the explanation stand beside the input, not as its label: a screen reader
    // would otherwise announce a bare number.
    input->setAccessibleName(caption);
    input->setAccessibleDescription(explanation->text());
    row->addLayout(column);
    row->addStretch();
    row->addWidget(input);
    return row;
}

} // namespace

SettingsView::SettingsView(std::shared_ptr<Vault> vault, SettingsService& settings_service, QWidget* parent)
    : QWidget(parent), vault_(std::move(vault)), settings_(settings_service) {
    init_ui();
}

std::function<void(int)> SettingsView::set_exit_handler(std::function<void(int)> handler) {
    std::swap(exit_handler(), handler);
    return handler;
}

void SettingsView::init_ui() {
    scroll_ = Fit::scroll_page(this);

    content_widget_ = new QWidget;
    content_layout_ = new QVBoxLayout(content_widget_);
    content_layout_->setContentsMargins(60, 60, 60, 60);
    content_layout_->setSpacing(40);

    auto* header = new QVBoxLayout;
    auto* title = new QLabel(tr("Security Control Center"));
    title->setObjectName(QStringLiteral("heading"));
    header->addWidget(title);
    header->addWidget(new_detail(tr("Manage your vault's security protocols and interface preferences.")));
    content_layout_->addLayout(header);

    QFrame* protection = new_card(tr("🛡️ Vault Protection"), QStringLiteral("section_title"));
    auto* protection_layout = static_cast<QVBoxLayout*>(protection->layout());
    protection_layout->setSpacing(15);

    sb_lock_ = new QSpinBox;
    sb_lock_->setRange(1, 60);
    sb_lock_->setSuffix(tr(" min"));
    Fit::fixed_width(sb_lock_, 100);
    set_clamped(sb_lock_, settings_.auto_lock_minutes());
    QLabel* lock_explanation = new_detail(tr("Locks the vault and wipes memory keys after a set period of idle time."));
    lock_explanation->setWordWrap(true);
    protection_layout->addLayout(new_setting_row(tr("Auto-Lock Inactivity Limit"), lock_explanation, sb_lock_));

    sb_clip_ = new QSpinBox;
    sb_clip_->setRange(int(SettingsService::MIN_CLIPBOARD_CLEAR_SECONDS),
                       int(SettingsService::MAX_CLIPBOARD_CLEAR_SECONDS));
    sb_clip_->setSuffix(tr(" sec"));
    Fit::fixed_width(sb_clip_, 100);
    set_clamped(sb_clip_, settings_.clipboard_clear_seconds());
    protection_layout->addLayout(new_setting_row(
        tr("Clipboard Clearing Delay"),
        new_detail(tr("Removes copied passwords from your clipboard to prevent accidental leakage.")), sb_clip_));
    content_layout_->addWidget(protection);

    QFrame* personalization = new_card(tr("🎨 Personalization"), QStringLiteral("section_title"));
    combo_theme_ = new QComboBox;
    combo_theme_->addItems({tr("Dark (Pro)"), tr("Light (Standard)")});
    // The theme in force since the unlock, so the combo shows what is painted.
    combo_theme_->setCurrentIndex(theme_index(settings_.theme()));
    Fit::fixed_width(combo_theme_, 150);
    combo_theme_->setAccessibleName(tr("Interface Theme"));
    auto* theme_row = new QHBoxLayout;
    auto* theme_label = new QLabel(tr("Interface Theme"));
    // A screen reader names a combo box by its choice and says the label it is labelled by.
    theme_label->setBuddy(combo_theme_);
    theme_row->addWidget(theme_label);
    theme_row->addStretch();
    theme_row->addWidget(combo_theme_);
    static_cast<QVBoxLayout*>(personalization->layout())->addLayout(theme_row);
    content_layout_->addWidget(personalization);

    QFrame* account = new_card(tr("🔑 Account Security"), QStringLiteral("section_title"));
    account->layout()->addWidget(new_detail(tr("Modify your master credentials or update your login protocols.")));
    auto* password_button = new QPushButton(tr("Change Master Password"));
    password_button->setObjectName(QStringLiteral("secondary"));
    password_button->setFixedHeight(45);
    connect(password_button, &QPushButton::clicked, this, &SettingsView::change_master_password);
    account->layout()->addWidget(password_button);
    content_layout_->addWidget(account);

    QFrame* data = new_card(tr("💾 Data Management"), QStringLiteral("section_title_danger"));
    // Absolute, so that the person can find the file whatever folder the program was started in.
    data->layout()->addWidget(new_detail(tr("Database Location: ") + QFileInfo(vault_->path()).absoluteFilePath()));
    auto* transfer_row = new QHBoxLayout;
    const auto add_transfer_button = [&](const QString& text, void (SettingsView::*slot)()) {
        auto* button = new QPushButton(text);
        button->setObjectName(QStringLiteral("secondary"));
        button->setFixedHeight(45);
        connect(button, &QPushButton::clicked, this, slot);
        transfer_row->addWidget(button);
    };
    add_transfer_button(tr("Import…"), &SettingsView::import_data);
    add_transfer_button(tr("Export…"), &SettingsView::export_data);
    add_transfer_button(tr("Back Up…"), &SettingsView::back_up);
    static_cast<QVBoxLayout*>(data->layout())->addLayout(transfer_row);
    auto* reset_button = new QPushButton(tr("Factory Reset (Wipe All Data)"));
    // Its colour is a rule of the application sheet, so it follows a theme change together with
    // the text colour drawn on it.
    reset_button->setObjectName(QStringLiteral("danger_btn"));
    reset_button->setFixedHeight(45);
    connect(reset_button, &QPushButton::clicked, this, &SettingsView::factory_reset);
    data->layout()->addWidget(reset_button);
    content_layout_->addWidget(data);

    content_layout_->addSpacing(10);

    pending_note_ = new QLabel;
    pending_note_->setObjectName(QStringLiteral("pending_note"));
    pending_note_->setWordWrap(true);
    pending_note_->hide();
    content_layout_->addWidget(pending_note_);

    auto* apply_button = new QPushButton(tr("Apply Configuration Changes"));
    apply_button->setObjectName(QStringLiteral("accent_btn"));
    apply_button->setFixedHeight(60);
    connect(apply_button, &QPushButton::clicked, this, &SettingsView::save_settings);
    content_layout_->addWidget(apply_button);

    content_layout_->addStretch();

    scroll_->setWidget(content_widget_);

    // Changed only on purpose: a wheel turn while scrolling the page scrolls it.
    for (QWidget* control : std::initializer_list<QWidget*>{sb_lock_, sb_clip_, combo_theme_})
        WheelGuard::guard(control);
    connect(sb_lock_, &QSpinBox::valueChanged, this, &SettingsView::_show_pending);
    connect(sb_clip_, &QSpinBox::valueChanged, this, &SettingsView::_show_pending);
    connect(combo_theme_, &QComboBox::currentIndexChanged, this, &SettingsView::_show_pending);
}

QStringList SettingsView::unapplied() const {
    QStringList names;
    if (sb_lock_->value() != clamped(sb_lock_, settings_.auto_lock_minutes()))
        names << tr("Auto-Lock Inactivity Limit");
    if (sb_clip_->value() != clamped(sb_clip_, settings_.clipboard_clear_seconds()))
        names << tr("Clipboard Clearing Delay");
    if (combo_theme_->currentIndex() != theme_index(settings_.theme()))
        names << tr("Interface Theme");
    return names;
}

void SettingsView::_show_pending() {
    mark_unapplied(sb_lock_, sb_lock_->value() != clamped(sb_lock_, settings_.auto_lock_minutes()));
    mark_unapplied(sb_clip_, sb_clip_->value() != clamped(sb_clip_, settings_.clipboard_clear_seconds()));
    mark_unapplied(combo_theme_, combo_theme_->currentIndex() != theme_index(settings_.theme()));
    const QStringList names = unapplied();
    pending_note_->setVisible(!names.isEmpty());
    pending_note_->setText(
        tr("⚠ Not applied yet: %1. Apply them, or change them back.").arg(names.join(QStringLiteral(", "))));
}

void SettingsView::_revert() {
    set_clamped(sb_lock_, settings_.auto_lock_minutes());
    set_clamped(sb_clip_, settings_.clipboard_clear_seconds());
    combo_theme_->setCurrentIndex(theme_index(settings_.theme()));
    _show_pending();
}

bool SettingsView::may_leave() {
    const QStringList names = unapplied();
    if (names.isEmpty())
        return true;
    QMessageBox ask(QMessageBox::Question, tr("Unapplied Settings"),
                    tr("You changed %1 without applying it. Apply the change now, or put back what "
                       "is in force?")
                        .arg(names.join(QStringLiteral(", "))),
                    QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.button(QMessageBox::Discard)->setText(tr("Put Back"));
    ask.setDefaultButton(QMessageBox::Apply);
    ask.setEscapeButton(QMessageBox::Cancel);
    const int answer = ask.exec();
    if (answer == QMessageBox::Apply)
        return _apply(false);
    if (answer == QMessageBox::Discard) {
        _revert();
        return true;
    }
    return false;
}

void SettingsView::save_settings() {
    _apply(true);
}

bool SettingsView::_apply(bool confirm) {
    const Theme theme = combo_theme_->currentIndex() == 0 ? Theme::Dark : Theme::Light;
    bool stored = false;
    const bool saved = ErrorDialog::guard(this, tr("Saving the settings"), [&] {
        stored = settings_.save_settings(sb_lock_->value(), sb_clip_->value(), theme);
    });
    if (!saved)
        return false;

    // Delivered synchronously: the new application sheet and lock interval are in force before
    // the confirmation opens.
    emit settings_updated();
    _show_pending();
    if (!stored) {
        // A vault altered by other means may hold no settings row for this user: the values are
        // in force now, but claiming they were saved would be untrue.
        QMessageBox::warning(this, tr("Settings Not Saved"),
                             tr("Your preferences apply until the vault locks, but this vault has no "
                                "settings record to keep them in. The next unlock starts from the "
                                "defaults again."));
        return true;
    }
    if (confirm)
        QMessageBox::information(this, tr("Safe"), tr("Your preferences have been saved successfully."));
    return true;
}

void SettingsView::change_master_password() {
    QPointer<ChangePasswordDialog> dialog = new ChangePasswordDialog(this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // A lock while the dialog was open takes the screen, and the dialog with it.
    if (!dialog)
        return;
    SecretString current(dialog->current_input()->text());
    SecretString fresh(dialog->new_input()->text());
    const bool confirmed = fresh.text() == dialog->confirm_input()->text();
    delete dialog;
    if (!accepted)
        return;
    const QString title = tr("Change Master Password");
    if (fresh.isEmpty()) {
        QMessageBox::warning(this, title, tr("The new master password is empty. Nothing was changed."));
        return;
    }
    if (!confirmed) {
        QMessageBox::warning(this, title, tr("The new passwords do not match. Nothing was changed."));
        return;
    }

    // The key work runs beside the window; the passwords go with it as copies of its own.
    RekeyPlan plan;
    bool wrong_current = false;
    bool locked_out = false;
    bool failed = false;
    const QString action = tr("Changing the master password");
    // A lock during the key work retires this screen, and a quick unlock after it deletes it.
    const QPointer<SettingsView> alive(this);
    const std::shared_ptr<Vault> vault = vault_;
    std::exception_ptr error;
    try {
        plan = BusyWait::run(this, tr("Changing the master password…"),
                             [vault, current = current.copy(), fresh = fresh.copy()] {
                                 return vault->prepare_rekey(current.text(), fresh.text());
                             });
    } catch (const WrongPasswordError& refused) {
        wrong_current = true;
        locked_out = refused.locked_out();
    } catch (...) {
        failed = true;
        error = std::current_exception();
    }
    current.wipe();
    fresh.wipe();
    // Locked while the key work ran: the plan's key is wiped with it, nothing changes, and a
    // failure is no longer this session's to report.
    if (!alive || !vault->is_unlocked())
        return;
    if (failed) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& reason) {
            ErrorDialog::show(this, action, reason);
        }
        return;
    }
    if (locked_out) {
        // The guesses count with the unlock's: at its limit the session ends as well.
        QMessageBox::critical(this, tr("Locked"),
                              tr("Too many failed attempts. The vault locks now; App must be restarted."));
        emit lock_requested();
        return;
    }
    if (wrong_current) {
        QMessageBox::warning(this, title, tr("The current master password is not correct. Nothing was changed."));
        return;
    }

    RekeyResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool changed = ErrorDialog::guard(this, action, [&] { result = vault_->apply_rekey(std::move(plan)); });
    QApplication::restoreOverrideCursor();
    if (!changed)
        return;
    QString text =
        tr("Your vault is now sealed under the new master password; %1 fields were re-sealed.").arg(result.resealed);
    if (result.unreadable > 0)
        text += tr("\n%1 fields could not be decrypted with the old master password and were left as "
                   "they were.")
                    .arg(result.unreadable);
    QMessageBox::information(this, tr("Master Password Changed"), text);
}

void SettingsView::import_data() {
    if (TransferFlow::import_into(this, *vault_))
        emit vault_changed();
}

void SettingsView::export_data() {
    TransferFlow::export_from(this, *vault_);
}

void SettingsView::back_up() {
    TransferFlow::back_up(this, *vault_);
}

void SettingsView::factory_reset() {
    // Return, Space and Escape alone give the safe answer: wiping takes a deliberate choice.
    const std::unique_ptr<QMessageBox> warning(
        DangerBox::make(this, QMessageBox::Critical, tr("WARNING: DANGEROUS ACTION"),
                        tr("This will PERMANENTLY delete all your stored passwords and your account.\n"
                           "Are you absolutely sure you want to proceed?"),
                        QMessageBox::Yes, tr("Continue…"), QMessageBox::No, tr("Keep My Vault")));
    if (warning->exec() != QMessageBox::Yes)
        return;
    const std::unique_ptr<WipeConfirmDialog> final_warning = std::make_unique<WipeConfirmDialog>(this);
    if (final_warning->exec() != QDialog::Accepted)
        return;

    if (!_remove_vault_files())
        return;
    // Before the box: nothing may open the vault file again, which would create it anew.
    emit vault_removed();

    QMessageBox::information(this, tr("Wiped"), tr("System reset complete. The application will now close."));
    end_application(0);
}

bool SettingsView::_remove_vault_files() {
    const QString title = tr("Factory Reset Failed");
    const VaultFilesRemoval removal = DatabaseService::remove_vault_files(vault_->path());
    if (removal.complete())
        return true;
    if (!removal.vault_removed)
        ErrorDialog::critical(this, title,
                              tr("Your data was NOT wiped: \"%1\" could not be removed (%2).\n"
                                 "The vault is unchanged.")
                                  .arg(removal.failed_path, removal.reason));
    else
        // A leftover journal holds old pages of the vault, and a new vault created at the same
        // path would take it for its own.
        ErrorDialog::critical(this, title,
                              tr("Your data was NOT wiped completely: the vault file was removed, but "
                                 "\"%1\" could not be removed (%2).\nIt may still hold old vault data.")
                                  .arg(removal.failed_path, removal.reason));
    return false;
}
