#include "ui/password_question.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

std::optional<QString> PasswordQuestion::ask(QWidget* parent, const QString& title, const QString& text) {
    QInputDialog question(parent);
    question.setWindowTitle(title);
    question.setLabelText(text);
    question.setTextEchoMode(QLineEdit::Password);
    question.setInputMode(QInputDialog::TextInput);
    // The dialog builds its label with the text: it wraps from here on.
    for (QLabel* label : question.findChildren<QLabel*>())
        label->setWordWrap(true);
    question.setFixedWidth(WIDTH);
    if (question.exec() != QDialog::Accepted)
        return std::nullopt;
    return question.textValue();
}
