/*
 * Asks for a typed word before a wipe and reports the answer as the dialog's result: accepted from
 * the wipe button, rejected from cancel. The dialog itself deletes nothing. Each change of the
 * field decides anew which button is enabled and which one Return presses.
 */
#include "ui/wipe_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WipeConfirmDialog::WipeConfirmDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("FINAL WARNING"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);

    auto* text = new QLabel(tr("Type %1 to confirm destruction.").arg(WORD));
    text->setObjectName(QStringLiteral("section_title_danger"));
    layout->addWidget(text);
    auto* detail = new QLabel(tr("Every stored password, the notes, the settings and the master "
                                 "password are deleted with the vault file. Nothing can bring them "
                                 "back."));
    detail->setObjectName(QStringLiteral("detail_text"));
    detail->setWordWrap(true);
    layout->addWidget(detail);

    field_ = new QLineEdit;
    field_->setPlaceholderText(WORD);
    connect(field_, &QLineEdit::textChanged, this, &WipeConfirmDialog::_follow_field);
    layout->addWidget(field_);

    wipe_ = new QPushButton(tr("Wipe Everything"));
    wipe_->setObjectName(QStringLiteral("danger_btn"));
    cancel_ = new QPushButton(tr("Cancel"));
    connect(wipe_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(wipe_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    setMinimumWidth(460);
    // The field is still empty and has sent no signal, so this first call disables the wipe button
    // and makes cancel the default.
    _follow_field();
}

// The comparison heeds case and spaces: "delete" or "DELETE " keeps the button disabled, and
// removing a letter disables it again.
void WipeConfirmDialog::_follow_field() {
    // Exactly the word: a deliberate act, which a stray key cannot stand in for.
    const bool typed = field_->text() == WORD;
    wipe_->setEnabled(typed);
    wipe_->setDefault(typed);
    cancel_->setDefault(!typed);
    // Buttons in a dialog are auto-default from the start, and focus alone would then make one the
    // default in place of the choice above.
    wipe_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
}
