#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class AuthService;
class InactivityTimer;
class DesktopLockWatcher;
class FolderWatcher;
class DatabaseService;
class LoginView;
class MainWindow;
class MessageBoxVoice;
class QApplication;
class QEvent;
class QStackedWidget;
class QTimer;
class QWidget;
class GeneratorView;
class GlobalAutoType;
class SettingsService;
class SettingsView;
class Vault;
class VaultView;

// The application controller: owns the application object, the database and authentication
// services, the lock timer and the only top-level window, and switches that window between the
// unlock screen (locked) and a main window (unlocked).
class CorvaneApp : public QObject {
    Q_OBJECT

public:
    // Uses the application object of the process if there is one already, otherwise creates it
    // with create_application. vault_path: the vault file, by default vault.db in the working
    // folder.
    CorvaneApp(int& argc, char** argv, const QString& vault_path = QStringLiteral("vault.db"));
    ~CorvaneApp() override;

    // The application object of the run. It catches any exception that an event handler lets
    // through, shows it and keeps the event loop running.
    static std::unique_ptr<QApplication> create_application(int& argc, char** argv);

    int run();

    // Which vault a run opens: vault.db in the working folder, or the one the command line
    // names (--vault PATH, or --here for the working folder's), the person's usual vault
    // (VaultLocation::default_vault) when it names none, as the installed program does.
    enum class VaultChoice { WorkingFolder, CommandLine };

    // The whole program: builds the start-up sheet and the controller and runs the event loop.
    // Returns the loop's exit code, 0 at once when a window of this vault runs already (it is
    // brought to the front instead) or after --help or --version, 1 when the vault file cannot be
    // opened at start-up (the person has been told why by then), 2 for a command line that does
    // not fit.
    static int run_program(int& argc, char** argv, VaultChoice choice = VaultChoice::WorkingFolder);

    QApplication* app() const { return app_; }
    DatabaseService& db() const { return *db_; }
    AuthService& auth() const { return *auth_; }
    // The unlocked vault; null while locked.
    Vault* vault() const { return vault_.get(); }
    bool is_unlocked() const;
    SettingsService* settings_service() const { return settings_service_.get(); }
    QTimer* lock_timer() const;
    QStackedWidget* main_stack() const { return main_stack_.get(); }
    LoginView* login_view() const;
    MainWindow* main_window() const;
    VaultView* vault_view() const;
    GeneratorView* generator_view() const;
    SettingsView* settings_view() const;
    GlobalAutoType& auto_type() const { return *auto_type_; }

public slots:
    void show_login();
    void logout();
    void show_main(std::shared_ptr<Vault> vault);
    void refresh_appearance();
    // Virtual so that a test can count how often input restarts the timer.
    virtual void reset_timer();
    void auto_lock();
    // Another start on the same vault asked for this window.
    void bring_to_front();
    // The desktop locked its screen or the machine is going to sleep.
    void desktop_lock();
    // The factory reset removed the vault file; the program is about to end.
    void vault_removed();
    // Merges the conflict copies a sync tool left beside the vault and says so in one line: at
    // unlock and whenever the vault's folder changes.
    void merge_conflict_copies();

private:
    void _retire_settings();
    // Locks the vault and wipes what the session left: the key, the clipboard, the screens' rows.
    void _end_session();
    void _clear_screens();
    void _dispose_hidden_pages();
    void _hand_back_memory();
    void _say(const QString& line);
    // When a sync tool replaced the vault file with a copy under another master password: asks
    // for it and goes on under it (what it says goes into said), or locks when the person
    // declines. False when the session ended or the file cannot be read: nothing more to merge.
    bool _follow_replaced_file(QStringList& said);
    // The settings card of the global shortcut, for the settings screen of this unlock.
    void _add_shortcut_settings();

    // Declared in order of need: everything below is destroyed before what it uses.
    std::unique_ptr<QApplication> owned_app_;
    QApplication* app_ = nullptr;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
    // Shared with the session's screens, which may outlive its lock inside a dialog.
    std::shared_ptr<Vault> vault_;
    std::unique_ptr<SettingsService> settings_service_;
    std::unique_ptr<InactivityTimer> inactivity_;
    std::unique_ptr<MessageBoxVoice> message_box_voice_;
    std::unique_ptr<QStackedWidget> main_stack_;
    std::unique_ptr<DesktopLockWatcher> lock_watcher_;
    // The global shortcut, and which window was active before this program's, from the start.
    std::unique_ptr<GlobalAutoType> auto_type_;

    QPointer<LoginView> login_view_;
    QPointer<MainWindow> main_window_;
    QPointer<VaultView> vault_view_;
    QPointer<GeneratorView> generator_view_;
    QPointer<SettingsView> settings_view_;
    // Main windows taken out of the stack by a lock; deleted at the next unlock, when none of
    // their dialogs can still be open.
    QList<QPointer<MainWindow>> retired_windows_;
    // The session's watch on the vault's folder; the copies whose password the person declined
    // to give, not asked for again in this session; a sweep running (its dialogs run the loop).
    std::unique_ptr<FolderWatcher> folder_watcher_;
    QSet<QString> declined_copies_;
    bool merging_ = false;
};
