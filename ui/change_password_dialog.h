#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the current master password, the new one and the new one again. It only collects
// them; the settings screen checks and applies them.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;

    QLineEdit* current_input() const { return current_; }
    QLineEdit* new_input() const { return new_; }
    QLineEdit* confirm_input() const { return confirm_; }

private:
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
};
