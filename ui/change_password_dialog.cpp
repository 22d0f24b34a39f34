#include "ui/change_password_dialog.h"

#include "ui/secret_field.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* password_field() {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Master Password"));
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    auto* heading = new QLabel(QStringLiteral("Change Master Password"));
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* detail = new QLabel(QStringLiteral("Every stored password and note is sealed again under the new master "
                                             "password. There is no way back to the old one."));
    detail->setObjectName(QStringLiteral("detail_text"));
    detail->setWordWrap(true);
    layout->addWidget(detail);

    current_ = password_field();
    new_ = password_field();
    confirm_ = password_field();
    auto* form = new QFormLayout;
    current_->setAccessibleName(tr("Current password"));
    new_->setAccessibleName(tr("New password"));
    confirm_->setAccessibleName(tr("Confirm new password"));
    form->addRow(QStringLiteral("Current password"), current_);
    form->addRow(QStringLiteral("New password"), new_);
    form->addRow(QStringLiteral("Confirm new password"), confirm_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* change = buttons->addButton(QStringLiteral("Change Password"), QDialogButtonBox::AcceptRole);
    change->setObjectName(QStringLiteral("accent_btn"));
    change->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ChangePasswordDialog::~ChangePasswordDialog() {
    SecretField::wipe(current_);
    SecretField::wipe(new_);
    SecretField::wipe(confirm_);
}
