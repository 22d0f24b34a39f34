#include "ui/secret_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

void SecretField::wipe(QLineEdit* field) {
    QString text = field->text();
    field->clear();
    // Once the field has let go, this is the only owner of the buffer (unless someone else holds
    // a copy), so fill() overwrites it in place instead of detaching.
    wipe(text);
}

void SecretField::wipe(QPlainTextEdit* field) {
    QString text = field->toPlainText();
    field->clear();
    wipe(text);
}

void SecretField::wipe(QString& text) {
    text.fill(QChar(0));
}
