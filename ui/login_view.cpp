#include "ui/login_view.h"

#include "core/auth_service.h"
#include "core/quality/estimator_service.h"
#include "core/quality/strength_model.h"
#include "core/storage/database_service.h"
#include "platform/assets.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/password_field.h"
#include "ui/secret_field.h"
#include "ui/strength_meter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>

LoginView::LoginView(AuthService& auth_service, QWidget* parent) : QWidget(parent), auth_(auth_service) {
    init_ui();
}

LoginView::~LoginView() {
    // Its result, posted to this object, goes with it unseen; the vault it may hold is wiped.
    if (worker_.joinable())
        worker_.join();
}

bool LoginView::busy() const {
    return busy_;
}

void LoginView::init_ui() {
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(450);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(25);

    auto* logo = new QLabel(card);
    if (const QPixmap pixmap = Fit::image(Assets::LOGO, 80); !pixmap.isNull())
        logo->setPixmap(pixmap);
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(QStringLiteral("Corvane Pro"));
    logo->setStyleSheet(QStringLiteral("margin-bottom: 5px;"));
    layout->addWidget(logo);

    title_label_ = new QLabel(card);
    title_label_->setObjectName(QStringLiteral("heading"));
    title_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label_);

    subtitle_ = new QLabel(card);
    subtitle_->setObjectName(QStringLiteral("detail_text"));
    subtitle_->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle_);

    // A file that cannot be read is reported; the screen then asks for the existing master
    // password, and the action reads the file again before it creates anything.
    bool first_start = false;
    ErrorDialog::guard(this, tr("Reading the vault"), [&] { first_start = !auth_.has_owner(); });

    title_label_->setText(first_start ? tr("Initialize Vault") : QStringLiteral("Corvane Pro"));
    subtitle_->setText(first_start ? tr("Create a strong master password to start.")
                                   : tr("The most secure vault for your digital life."));

    // Each with an eye to check what was typed and a word when Caps Lock is on.
    auto* pass_field = new PasswordField(first_start ? tr("New Master Password") : tr("Enter Master Password"), card);
    pass_input_ = pass_field->input();
    // The hint vanishes with the first character typed; the name stays.
    pass_input_->setAccessibleName(pass_input_->placeholderText());
    pass_input_->setFixedHeight(45);
    connect(pass_input_, &QLineEdit::returnPressed, this, &LoginView::handle_action);
    layout->addWidget(pass_field);

    if (first_start) {
        auto* confirm_field = new PasswordField(tr("Confirm Master Password"), card);
        confirm_input_ = confirm_field->input();
        confirm_input_->setAccessibleName(confirm_input_->placeholderText());
        confirm_input_->setFixedHeight(45);
        connect(confirm_input_, &QLineEdit::returnPressed, this, &LoginView::handle_action);
        layout->addWidget(confirm_field);

        // The master password guards every other one: show how it would fare against someone
        // guessing at a copy of the file, while it is being chosen.
        strength_meter_ = new StrengthMeter(EstimatorService::Attack::VaultFile, card);
        connect(pass_input_, &QLineEdit::textChanged, strength_meter_, &StrengthMeter::set_password);
        layout->addWidget(strength_meter_);
    }

    btn_action_ = new QPushButton(first_start ? tr("Create Secure Vault") : tr("Unlock Vault"), card);
    btn_action_->setFixedHeight(55);
    connect(btn_action_, &QPushButton::clicked, this, &LoginView::handle_action);
    layout->addWidget(btn_action_);
    // Reached by wrong passwords in the change of master password, which then locked the vault.
    if (auth_.locked_out())
        btn_action_->setEnabled(false);

    outer->addWidget(card);
    if (auth_.locked_out())
        show_notice(tr("Too many failed attempts. App must be restarted."));
}

bool LoginView::_accept_weak_master_password(const QString& password) {
    if (!StrengthModel::guessable(EstimatorService::estimate(password, EstimatorService::Attack::VaultFile)))
        return true;
    // Advice, never a block: the person may have reasons, and No leaves everything as typed.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Weak Master Password"),
        tr("This master password could be guessed quickly. Anyone who copies vault.db can try guesses "
           "offline. Use it anyway?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void LoginView::show_notice(const QString& text) {
    // Made only when needed, below the subtitle: it says why this screen is shown when a lock
    // dropped something the person was doing.
    if (!notice_) {
        notice_ = new QLabel(subtitle_->parentWidget());
        notice_->setObjectName(QStringLiteral("detail_text"));
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setWordWrap(true);
        auto* layout = static_cast<QVBoxLayout*>(subtitle_->parentWidget()->layout());
        layout->insertWidget(layout->indexOf(subtitle_) + 1, notice_);
    }
    notice_->setText(text);
}

void LoginView::handle_action() {
    // A second Return while the password is being checked changes nothing.
    if (busy_)
        return;
    SecretString password(pass_input_->text());
    if (password.isEmpty())
        return;

    bool has_owner = false;
    if (!ErrorDialog::guard(this, tr("Reading the vault"), [&] { has_owner = auth_.has_owner(); }))
        return;

    if (!has_owner) {
        if (!confirm_input_) {
            // The owner record vanished while this screen was open; creating a vault from a single
            // unconfirmed entry could lock the person out with a typo.
            QMessageBox::warning(this, tr("Error"), tr("No vault was found. Restart Corvane Pro to create a new one."));
            return;
        }
        if (password.text() != confirm_input_->text()) {
            QMessageBox::warning(this, tr("Error"), tr("Passwords do not match"));
            return;
        }
        if (!_accept_weak_master_password(password.text()))
            return;
    }

    creating_ = !has_owner;
    _set_busy(true);
    // A new vault is written while its password is verified: created and unlocked at once. The
    // thread gets a copy of the password of its own, wiped when it ends.
    worker_ = std::jthread([this, auth = &auth_, creating = creating_, password = password.copy()] {
        Attempt attempt;
        try {
            attempt.vault = creating ? auth->create_vault(password.text()) : auth->unlock(password.text());
        } catch (...) {
            attempt.error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, attempt = std::move(attempt)]() mutable { _finish_attempt(std::move(attempt)); },
            Qt::QueuedConnection);
    });
}

void LoginView::_set_busy(bool busy) {
    busy_ = busy;
    pass_input_->setReadOnly(busy);
    if (confirm_input_)
        confirm_input_->setReadOnly(busy);
    btn_action_->setEnabled(!busy);
    const QString idle = confirm_input_ ? tr("Create Secure Vault") : tr("Unlock Vault");
    btn_action_->setText(!busy ? idle : creating_ ? tr("Creating…") : tr("Unlocking…"));
}

void LoginView::_finish_attempt(Attempt attempt) {
    worker_.join();
    _set_busy(false);

    if (attempt.error) {
        try {
            std::rethrow_exception(attempt.error);
        } catch (const VaultCreationError& error) {
            // Nothing was created and no vault was unlocked.
            ErrorDialog::show(this, tr("Creating the vault"), error);
        } catch (const std::exception& error) {
            // A failure late in an unlock (recording the login) dropped the unlocked vault with it.
            ErrorDialog::show(this, tr("Unlocking the vault"), error);
        }
        return;
    }

    if (attempt.vault) {
        SecretField::wipe(pass_input_);
        if (confirm_input_)
            SecretField::wipe(confirm_input_);
        emit authenticated(std::move(attempt.vault));
        return;
    }

    if (auth_.locked_out()) {
        QMessageBox::critical(this, tr("Locked"), tr("Too many failed attempts. App must be restarted."));
        btn_action_->setEnabled(false);
    } else {
        QMessageBox::warning(
            this, tr("Error"),
            tr("Invalid Master Password. %1 attempts remaining.").arg(auth_.max_attempts() - auth_.failed_attempts()));
    }
    SecretField::wipe(pass_input_);
}
