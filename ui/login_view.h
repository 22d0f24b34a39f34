#pragma once

#include <QWidget>

class AuthService;
class DatabaseService;
class QLabel;
class QLineEdit;
class QPushButton;
class StrengthMeter;

// The unlock screen. With no owner record it creates the vault (password asked twice) and then
// unlocks it; otherwise it unlocks the existing vault. Which of the two it shows is fixed when
// it is built; what its action does is decided afresh from the database on every attempt.
class LoginView : public QWidget {
    Q_OBJECT

public:
    LoginView(AuthService& auth_service, DatabaseService& db_service, QWidget* parent = nullptr);

    AuthService& auth() const { return auth_; }
    DatabaseService& db() const { return db_; }
    QLabel* title_label() const { return title_label_; }
    QLabel* subtitle() const { return subtitle_; }
    QLineEdit* pass_input() const { return pass_input_; }
    // Null on an unlock screen: only the first start asks for a confirmation.
    QLineEdit* confirm_input() const { return confirm_input_; }
    QPushButton* btn_action() const { return btn_action_; }
    // The estimate under the two fields; null on an unlock screen.
    StrengthMeter* strength_meter() const { return strength_meter_; }

    // A new master password whose estimate scores below this asks before the vault is created.
    static constexpr int WEAK_BELOW_SCORE = 3;

    // Null until show_notice gives it a text.
    QLabel* notice() const { return notice_; }

    void show_notice(const QString& text);

public slots:
    void handle_action();

signals:
    void authenticated();

private:
    void init_ui();
    // True when the password is strong enough or the person chose to keep it.
    bool _accept_weak_master_password(const QString& password);

    AuthService& auth_;
    DatabaseService& db_;
    QLabel* title_label_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* notice_ = nullptr;
    QLineEdit* pass_input_ = nullptr;
    QLineEdit* confirm_input_ = nullptr;
    QPushButton* btn_action_ = nullptr;
    StrengthMeter* strength_meter_ = nullptr;
};
