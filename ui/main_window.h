#pragma once

#include <QMainWindow>
#include <QSize>

class GeneratorView;
class QFrame;
class QPushButton;
class QStackedWidget;
class SettingsView;
class VaultView;

// The page shown while the vault is unlocked: a sidebar with branding and navigation, and a
// stack with one slot per screen (0 vault, 1 generator, 2 settings), which it owns.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The size the window is laid out for; the top-level window opens at it.
    static constexpr QSize OPENING_SIZE{1100, 750};

    // Takes the three screens of one unlock.
    MainWindow(VaultView* vault_view, GeneratorView* generator_view, SettingsView* settings_view,
               QWidget* parent = nullptr);

    QFrame* sidebar() const { return sidebar_; }
    QFrame* branding() const { return branding_; }
    QPushButton* btn_vault() const { return btn_vault_; }
    QPushButton* btn_generator() const { return btn_generator_; }
    QPushButton* btn_settings() const { return btn_settings_; }
    QPushButton* btn_logout() const { return btn_logout_; }
    QStackedWidget* content_stack() const { return content_stack_; }
    VaultView* vault_view() const { return vault_view_; }
    GeneratorView* generator_view() const { return generator_view_; }
    SettingsView* settings_view() const { return settings_view_; }

public slots:
    // Shows that screen; leaving the settings screen with changes not applied asks first.
    void switch_view(int index);

private:
    // Puts the focus on the first control of the screen shown.
    void _focus_screen();
    QPushButton* _create_nav_btn(const QString& text, const QString& icon, const QString& object_name);

    QFrame* sidebar_ = nullptr;
    QFrame* branding_ = nullptr;
    QPushButton* btn_vault_ = nullptr;
    QPushButton* btn_generator_ = nullptr;
    QPushButton* btn_settings_ = nullptr;
    QPushButton* btn_logout_ = nullptr;
    QStackedWidget* content_stack_ = nullptr;
    VaultView* vault_view_ = nullptr;
    GeneratorView* generator_view_ = nullptr;
    SettingsView* settings_view_ = nullptr;
};
