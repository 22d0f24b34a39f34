#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class SettingsService;
class Vault;

// The settings screen: auto-lock and clipboard delays, the theme, the change of master password,
// where the vault file lies, importing, exporting and backing up, and the factory reset that
// deletes the vault file and ends the application.
//
// The controls show what is in force until the person changes them; a changed value that is not
// applied yet is marked, with a line above the apply button that names it, and leaving the
// screen asks whether to apply it. A wheel turn reaches a control only once it has the focus.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(std::shared_ptr<Vault> vault, SettingsService& settings_service, QWidget* parent = nullptr);

    // How the application ends after a factory reset; by default QCoreApplication::exit(code), so
    // the event loop returns code. An empty handler restores the default. Returns the previous one.
    static std::function<void(int)> set_exit_handler(std::function<void(int)> handler);

    QScrollArea* scroll() const { return scroll_; }
    QWidget* content_widget() const { return content_widget_; }
    QVBoxLayout* content_layout() const { return content_layout_; }
    QSpinBox* sb_lock() const { return sb_lock_; }
    QSpinBox* sb_clip() const { return sb_clip_; }
    QComboBox* combo_theme() const { return combo_theme_; }
    // Names the settings that were changed here and not applied; hidden when there are none.
    QLabel* pending_note() const { return pending_note_; }

    // The captions of the settings changed here and not applied, in screen order.
    QStringList unapplied() const;
    // Asked before another screen replaces this one: with unapplied changes, whether to apply or
    // drop them; false when the person chose to stay.
    bool may_leave();

signals:
    void settings_updated();
    // Credentials were imported: the vault screen's table is out of date.
    void vault_changed();
    // The vault file is gone; the program ends once the person has read the last box.
    void vault_removed();
    // Too many wrong master passwords were typed here: the session must end.
    void lock_requested();

public slots:
    void save_settings();
    void change_master_password();
    void import_data();
    void export_data();
    void back_up();
    void factory_reset();

private:
    void init_ui();
    // Saves the controls' values; with confirm, says so in a box.
    bool _apply(bool confirm);
    // Puts the controls back to the values in force.
    void _revert();
    // Marks the controls whose value differs from the one in force.
    void _show_pending();
    // Removes the vault file and its rollback journal; on failure tells the user and returns false.
    bool _remove_vault_files();

    std::shared_ptr<Vault> vault_;
    SettingsService& settings_;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_widget_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QSpinBox* sb_lock_ = nullptr;
    QSpinBox* sb_clip_ = nullptr;
    QComboBox* combo_theme_ = nullptr;
    QLabel* pending_note_ = nullptr;
};
