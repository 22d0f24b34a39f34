#include "ui/login_view.h"

#include "core/auth.h"
#include "core/quality/estimator.h"
#include "core/storage/database.h"
#include "platform/assets.h"
#include "ui/error_dialog.h"
#include "ui/secret_field.h"
#include "ui/strength_meter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <exception>
#include <optional>

LoginView::LoginView(AuthService& auth_service, DatabaseService& db_service, QWidget* parent)
    : QWidget(parent), auth_(auth_service), db_(db_service) {
    init_ui();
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
    const QPixmap pixmap(Assets::path(Assets::LOGO));
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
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
    ErrorDialog::guard(this, QStringLiteral("Reading the vault"), [&] { first_start = !db_.get_user().has_value(); });

    title_label_->setText(first_start ? QStringLiteral("Initialize Vault") : QStringLiteral("Corvane Pro"));
    subtitle_->setText(first_start ? QStringLiteral("Create a strong master password to start.")
                                   : QStringLiteral("The most secure vault for your digital life."));

    pass_input_ = new QLineEdit(card);
    pass_input_->setPlaceholderText(first_start ? QStringLiteral("New Master Password")
                                                : QStringLiteral("Enter Master Password"));
    pass_input_->setEchoMode(QLineEdit::Password);
    pass_input_->setFixedHeight(45);
    connect(pass_input_, &QLineEdit::returnPressed, this, &LoginView::handle_action);
    layout->addWidget(pass_input_);

    if (first_start) {
        confirm_input_ = new QLineEdit(card);
        confirm_input_->setPlaceholderText(QStringLiteral("Confirm Master Password"));
        confirm_input_->setEchoMode(QLineEdit::Password);
        confirm_input_->setFixedHeight(45);
        connect(confirm_input_, &QLineEdit::returnPressed, this, &LoginView::handle_action);
        layout->addWidget(confirm_input_);

        // The master password guards every other one: show how it would fare against someone
        // guessing at a copy of the file, while it is being chosen.
        strength_meter_ = new StrengthMeter(EstimatorService::Attack::VaultFile, card);
        connect(pass_input_, &QLineEdit::textChanged, strength_meter_, &StrengthMeter::set_password);
        layout->addWidget(strength_meter_);
    }

    btn_action_ =
        new QPushButton(first_start ? QStringLiteral("Create Secure Vault") : QStringLiteral("Unlock Vault"), card);
    btn_action_->setFixedHeight(55);
    connect(btn_action_, &QPushButton::clicked, this, &LoginView::handle_action);
    layout->addWidget(btn_action_);

    outer->addWidget(card);
}

bool LoginView::_accept_weak_master_password(const QString& password) {
    if (EstimatorService::estimate(password, EstimatorService::Attack::VaultFile).score >= WEAK_BELOW_SCORE)
        return true;
    // Advice, never a block: the person may have reasons, and No leaves everything as typed.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("Weak Master Password"),
        QStringLiteral("This master password could be guessed quickly. Anyone who copies vault.db can try guesses "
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
    QString password = pass_input_->text();
    if (password.isEmpty())
        return;
    const auto wipe_password = qScopeGuard([&] { password.fill(QChar(0)); });

    std::optional<UserRecord> user;
    if (!ErrorDialog::guard(this, QStringLiteral("Reading the vault"), [&] { user = db_.get_user(); }))
        return;

    if (!user) {
        if (!confirm_input_) {
            // The owner record vanished while this screen was open; creating a vault from a single
            // unconfirmed entry could lock the person out with a typo.
            QMessageBox::warning(this, QStringLiteral("Error"),
                                 QStringLiteral("No vault was found. Restart Corvane Pro to create a new one."));
            return;
        }
        if (password != confirm_input_->text()) {
            QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("Passwords do not match"));
            return;
        }
        if (!_accept_weak_master_password(password))
            return;
    }

    bool unlocked = false;
    try {
        // A new vault is written while its password is verified: created and unlocked at once.
        unlocked = user ? auth_.login(password) : auth_.create_vault(password);
    } catch (const VaultCreationError& error) {
        // Nothing was created and no key was set.
        ErrorDialog::show(this, QStringLiteral("Creating the vault"), error);
        return;
    } catch (const std::exception& error) {
        // A failure late in an unlock (recording the login) can leave the key set; the screen is
        // still up, so the vault must be locked again before anything else runs.
        auth_.logout();
        ErrorDialog::show(this, QStringLiteral("Unlocking the vault"), error);
        return;
    }

    if (unlocked) {
        SecretField::wipe(pass_input_);
        if (confirm_input_)
            SecretField::wipe(confirm_input_);
        emit authenticated();
        return;
    }

    if (auth_.failed_attempts() >= auth_.max_attempts()) {
        QMessageBox::critical(this, QStringLiteral("Locked"),
                              QStringLiteral("Too many failed attempts. App must be restarted."));
        btn_action_->setEnabled(false);
    } else {
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("Invalid Master Password. %1 attempts remaining.")
                                 .arg(auth_.max_attempts() - auth_.failed_attempts()));
    }
    SecretField::wipe(pass_input_);
}
