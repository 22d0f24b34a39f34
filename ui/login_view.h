#pragma once

#include <QWidget>

#include <exception>
#include <memory>
#include <thread>

class AuthService;
class Vault;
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
    explicit LoginView(AuthService& auth_service, QWidget* parent = nullptr);
    // Waits for an unlock still under way: its thread uses the services.
    ~LoginView() override;

    AuthService& auth() const { return auth_; }
    QLabel* title_label() const { return title_label_; }
    QLabel* subtitle() const { return subtitle_; }
    QLineEdit* pass_input() const { return pass_input_; }
    // Null on an unlock screen: only the first start asks for a confirmation.
    QLineEdit* confirm_input() const { return confirm_input_; }
    QPushButton* btn_action() const { return btn_action_; }
    // The estimate under the two fields; null on an unlock screen.
    StrengthMeter* strength_meter() const { return strength_meter_; }

    // Null until show_notice gives it a text.
    QLabel* notice() const { return notice_; }

    void show_notice(const QString& text);

    // Whether the master password is being checked on the thread beside the window.
    bool busy() const;

public slots:
    void handle_action();

signals:
    void authenticated(std::shared_ptr<Vault> vault);

private:
    void init_ui();
    // True when the password is strong enough or the person chose to keep it.
    bool _accept_weak_master_password(const QString& password);
    // What the thread beside the window made of the password, back on the window's thread.
    struct Attempt {
        std::shared_ptr<Vault> vault;
        std::exception_ptr error;
    };
    void _finish_attempt(Attempt attempt);
    void _set_busy(bool busy);

    AuthService& auth_;
    // Checks the master password beside the window, so that it keeps painting.
    std::jthread worker_;
    bool busy_ = false;
    bool creating_ = false;
    QLabel* title_label_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* notice_ = nullptr;
    QLineEdit* pass_input_ = nullptr;
    QLineEdit* confirm_input_ = nullptr;
    QPushButton* btn_action_ = nullptr;
    StrengthMeter* strength_meter_ = nullptr;
};
