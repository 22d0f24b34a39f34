/*
 * Builds a card with a check box, a key recorder and a hidden line for problems, and reports each
 * finished edit or toggle through one signal. Both inputs lead to _offer(), which sends keys and
 * switch state together, so a listener needs no earlier state. The card stores nothing itself: the
 * widgets hold the values, and the answer comes back through show_problem().
 */
#include "ui/shortcut_settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ShortcutSettings::ShortcutSettings(const QString& keys, bool on, const QString& unavailable, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("⌨️ Typing into Other Windows"));
    title->setObjectName(QStringLiteral("section_title"));
    layout->addWidget(title);

    on_box_ = new QCheckBox(tr("Global auto-type shortcut"));
    on_box_->setChecked(on);
    keys_edit_ = new QKeySequenceEdit(QKeySequence::fromString(keys, QKeySequence::PortableText));
    keys_edit_->setClearButtonEnabled(false);
    keys_edit_->setEnabled(on);
    keys_edit_->setFixedWidth(150);
    // The edit and the field inside it, which takes the focus, both say what the keys are for.
    keys_edit_->setAccessibleName(tr("Global auto-type shortcut"));
    if (auto* field = keys_edit_->findChild<QLineEdit*>())
        field->setAccessibleName(keys_edit_->accessibleName());
    auto* row = new QHBoxLayout;
    row->addWidget(on_box_);
    row->addStretch();
    row->addWidget(keys_edit_);
    layout->addLayout(row);

    auto* explanation =
        new QLabel(tr("Pressed in a sign-in form, it types the credential whose address or service name appears in "
                      "the window's title. Ctrl+Shift+V on a row types into the window you came from."));
    explanation->setObjectName(QStringLiteral("detail_text"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    problem_label_ = new QLabel;
    problem_label_->setObjectName(QStringLiteral("detail_text"));
    problem_label_->setTextFormat(Qt::PlainText);
    problem_label_->setWordWrap(true);
    problem_label_->hide();
    layout->addWidget(problem_label_);

    // Connected only after the initial values are set, so building the card emits no chosen().
    connect(on_box_, &QCheckBox::toggled, this, [this](bool checked) {
        keys_edit_->setEnabled(checked);
        _offer();
    });
    connect(keys_edit_, &QKeySequenceEdit::editingFinished, this, &ShortcutSettings::_offer);

    // Comes last because it must override the setEnabled(on) above; with the box disabled, a click
    // can no longer enable the keys again.
    if (!unavailable.isEmpty()) {
        on_box_->setEnabled(false);
        keys_edit_->setEnabled(false);
        setToolTip(unavailable);
        show_problem(unavailable);
    }
}

void ShortcutSettings::show_problem(const QString& problem) {
    problem_label_->setText(problem);
    // An empty problem hides the label, so it takes no room in the layout.
    problem_label_->setVisible(!problem.isEmpty());
}

void ShortcutSettings::_offer() {
    // One combination: the edit records up to four when keys follow each other quickly.
    const QKeySequence typed = keys_edit_->keySequence();
    // The empty case is split off because typed[0] needs at least one combination. "Ctrl+A,
    // Ctrl+B" becomes "Ctrl+A"; no keys give an empty string in chosen().
    const QKeySequence first = typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
    // Setting the sequence from code does not emit editingFinished, so this does not call _offer()
    // again.
    if (first != typed)
        keys_edit_->setKeySequence(first);
    emit chosen(first.toString(QKeySequence::PortableText), on_box_->isChecked());
}
