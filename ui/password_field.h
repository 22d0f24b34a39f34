#pragma once

#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// A field for a master password: masked, with an eye beside it that shows and hides what was
// typed, and a warning under it while Caps Lock is on and the field has the focus. The eye takes
// no focus, so Tab goes from field to field as before. The owner wipes the text.
class PasswordField : public QWidget {
    Q_OBJECT

public:
    explicit PasswordField(const QString& placeholder = {}, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QPushButton* reveal() const { return reveal_; }
    QLabel* caps_warning() const { return caps_warning_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _update_caps_warning();

    QLineEdit* input_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QLabel* caps_warning_ = nullptr;
};
