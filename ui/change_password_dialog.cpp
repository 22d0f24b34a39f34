/*
 * Builds a modal-style form with three password inputs and a strength meter, and ends in accept or
 * reject without comparing or checking what was typed. Edits to the new password flow straight to
 * the meter. A caller reads the inputs while the dialog still exists, because destruction wipes
 * them.
 */
#include "ui/change_password_dialog.h"

#include "core/quality/estimator_service.h"
#include "ui/fit.h"
#include "ui/password_field.h"
#include "ui/secret_field.h"
#include "ui/strength_meter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Change Master Password"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    heading_ = new QLabel(tr("Change Master Password"));
    heading_->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading_);
    auto* detail = new QLabel(tr("Every stored password and note is sealed again under the new master "
                                 "password. There is no way back to the old one."));
    detail->setObjectName(QStringLiteral("detail_text"));
    detail->setWordWrap(true);
    layout->addWidget(detail);

    auto* current = new PasswordField;
    auto* fresh = new PasswordField;
    auto* confirm = new PasswordField;
    // The form gets the whole PasswordField, while the line edit inside it is kept for reading,
    // signals and wiping.
    current_ = current->input();
    new_ = fresh->input();
    confirm_ = confirm->input();
    // The same estimate as at the first start: the new master password guards the file.
    strength_meter_ = new StrengthMeter(EstimatorService::Attack::VaultFile);
    connect(new_, &QLineEdit::textChanged, strength_meter_, &StrengthMeter::set_password);
    auto* form = new QFormLayout;
    current_->setAccessibleName(tr("Current password"));
    new_->setAccessibleName(tr("New password"));
    confirm_->setAccessibleName(tr("Confirm new password"));
    form->addRow(tr("Current password"), current);
    form->addRow(tr("New password"), fresh);
    // The empty label keeps the meter in the field column, right under the password it rates.
    form->addRow(QString(), strength_meter_);
    form->addRow(tr("Confirm new password"), confirm);
    // The rows were made without a parent; joining the dialog's layout makes them its children, so
    // it deletes them.
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* change = buttons->addButton(tr("Change Password"), QDialogButtonBox::AcceptRole);
    change->setObjectName(QStringLiteral("accent_btn"));
    change->setDefault(true);
    // Accepts even empty or differing entries.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // As wide as the heading needs in the sheet's font, and no narrower than the form wants.
    Fit::fixed_width(this, 480);
}

ChangePasswordDialog::~ChangePasswordDialog() {
    // Child widgets are deleted later, in the base destructor, so these pointers still hold here.
    SecretField::wipe(current_);
    SecretField::wipe(new_);
    SecretField::wipe(confirm_);
}
