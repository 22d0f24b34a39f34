#pragma once

#include <QMessageBox>
#include <QString>

class QAbstractButton;
class QWidget;

// A question whose one answer destroys something: that button says what it does and wears the
// danger colour, the other keeps everything and is what Return, Space and Escape alone give.
class DangerBox {
public:
    DangerBox() = delete;

    // A box with the standard buttons go (shown as go_text, destructive) and stop (shown as
    // stop_text); exec() answers with the standard button pressed. The text is shown exactly as it
    // is, never as markup: it may carry names stored in the vault. Owned by parent.
    static QMessageBox* make(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButton go, const QString& go_text, QMessageBox::StandardButton stop,
                             const QString& stop_text);
    // Gives a button of a box the destructive look.
    static void mark_destructive(QAbstractButton* button);
};
