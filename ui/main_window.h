#pragma once

#include <QMainWindow>
#include <QSize>

class AuthService;
class DatabaseService;
class QFrame;
class QPushButton;
class QStackedWidget;

// The page shown while the vault is unlocked: a sidebar with branding and navigation, and a
// stack with one slot per screen (0 vault, 1 generator, 2 settings). It starts with empty
// placeholder pages; the controller puts the real screens in their place.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The size the window is laid out for; the top-level window opens at it.
    static constexpr QSize OPENING_SIZE{1100, 750};

    MainWindow(AuthService& auth_service, DatabaseService& db_service, QWidget* parent = nullptr);

    AuthService& auth_service() const { return auth_service_; }
    DatabaseService& db_service() const { return db_service_; }
    QFrame* sidebar() const { return sidebar_; }
    QFrame* branding() const { return branding_; }
    QPushButton* btn_vault() const { return btn_vault_; }
    QPushButton* btn_generator() const { return btn_generator_; }
    QPushButton* btn_settings() const { return btn_settings_; }
    QPushButton* btn_logout() const { return btn_logout_; }
    QStackedWidget* content_stack() const { return content_stack_; }
    QWidget* vault_view() const { return vault_view_; }
    QWidget* generator_view() const { return generator_view_; }
    QWidget* settings_view() const { return settings_view_; }

public slots:
    void switch_view(int index);

private:
    QPushButton* _create_nav_btn(const QString& text, const QString& icon);

    AuthService& auth_service_;
    DatabaseService& db_service_;
    QFrame* sidebar_ = nullptr;
    QFrame* branding_ = nullptr;
    QPushButton* btn_vault_ = nullptr;
    QPushButton* btn_generator_ = nullptr;
    QPushButton* btn_settings_ = nullptr;
    QPushButton* btn_logout_ = nullptr;
    QStackedWidget* content_stack_ = nullptr;
    QWidget* vault_view_ = nullptr;
    QWidget* generator_view_ = nullptr;
    QWidget* settings_view_ = nullptr;
};
