#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The last question before the factory reset: the person types DELETE into its field, and only
// then can the destructive button be pressed. Until then Return, like Escape, changes nothing.
class WipeConfirmDialog : public QDialog {
    Q_OBJECT

public:
    static inline const QString WORD = QStringLiteral("DELETE");

    explicit WipeConfirmDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* wipe_button() const { return wipe_; }
    QPushButton* cancel_button() const { return cancel_; }

private:
    void _follow_field();

    QLineEdit* field_ = nullptr;
    QPushButton* wipe_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
