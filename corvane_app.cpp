#include "corvane_app.h"

#include "core/auth.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "platform/assets.h"
#include "platform/clipboard.h"
#include "platform/desktop_lock_watcher.h"
#include "platform/single_session.h"
#include "ui/error_dialog.h"
#include "ui/generator_view.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/session_windows.h"
#include "ui/settings_view.h"
#include "ui/styles.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <exception>
#include <iostream>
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
            ErrorDialog::show(activeWindow(), QStringLiteral("The last action"), error);
        } catch (...) {
            ErrorDialog::show(activeWindow(), QStringLiteral("The last action"), std::runtime_error("unknown error"));
        }
        return false;
    }
};

// Stored settings are not range-checked; an interval below a minute or beyond what QTimer can
// hold would lock at once or never.
constexpr qint64 MIN_LOCK_MINUTES = 1;
constexpr qint64 MAX_LOCK_MINUTES = INT_MAX / 60000;

Theme stored_theme_or_dark(DatabaseService& db) {
    try {
        return SettingsService::stored_theme(db);
    } catch (const std::exception&) {
        // Only the look is at stake here; the unlock reads the same file and says what is wrong.
        return Theme::Dark;
    }
}

} // namespace

CorvaneApp::CorvaneApp(int& argc, char** argv) : QObject(nullptr) {
    if (!QApplication::instance())
        owned_app_ = create_application(argc, argv);
    app_ = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app_)
        throw std::logic_error("the process already runs a non-widget application object");

    QApplication::setApplicationName(QStringLiteral("Corvane Pro"));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.CorvanePro"));
    QApplication::setWindowIcon(QIcon(Assets::path(Assets::LOGO)));
    // Applied before the database is opened so that every window, error boxes included, is styled.
    StyleRes::apply(*app_, Theme::Dark);

    try {
        db_ = std::make_unique<DatabaseService>();
    } catch (const std::exception& error) {
        ErrorDialog::show(nullptr,
                          QStringLiteral("Opening the vault file \"%1\"")
                              .arg(QDir::current().absoluteFilePath(DatabaseService::DEFAULT_PATH)),
                          error);
        throw;
    }
    auth_ = std::make_unique<AuthService>(*db_);
    settings_service_ = nullptr;
    // The settings row is plain text, so the unlock screen already wears the theme that Settings
    // will show once unlocked.
    StyleRes::apply(*app_, stored_theme_or_dark(*db_));

    lock_timer_ = std::make_unique<QTimer>();
    lock_timer_->setSingleShot(false);
    connect(lock_timer_.get(), &QTimer::timeout, this, &CorvaneApp::auto_lock);

    main_stack_ = std::make_unique<QStackedWidget>();

    lock_watcher_ = std::make_unique<DesktopLockWatcher>();
    connect(lock_watcher_.get(), &DesktopLockWatcher::lock_requested, this, &CorvaneApp::desktop_lock);

    show_login();
    main_stack_->setMinimumSize(1000, 700);
    // A page's own size has no effect inside the stack, so the window itself opens at the size
    // the main window is laid out for. It is sized only here: a later unlock never undoes a size
    // the person chose.
    main_stack_->resize(MainWindow::OPENING_SIZE.expandedTo(main_stack_->minimumSize()));
    main_stack_->show();
}

CorvaneApp::~CorvaneApp() {
    // Screens refer to the services: the windows go first, while everything they use still exists.
    app_->removeEventFilter(this);
    lock_timer_->stop();
    main_stack_.reset();
    // The window closed or the vault was wiped: a password of ours must not outlive the run.
    ClipboardService::clear_if_ours();
}

std::unique_ptr<QApplication> CorvaneApp::create_application(int& argc, char** argv) {
    return std::make_unique<GuardedApplication>(argc, argv);
}

int CorvaneApp::run() {
    return QApplication::exec();
}

int CorvaneApp::run_program(int& argc, char** argv) {
    // Made first, since the installed images and the session's socket are found through it.
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance())
        app = create_application(argc, argv);

    SingleSession session(DatabaseService::DEFAULT_PATH);
    switch (session.start()) {
    case SingleSession::Outcome::HandedOver:
        return 0;
    case SingleSession::Outcome::NoAnswer:
        QApplication::setApplicationName(QStringLiteral("Corvane Pro"));
        StyleRes::apply(*qApp, Theme::Dark);
        ErrorDialog::show(nullptr, QStringLiteral("Opening the vault file \"%1\"").arg(session.vault_path()),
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
        controller = std::make_unique<CorvaneApp>(argc, argv);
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
    login_view_ = new LoginView(*auth_, *db_);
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
    auth_->logout();
    ClipboardService::clear_if_ours();
    _clear_screens();
    if (main_window_ && main_stack_->indexOf(main_window_) >= 0) {
        // Not deleted here: a lock can fire inside a dialog of one of its screens, and that
        // dialog must be able to finish its own event loop.
        main_stack_->removeWidget(main_window_);
        retired_windows_.append(main_window_);
    }
    show_login();
    if (lost_changes)
        login_view_->show_notice(
            QStringLiteral("The vault locked while a record was being edited; that change was not saved."));
    main_stack_->activateWindow();
}

void CorvaneApp::desktop_lock() {
    if (auth_->is_authenticated())
        logout();
}

void CorvaneApp::vault_removed() {
    // Locked for good, with no unlock screen: one would read the file and so create it again.
    // The timer and a desktop lock find the vault locked and do nothing until the program ends.
    lock_timer_->stop();
    auth_->logout();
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

void CorvaneApp::show_main() {
    // The last session's timer must not fire inside a box that building the screens may show.
    lock_timer_->stop();
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<MainWindow> window;
    try {
        settings = std::make_unique<SettingsService>(*db_, auth_->current_user_id().value());
        // Before any screen is built: the row may have changed since the unlock screen read it.
        StyleRes::apply(*app_, settings->theme());
        window = std::make_unique<MainWindow>(*auth_, *db_);
        _build_screens(*window, *settings);
    } catch (const std::exception& error) {
        // Never a half-built window: lock again and offer a fresh unlock screen.
        auth_->logout();
        show_login();
        _dispose_hidden_pages();
        ErrorDialog::show(main_stack_.get(), QStringLiteral("Unlocking the vault"), error);
        return;
    }
    // A desktop lock can come inside an error box shown while the screens were built; that lock
    // has already put a new unlock screen in place, and this window is never shown.
    if (!auth_->is_authenticated())
        return;

    _retire_settings();
    settings_service_ = std::move(settings);
    main_window_ = window.release();

    QStackedWidget* content = main_window_->content_stack();
    content->removeWidget(main_window_->vault_view());
    content->removeWidget(main_window_->generator_view());
    content->removeWidget(main_window_->settings_view());
    content->insertWidget(0, vault_view_);
    content->insertWidget(1, generator_view_);
    content->insertWidget(2, settings_view_);
    // The credential dialog's generate button makes what the generator screen was last set to.
    connect(generator_view_, &GeneratorView::choices_changed, &vault_view_->actions(),
            &VaultActions::set_generator_choices);
    connect(settings_view_, &SettingsView::settings_updated, this, &CorvaneApp::refresh_appearance);
    connect(settings_view_, &SettingsView::settings_updated, this, &CorvaneApp::reset_timer);
    connect(settings_view_, &SettingsView::vault_changed, vault_view_, &VaultView::refresh_table);
    connect(settings_view_, &SettingsView::vault_removed, this, &CorvaneApp::vault_removed);

    connect(main_window_->btn_logout(), &QPushButton::clicked, this, &CorvaneApp::logout);
    main_stack_->addWidget(main_window_);
    main_stack_->setCurrentWidget(main_window_);
    _dispose_hidden_pages();
    reset_timer();
    // Installing again replaces the earlier installation, so each event still passes once.
    app_->installEventFilter(this);
}

// The three screens of one unlock, built inside the window so that a failure takes them with it.
void CorvaneApp::_build_screens(MainWindow& window, SettingsService& settings) {
    QStackedWidget* parent = window.content_stack();
    vault_view_ = new VaultView(*auth_, *db_, &settings, parent);
    generator_view_ = new GeneratorView(*auth_, *db_, parent);
    settings_view_ = new SettingsView(*auth_, *db_, settings, parent);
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
    if (!settings_service_ || !auth_->is_authenticated())
        return;
    const qint64 minutes = std::clamp(settings_service_->auto_lock_minutes(), MIN_LOCK_MINUTES, MAX_LOCK_MINUTES);
    lock_timer_->start(int(minutes * 60 * 1000));
}

bool CorvaneApp::eventFilter(QObject* obj, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        reset_timer();
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}

void CorvaneApp::auto_lock() {
    if (!auth_->is_authenticated())
        return;
    logout();
    std::cout << "Vault auto-locked due to inactivity." << std::endl;
}
