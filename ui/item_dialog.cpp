#include "ui/item_dialog.h"

#include "ui/secret_field.h"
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

    auto* password_row = new QHBoxLayout;
    password_row->addWidget(p_in_);
    password_row->addWidget(show_btn_);

    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(QStringLiteral("Service"), t_in_);
    form->addRow(QStringLiteral("Account"), u_in_);
    form->addRow(QStringLiteral("Password"), password_row);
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

CredentialData ItemDialog::get_data() const {
    return {t_in_->text(), u_in_->text(), p_in_->text(), n_in_->text()};
}
