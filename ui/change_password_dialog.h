#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class StrengthMeter;

// Asks for the current master password, the new one and the new one again, each field with an
// eye and a Caps Lock warning, and shows how the new one would fare against a guesser with a
// copy of the vault file. It only collects them; the settings screen checks and applies them.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;

    QLabel* heading() const { return heading_; }
    QLineEdit* current_input() const { return current_; }
    QLineEdit* new_input() const { return new_; }
    QLineEdit* confirm_input() const { return confirm_; }
    StrengthMeter* strength_meter() const { return strength_meter_; }

private:
    QLabel* heading_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    StrengthMeter* strength_meter_ = nullptr;
};
