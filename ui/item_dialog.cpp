#include "ui/item_dialog.h"

#include "core/estimator.h"
#include "ui/error_dialog.h"
#include "ui/secret_field.h"
#include "ui/strength_meter.h"
#include "ui/styles.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// A line edit that holds any length: the toolkit's default limit of 32767 characters would cut
// long notes when a record is edited and saved.
QLineEdit* unlimited_line_edit(const QString& text) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setText(text);
    return edit;
}

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

} // namespace

ItemDialog::ItemDialog(QWidget* parent, const QString& title, const QString& user, const QString& pwd,
                       const QString& note)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Credential Details"));
    setFixedWidth(400);
    // Always the dark start-up sheet, whatever theme the application shows.
    setStyleSheet(StyleRes::GLOBAL_STYLE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    layout->addWidget(named_label(QStringLiteral("Manage Record"), QStringLiteral("heading")));

    t_in_ = unlimited_line_edit(title);
    u_in_ = unlimited_line_edit(user);
    p_in_ = unlimited_line_edit(pwd);
    p_in_->setEchoMode(QLineEdit::Password);
    n_in_ = unlimited_line_edit(note);

    show_btn_ = new QPushButton(QStringLiteral("👁️"));
    show_btn_->setObjectName(QStringLiteral("secondary"));
    show_btn_->setFixedWidth(40);
    show_btn_->setCheckable(true);
    connect(show_btn_, &QPushButton::clicked, this,
            [this](bool checked) { p_in_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password); });

    generate_btn_ = new QPushButton(QStringLiteral("🎲"));
    generate_btn_->setObjectName(QStringLiteral("secondary"));
    generate_btn_->setToolTip(QStringLiteral("Generate a new password"));
    generate_btn_->setFixedWidth(40);
    connect(generate_btn_, &QPushButton::clicked, this, &ItemDialog::generate_password);

    auto* password_row = new QHBoxLayout;
    password_row->addWidget(p_in_);
    password_row->addWidget(show_btn_);
    password_row->addWidget(generate_btn_);

    // A credential's password is at risk when the service's own password store leaks, where
    // guesses are cheap: the estimate assumes a fast hash.
    strength_meter_ = new StrengthMeter(EstimatorService::Attack::LeakedHash);
    strength_meter_->set_password(pwd);
    connect(p_in_, &QLineEdit::textChanged, strength_meter_, &StrengthMeter::set_password);
    auto* password_column = new QVBoxLayout;
    password_column->setSpacing(8);
    password_column->addLayout(password_row);
    password_column->addWidget(strength_meter_);

    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(QStringLiteral("Service"), t_in_);
    form->addRow(QStringLiteral("Account"), u_in_);
    form->addRow(QStringLiteral("Password"), password_column);
    form->addRow(QStringLiteral("Notes"), n_in_);
    layout->addLayout(form);

    layout->addWidget(named_label(QStringLiteral("Data is hashed and encrypted locally using your master key."),
                                  QStringLiteral("detail_text")));

    auto* save = new QPushButton(QStringLiteral("Save Record"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("secondary"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

ItemDialog::~ItemDialog() {
    SecretField::wipe(p_in_);
    SecretField::wipe(n_in_);
}

void ItemDialog::generate_password() {
    QString password;
    if (!ErrorDialog::guard(this, QStringLiteral("Generating a password"),
                            [&] { password = generator_choices_.make_password(); }))
        return;
    // The old text may be a decrypted password: overwritten, not just dropped.
    SecretField::wipe(p_in_);
    p_in_->setText(password);
    password.fill(QChar(0));
    // Shown, so the person sees what will be saved and can copy it for the service's own form.
    show_btn_->setChecked(true);
    p_in_->setEchoMode(QLineEdit::Normal);
}

CredentialData ItemDialog::get_data() const {
    return {t_in_->text(), u_in_->text(), p_in_->text(), n_in_->text()};
}
