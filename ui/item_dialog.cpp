#include "ui/item_dialog.h"

#include "core/quality/estimator.h"
#include "core/search/shown_text.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/secret_field.h"
#include "ui/strength_meter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The dialog's width, or what its content needs when more.
constexpr int FIXED_WIDTH = 400;

// The dialog relays out a field's whole text at every keystroke, a few milliseconds per ten
// thousand characters; longer texts are shown in part and kept whole.
constexpr qsizetype EDITABLE_CHARACTERS = 100000;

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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    layout->addWidget(named_label(QStringLiteral("Manage Record"), QStringLiteral("heading")));

    t_in_ = _field(title, TITLE);
    u_in_ = _field(user, USERNAME);
    p_in_ = _field(pwd, PASSWORD);
    p_in_->setEchoMode(QLineEdit::Password);
    n_in_ = _field(note, NOTES);

    show_btn_ = new QPushButton(QStringLiteral("👁️"));
    show_btn_->setObjectName(QStringLiteral("secondary"));
    // Without the button padding the eye fits into its 40 pixels; it stands as tall as the field.
    show_btn_->setProperty("compact", true);
    show_btn_->setFixedWidth(40);
    show_btn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    show_btn_->setCheckable(true);
    connect(show_btn_, &QPushButton::clicked, this,
            [this](bool checked) { p_in_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password); });
    // The eye says what a press will do, whoever turned it: the person or a generated password.
    const auto name_eye = [this](bool shown) {
        show_btn_->setAccessibleName(shown ? tr("Hide password") : tr("Show password"));
        show_btn_->setToolTip(show_btn_->accessibleName());
    };
    name_eye(false);
    connect(show_btn_, &QPushButton::toggled, this, name_eye);

    generate_btn_ = new QPushButton(QStringLiteral("🎲"));
    generate_btn_->setObjectName(QStringLiteral("secondary"));
    generate_btn_->setToolTip(QStringLiteral("Generate a new password"));
    generate_btn_->setAccessibleName(generate_btn_->toolTip());
    // Like the eye: no button padding, as tall as the field.
    generate_btn_->setProperty("compact", true);
    generate_btn_->setFixedWidth(40);
    generate_btn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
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
    // Its label stands beside the column of field and meter, so it names no widget by itself.
    p_in_->setAccessibleName(tr("Password"));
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
    // Return in any field saves. Left to itself the dialog would make the first button that
    // takes focus its default, the reveal toggle, so Return would show the password instead.
    show_btn_->setAutoDefault(false);
    generate_btn_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Hidden until a history handler is set: only a stored credential has earlier versions.
    history_btn_ = new QPushButton(QStringLiteral("History"));
    history_btn_->setObjectName(QStringLiteral("secondary"));
    history_btn_->setAutoDefault(false);
    history_btn_->hide();
    auto* buttons = new QHBoxLayout;
    button_row_ = buttons;
    buttons->addWidget(save);
    buttons->addWidget(history_btn_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    Fit::fixed_width(this, FIXED_WIDTH);
}

ItemDialog::~ItemDialog() {
    _wipe_fields();
}

QLineEdit* ItemDialog::_field(const QString& text, Field field) {
    QLineEdit* edit = unlimited_line_edit(ShownText::elided(text, EDITABLE_CHARACTERS));
    if (text.size() > EDITABLE_CHARACTERS) {
        // Not editable here, so that saving the record stores the whole text exactly as it was.
        kept_whole_[field].emplace(text);
        edit->setReadOnly(true);
        edit->setToolTip(
            QStringLiteral("%L1 characters, too long to edit here. Saving keeps the whole text.").arg(text.size()));
    }
    return edit;
}

void ItemDialog::generate_password() {
    SecretString password;
    if (!ErrorDialog::guard(this, QStringLiteral("Generating a password"),
                            [&] { password = SecretString(generator_choices_.make_password()); }))
        return;
    // The old text may be a decrypted password: overwritten, not just dropped.
    SecretField::wipe(p_in_);
    p_in_->setText(password.text());
    // A change like a typed one: closing without saving asks before the new password is lost.
    p_in_->setModified(true);
    // Shown, so the person sees what will be saved and can copy it for the service's own form.
    show_btn_->setChecked(true);
    p_in_->setEchoMode(QLineEdit::Normal);
}

PlainCredential ItemDialog::get_data() const {
    const auto value = [this](const QLineEdit* edit, Field field) {
        return kept_whole_[field] ? kept_whole_[field]->text() : edit->text();
    };
    return {value(t_in_, TITLE), value(u_in_, USERNAME), SecretString(value(p_in_, PASSWORD)),
            SecretString(value(n_in_, NOTES))};
}

bool ItemDialog::has_changes() const {
    return t_in_->isModified() || u_in_->isModified() || p_in_->isModified() || n_in_->isModified();
}

void ItemDialog::set_save_handler(std::function<bool(const PlainCredential&)> handler) {
    save_handler_ = std::move(handler);
}

void ItemDialog::set_history_handler(std::function<void()> open_history) {
    connect(history_btn_, &QPushButton::clicked, this, std::move(open_history));
    history_btn_->show();
    // A third button in the row: the width is fixed again, so that every button keeps its text.
    // Polished first: the sheet's paddings decide what each text needs.
    ensurePolished();
    int row = 0;
    for (int i = 0; i < button_row_->count(); ++i)
        if (QWidget* button = button_row_->itemAt(i)->widget()) {
            button->ensurePolished();
            row += button->sizeHint().width();
        }
    const QMargins margins = layout()->contentsMargins();
    row += (button_row_->count() - 1) * std::max(0, button_row_->spacing()) + margins.left() + margins.right();
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    Fit::fixed_width(this, std::max(width(), row));
}

void ItemDialog::discard() {
    _wipe_fields();
    QDialog::reject();
}

void ItemDialog::accept() {
    if (save_handler_) {
        const bool may_close = save_handler_(get_data());
        // A save that failed keeps the dialog and everything typed, so the person can retry.
        if (!may_close)
            return;
    }
    QDialog::accept();
}

void ItemDialog::reject() {
    if (has_changes()) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Discard Changes"),
                        QStringLiteral("Discard the changes you made to this record?"),
                        QMessageBox::Discard | QMessageBox::Cancel, this);
        // Return or Space alone keeps what was typed.
        ask.setDefaultButton(QMessageBox::Cancel);
        ask.setEscapeButton(QMessageBox::Cancel);
        // Still open when the answer comes: a lock discards the dialog while the box is up.
        if (ask.exec() != QMessageBox::Discard || !isVisible())
            return;
    }
    QDialog::reject();
}

void ItemDialog::_wipe_fields() {
    SecretField::wipe(p_in_);
    SecretField::wipe(n_in_);
    for (std::optional<SecretString>& whole : kept_whole_)
        whole.reset();
}
