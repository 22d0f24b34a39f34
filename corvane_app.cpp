#include "corvane_app.h"

#include "core/auth_service.h"
#include "core/signin/auto_type_preferences.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/storage/vault_location.h"
#include "core/vault.h"
#include "platform/assets.h"
#include "platform/clipboard_service.h"
#include "platform/desktop_lock_watcher.h"
#include "platform/folder_watcher.h"
#include "platform/single_session.h"
#include "ui/busy_wait.h"
#include "ui/error_dialog.h"
#include "ui/generator_view.h"
#include "ui/global_auto_type.h"
#include "ui/inactivity_timer.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/message_box_voice.h"
#include "ui/password_question.h"
#include "ui/session_windows.h"
#include "ui/settings_view.h"
#include "ui/shortcut_settings.h"
#include "ui/sign_in_actions.h"
#include "ui/style_res.h"
#include "ui/translations.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The last line of defence: a handler that lets an exception through would otherwise end the
// program with the vault's state unknown. The person sees what failed and the loop runs on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ErrorDialog::show(activeWindow(), CorvaneApp::tr("The last action"), error);
        } catch (...) {
            ErrorDialog::show(activeWindow(), CorvaneApp::tr("The last action"), std::runtime_error("unknown error"));
        }
        return false;
    }
};

Theme stored_theme_or_dark(DatabaseService& db) {
    try {
        return SettingsService::stored_theme(db);
    } catch (const std::exception&) {
        // Only the look is at stake here; the unlock reads the same file and says what is wrong.
        return Theme::Dark;
    }
}

} // namespace

CorvaneApp::CorvaneApp(int& argc, char** argv, const QString& vault_path) : QObject(nullptr) {
    if (!QApplication::instance())
        owned_app_ = create_application(argc, argv);
    app_ = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app_)
        throw std::logic_error("the process already runs a non-widget application object");

    QApplication::setApplicationName(QStringLiteral("Corvane Pro"));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.CorvanePro"));
    QApplication::setWindowIcon(QIcon(Assets::LOGO));
    // Applied before the database is opened so that every window, error boxes included, is styled.
    StyleRes::apply(*app_, Theme::Dark);
    message_box_voice_ = std::make_unique<MessageBoxVoice>();
    app_->installEventFilter(message_box_voice_.get());

    try {
        db_ = std::make_unique<DatabaseService>(vault_path);
    } catch (const std::exception& error) {
        ErrorDialog::show(nullptr, tr("Opening the vault file \"%1\"").arg(QFileInfo(vault_path).absoluteFilePath()),
                          error);
        throw;
    }
    auth_ = std::make_unique<AuthService>(*db_);
    // The settings row is plain text, so the unlock screen already wears the theme that Settings
    // will show once unlocked.
    StyleRes::apply(*app_, stored_theme_or_dark(*db_));

    inactivity_ = std::make_unique<InactivityTimer>();
    connect(inactivity_.get(), &InactivityTimer::expired, this, &CorvaneApp::auto_lock);
    connect(inactivity_.get(), &InactivityTimer::activity, this, &CorvaneApp::reset_timer);

    main_stack_ = std::make_unique<QStackedWidget>();
    // The only window: a screen reader names it as the window manager does.
    main_stack_->setAccessibleName(QStringLiteral("Corvane Pro"));

    lock_watcher_ = std::make_unique<DesktopLockWatcher>();
    connect(lock_watcher_.get(), &DesktopLockWatcher::lock_requested, this, &CorvaneApp::desktop_lock);

    auto_type_ = std::make_unique<GlobalAutoType>();
    connect(auto_type_.get(), &GlobalAutoType::unlock_requested, this, &CorvaneApp::bring_to_front);
    // Keys another program holds are said on the settings screen; the program starts all the same.
    const AutoTypePreferences preferences;
    auto_type_->apply(preferences.shortcut(), preferences.shortcut_on());

    show_login();
    main_stack_->setMinimumSize(1000, 700);
    // A page's own size has no effect inside the stack, so the window itself opens at the size
    // the main window is laid out for. It is sized only here: a later unlock never undoes a size
    // the person chose.
    // On a small screen, or a large one at a high scale, no larger than the room the desktop
    // leaves it, as far as the least size that every screen is laid out for allows.
    const QScreen* screen = main_stack_->screen();
    const QSize room = screen ? screen->availableSize() : MainWindow::OPENING_SIZE;
    main_stack_->resize(MainWindow::OPENING_SIZE.boundedTo(room).expandedTo(main_stack_->minimumSize()));
    main_stack_->show();
}

CorvaneApp::~CorvaneApp() {
    // Screens refer to the services: the windows go first, while everything they use still exists.
    inactivity_->stop();
    main_stack_.reset();
    if (vault_)
        vault_->lock();
    // The window closed or the vault was wiped: a password of ours must not outlive the run.
    ClipboardService::clear_if_ours();
}

std::unique_ptr<QApplication> CorvaneApp::create_application(int& argc, char** argv) {
    return std::make_unique<GuardedApplication>(argc, argv);
}

int CorvaneApp::run() {
    return QApplication::exec();
}

namespace {

// What the command line of the installed program asks for: the vault, or help or the version
// printed (nullopt, with the exit status in status).
std::optional<QString> vault_of_command_line(int& status) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvane Pro, a password vault for one person's desktop."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption vault(QStringLiteral("vault"),
                                   QStringLiteral("Open the vault file at PATH (made on the first start) instead of "
                                                  "your usual vault, %1.")
                                       .arg(VaultLocation::default_vault()),
                                   QStringLiteral("PATH"));
    const QCommandLineOption here(QStringLiteral("here"),
                                  QStringLiteral("Open vault.db in the folder the program is started in."));
    parser.addOption(vault);
    parser.addOption(here);
    const auto refuse = [&](const QString& why) {
        std::cerr << "corvane: " << why.toStdString() << "\nTry \"corvane --help\".\n";
        status = 2;
        return std::nullopt;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().front()));
    if (parser.isSet(vault) && parser.isSet(here))
        return refuse(QStringLiteral("--vault and --here do not go together"));
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
        std::cout << (parser.isSet(QStringLiteral("help"))
                          ? parser.helpText().replace(QCoreApplication::arguments().front(), QStringLiteral("corvane"))
                          : QStringLiteral("corvane %1\n").arg(QCoreApplication::applicationVersion()))
                         .toStdString();
        status = 0;
        return std::nullopt;
    }
    if (parser.isSet(here))
        return DatabaseService::DEFAULT_PATH;
    return parser.isSet(vault) ? parser.value(vault) : VaultLocation::default_vault();
}

} // namespace

int CorvaneApp::run_program(int& argc, char** argv, VaultChoice choice) {
    // Made first, since the installed images and the session's socket are found through it.
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance())
        app = create_application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));

    QString vault_path = DatabaseService::DEFAULT_PATH;
    if (choice == VaultChoice::CommandLine) {
        int status = 0;
        const std::optional<QString> chosen = vault_of_command_line(status);
        if (!chosen)
            return status;
        vault_path = *chosen;
    }
    // After the command line, whose help and refusals stay English for the scripts that read them.
    Translations translations;
    translations.install(*qApp, Translations::wanted_languages(QProcessEnvironment::systemEnvironment()));
    // The usual vault's folder is made on the first start, readable by its owner alone.
    if (!VaultLocation::prepare_folder(vault_path)) {
        QApplication::setApplicationName(QStringLiteral("Corvane Pro"));
        StyleRes::apply(*qApp, Theme::Dark);
        ErrorDialog::show(nullptr, tr("Opening the vault file \"%1\"").arg(vault_path),
                          std::runtime_error("its folder does not exist and cannot be made"));
        return 1;
    }

    SingleSession session(vault_path);
    switch (session.start()) {
    case SingleSession::Outcome::HandedOver:
        return 0;
    case SingleSession::Outcome::NoAnswer:
        QApplication::setApplicationName(QStringLiteral("Corvane Pro"));
        StyleRes::apply(*qApp, Theme::Dark);
        ErrorDialog::show(nullptr, tr("Opening the vault file \"%1\"").arg(session.vault_path()),
                          std::runtime_error("another Corvane Pro window has it open and does not answer; "
                                             "close that window and start again"));
        return 1;
    case SingleSession::Outcome::Unavailable:
        // Better a second window on the same file, which SQLite keeps consistent, than none.
        qWarning("Corvane Pro: no runtime folder for the one-window-per-vault rule");
        break;
    case SingleSession::Outcome::Claimed:
        break;
    }

    std::unique_ptr<CorvaneApp> controller;
    try {
        controller = std::make_unique<CorvaneApp>(argc, argv, vault_path);
    } catch (const std::exception&) {
        return 1;
    }
    connect(&session, &SingleSession::activation_requested, controller.get(), &CorvaneApp::bring_to_front);
    return controller->run();
}

void CorvaneApp::bring_to_front() {
    main_stack_->setWindowState(main_stack_->windowState() & ~Qt::WindowMinimized);
    main_stack_->show();
    main_stack_->raise();
    main_stack_->activateWindow();
}

bool CorvaneApp::is_unlocked() const {
    return vault_ && vault_->is_unlocked();
}

QTimer* CorvaneApp::lock_timer() const {
    return inactivity_->timer();
}

LoginView* CorvaneApp::login_view() const {
    return login_view_;
}
MainWindow* CorvaneApp::main_window() const {
    return main_window_;
}
VaultView* CorvaneApp::vault_view() const {
    return vault_view_;
}
GeneratorView* CorvaneApp::generator_view() const {
    return generator_view_;
}
SettingsView* CorvaneApp::settings_view() const {
    return settings_view_;
}

void CorvaneApp::show_login() {
    login_view_ = new LoginView(*auth_);
    connect(login_view_, &LoginView::authenticated, this, &CorvaneApp::show_main);
    main_stack_->addWidget(login_view_);
    main_stack_->setCurrentWidget(login_view_);
    // The person should be able to type at once, also when the lock came while a dialog was
    // open: the field then gets the focus as soon as the window is active again.
    login_view_->pass_input()->setFocus();
}

void CorvaneApp::logout() {
    // Before the key goes: a credential dialog tells whether it held changes, then is wiped.
    // Every window closes as cancelled, so the code that waits on it acts on nothing.
    const bool lost_changes = SessionWindows::close_all(main_stack_.get());
    _end_session();
    if (main_window_ && main_stack_->indexOf(main_window_) >= 0) {
        // Not deleted here: a lock can fire inside a dialog of one of its screens, and that
        // dialog must be able to finish its own event loop.
        main_stack_->removeWidget(main_window_);
        retired_windows_.append(main_window_);
    }
    show_login();
    if (lost_changes)
        login_view_->show_notice(tr("The vault locked while a record was being edited; that change was not saved."));
    main_stack_->activateWindow();
}

void CorvaneApp::desktop_lock() {
    if (is_unlocked()) {
        logout();
    } else if (login_view_ && login_view_->busy()) {
        // The password being checked would unlock the vault behind the locked desktop: that
        // screen's answer goes unheard, and a fresh unlock screen takes its place.
        LoginView* checking = login_view_;
        disconnect(checking, &LoginView::authenticated, this, &CorvaneApp::show_main);
        show_login();
        main_stack_->removeWidget(checking);
        checking->deleteLater();
    }
}

void CorvaneApp::vault_removed() {
    // Locked for good, with no unlock screen: one would read the file and so create it again.
    // The timer and a desktop lock find the vault locked and do nothing until the program ends.
    _end_session();
}

void CorvaneApp::_end_session() {
    inactivity_->stop();
    folder_watcher_.reset();
    auto_type_->set_view(nullptr);
    // The screens keep the vault object until they go, but its key and everything decrypted
    // under it are wiped now.
    if (vault_)
        vault_->lock();
    vault_.reset();
    ClipboardService::clear_if_ours();
    _clear_screens();
}

void CorvaneApp::_clear_screens() {
    // The screens of a session that ended are never shown again; what they hold goes now, not
    // when the next unlock replaces them.
    if (vault_view_)
        vault_view_->clear_session();
    if (generator_view_)
        generator_view_->clear_session();
}

void CorvaneApp::show_main(std::shared_ptr<Vault> vault) {
    // The last session's timer must not fire inside a box that building the screens may show.
    inactivity_->stop();
    // The session's from here on, so that a desktop lock inside such a box locks it.
    vault_ = vault;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<MainWindow> window;
    try {
        settings = std::make_unique<SettingsService>(*db_, vault->user_id());
        // Before any screen is built: the row may have changed since the unlock screen read it.
        StyleRes::apply(*app_, settings->theme());
        // Each screen is owned here until the window takes it, so a failure takes them all.
        auto vault_screen = std::make_unique<VaultView>(vault, settings.get());
        auto generator_screen = std::make_unique<GeneratorView>();
        auto settings_screen = std::make_unique<SettingsView>(vault, *settings);
        window = std::make_unique<MainWindow>(vault_screen.get(), generator_screen.get(), settings_screen.get());
        vault_screen.release();
        generator_screen.release();
        settings_screen.release();
    } catch (const std::exception& error) {
        // Never a half-built window: lock again and offer a fresh unlock screen.
        vault->lock();
        vault_.reset();
        show_login();
        _dispose_hidden_pages();
        ErrorDialog::show(main_stack_.get(), tr("Unlocking the vault"), error);
        return;
    }
    // A desktop lock can come inside an error box shown while the screens were built; that lock
    // has already put a new unlock screen in place, and this window is never shown.
    if (!vault->is_unlocked())
        return;

    _retire_settings();
    settings_service_ = std::move(settings);
    main_window_ = window.release();
    vault_view_ = main_window_->vault_view();
    generator_view_ = main_window_->generator_view();
    settings_view_ = main_window_->settings_view();

    // The credential dialog's generate button makes what the generator screen was last set to.
    connect(generator_view_, &GeneratorView::choices_changed, &vault_view_->actions(),
            &VaultActions::set_generator_choices);
    connect(settings_view_, &SettingsView::settings_updated, this, &CorvaneApp::refresh_appearance);
    connect(settings_view_, &SettingsView::settings_updated, this, &CorvaneApp::reset_timer);
    connect(settings_view_, &SettingsView::vault_changed, vault_view_, &VaultView::refresh_table);
    connect(settings_view_, &SettingsView::vault_removed, this, &CorvaneApp::vault_removed);
    connect(settings_view_, &SettingsView::lock_requested, this, &CorvaneApp::logout);

    connect(main_window_->btn_logout(), &QPushButton::clicked, this, &CorvaneApp::logout);
    vault_view_->sign_in_actions().set_active_window(auto_type_->active_window());
    _add_shortcut_settings();
    main_stack_->addWidget(main_window_);
    main_stack_->setCurrentWidget(main_window_);
    // Typing searches at once. Left to itself, the stack would hand the focus to the first
    // button of the sidebar.
    vault_view_->search_bar()->setFocus(Qt::OtherFocusReason);
    _dispose_hidden_pages();
    reset_timer();
    // The audit's verdicts are made beside the window, as the search's notes are opened.
    vault_->prepare_audit();

    declined_copies_.clear();
    folder_watcher_ = std::make_unique<FolderWatcher>(vault_->path());
    // Queued: the merge may ask in a dialog, whose loop may lock the session and so delete the
    // watcher, which must not be inside its own signal then.
    connect(folder_watcher_.get(), &FolderWatcher::changed, this, &CorvaneApp::merge_conflict_copies,
            Qt::QueuedConnection);
    connect(folder_watcher_.get(), &FolderWatcher::changed, vault_view_,
            [view = vault_view_] { view->refresh_if_file_changed(); });
    // Once the window shows: a question about a copy's password needs it behind.
    QTimer::singleShot(0, this, &CorvaneApp::merge_conflict_copies);
    // Last: a shortcut pressed while locked goes on now.
    auto_type_->set_view(vault_view_);
}

void CorvaneApp::_add_shortcut_settings() {
    const AutoTypePreferences preferences;
    auto* card = new ShortcutSettings(preferences.shortcut(), preferences.shortcut_on(),
                                      vault_view_->sign_in_actions().typing_unavailable());
    const bool on = preferences.shortcut_on();
    if (on && auto_type_->shortcut() == QKeyCombination())
        card->show_problem(auto_type_->apply(preferences.shortcut(), on));
    connect(card, &ShortcutSettings::chosen, this, [this, card](const QString& keys, bool wanted) {
        QString problem = auto_type_->apply(keys, wanted);
        if (problem.isEmpty() && !AutoTypePreferences().save(keys, wanted))
            problem = QStringLiteral("The choice holds until the program ends: the configuration file could not be "
                                     "written.");
        card->show_problem(problem);
    });
    // After the personalisation card.
    QVBoxLayout* cards = settings_view_->content_layout();
    cards->insertWidget(std::min(3, cards->count()), card);
}

void CorvaneApp::_say(const QString& line) {
    if (main_window_)
        main_window_->statusBar()->showMessage(line);
}

void CorvaneApp::merge_conflict_copies() {
    if (merging_ || !is_unlocked() || !main_window_)
        return;
    merging_ = true;
    const std::shared_ptr<Vault> vault = vault_;
    QStringList said;
    if (!_follow_replaced_file(said)) {
        merging_ = false;
        return;
    }
    ErrorDialog::guard(main_window_, tr("Keeping the vault's journal out of Syncthing"), [&] {
        if (vault->keep_companions_out_of_sync())
            said << tr("Added this vault's journal files to .stignore, so Syncthing never carries them "
                       "half written.");
    });
    std::vector<ConflictCopy> copies;
    ErrorDialog::guard(main_window_, tr("Looking for conflict copies"), [&] { copies = vault->conflict_copies(); });
    // Asked once: several copies from the other machine are under the same password.
    std::optional<SecretString> other_password;
    for (const ConflictCopy& copy : copies) {
        if (!vault->is_unlocked())
            break;
        if (declined_copies_.contains(copy.path))
            continue;
        bool needs_password = false;
        if (!ErrorDialog::guard(main_window_, tr("Merging a conflict copy"),
                                [&] { needs_password = vault->copy_needs_password(copy.path); }))
            continue;
        std::optional<SecureBytes> key;
        while (needs_password && !key) {
            if (!other_password) {
                std::optional<QString> typed = PasswordQuestion::ask(
                    main_window_, tr("Merging a conflict copy"),
                    tr("The copy from %1 is sealed under another master password, changed on another "
                       "machine. Type that password once to merge it:")
                        .arg(copy.when_text(QLocale())));
                if (!typed || !vault->is_unlocked()) {
                    declined_copies_.insert(copy.path);
                    break;
                }
                other_password.emplace(std::move(*typed));
            }
            const QString path = copy.path;
            const QString password = other_password->text();
            try {
                key = BusyWait::run(main_window_, tr("Checking the copy's master password…"),
                                    [path, password] { return Vault::key_of_copy(path, password); });
            } catch (const CopyPasswordError& error) {
                other_password.reset();
                ErrorDialog::show(main_window_, tr("Merging a conflict copy"), error);
            } catch (const std::exception& error) {
                ErrorDialog::show(main_window_, tr("Merging a conflict copy"), error);
                declined_copies_.insert(copy.path);
                break;
            }
        }
        if ((needs_password && !key) || !vault->is_unlocked())
            continue;
        ErrorDialog::guard(main_window_, tr("Merging a conflict copy"), [&] {
            const MergeReport report = vault->merge_conflict_copy(copy, key ? &*key : nullptr);
            said << tr("Merged the copy from %1: %2").arg(copy.when_text(QLocale()), report.summary());
        });
    }
    merging_ = false;
    if (said.isEmpty() || !vault->is_unlocked())
        return;
    _say(said.join(u' '));
    if (vault_view_)
        vault_view_->refresh_table();
}

bool CorvaneApp::_follow_replaced_file(QStringList& said) {
    const std::shared_ptr<Vault> vault = vault_;
    bool fits = true;
    if (!ErrorDialog::guard(main_window_, tr("Reading the vault file"), [&] { fits = vault->key_fits_file(); }))
        return true;
    if (fits)
        return true;
    const QString path = vault->path();
    // Nothing the session wrote is lost meanwhile: the sync tool kept a file changed here as a
    // conflict copy, and a write that raced the replacement waits beside it as one.
    while (vault->is_unlocked()) {
        const std::optional<QString> typed = PasswordQuestion::ask(
            main_window_, tr("The vault file was replaced"),
            tr("A sync tool replaced the vault file with a copy from another machine, sealed under the "
               "master password changed there. Type that password to go on; Cancel locks the vault."));
        if (!vault->is_unlocked())
            return false;
        if (!typed) {
            logout();
            login_view_->show_notice(tr("The vault file was replaced by a copy under another master "
                                        "password, changed on another machine: unlock with that one."));
            return false;
        }
        try {
            FileKey key = BusyWait::run(main_window_, tr("Checking the master password…"),
                                        [path, password = *typed] { return Vault::key_of_file(path, password); });
            if (!vault->is_unlocked())
                return false;
            vault->adopt(std::move(key));
        } catch (const CopyPasswordError&) {
            ErrorDialog::show(main_window_, tr("Opening the replaced vault file"),
                              std::runtime_error("That is not the master password of the vault file now in place."));
            continue;
        } catch (const OwnerChangedError&) {
            // Replaced once more meanwhile: the question is about the file in place now.
            continue;
        } catch (const std::exception& error) {
            ErrorDialog::show(main_window_, tr("Opening the replaced vault file"), error);
            return false;
        }
        said << tr("The vault file from another machine is open; its master password, changed there, is "
                   "now in force.");
        if (vault_view_)
            vault_view_->refresh_table();
        return true;
    }
    return false;
}

void CorvaneApp::_retire_settings() {
    if (!settings_service_)
        return;
    // The previous main window's screens hold this service until that window is deleted.
    if (main_window_) {
        SettingsService* old = settings_service_.release();
        connect(main_window_, &QObject::destroyed, [old] { delete old; });
    } else {
        settings_service_.reset();
    }
}

void CorvaneApp::_dispose_hidden_pages() {
    // Only the unlock screen can call here, and it cannot be used while any modal dialog is
    // open; nothing of these pages is running any more.
    for (int i = main_stack_->count() - 1; i >= 0; --i) {
        QWidget* page = main_stack_->widget(i);
        if (page != main_stack_->currentWidget()) {
            main_stack_->removeWidget(page);
            page->deleteLater();
        }
    }
    for (const QPointer<MainWindow>& window : std::as_const(retired_windows_)) {
        if (window) {
            // Queued: a widget announces its destruction before its children are gone.
            connect(window, &QObject::destroyed, this, &CorvaneApp::_hand_back_memory, Qt::QueuedConnection);
            window->deleteLater();
        }
    }
    retired_windows_.clear();
}

void CorvaneApp::_hand_back_memory() {
    // The last session's window held a listing as large as the new one, which was read while it
    // still lived; the C library keeps the pages freed with it inside its heap, and without
    // this a large vault's program grows with every lock and unlock.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void CorvaneApp::refresh_appearance() {
    if (settings_service_)
        StyleRes::apply(*app_, settings_service_->theme());
}

void CorvaneApp::reset_timer() {
    if (!settings_service_ || !is_unlocked())
        return;
    inactivity_->start(settings_service_->auto_lock_minutes());
}

void CorvaneApp::auto_lock() {
    if (!is_unlocked())
        return;
    logout();
    std::cout << "Vault auto-locked due to inactivity." << std::endl;
}
