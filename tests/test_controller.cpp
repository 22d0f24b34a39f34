#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/quality/passphrase_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/child_program.h"
#include "support/foreign_lock.h"
#include "support/key_pages.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlock_attempt.h"
#include "support/unlocked_vault.h"
#include "support/x_display.h"
#include "ui/generator_view.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/palette.h"
#include "ui/settings_view.h"
#include "ui/strength_meter.h"
#include "ui/style_res.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <SQLiteCpp/SQLiteCpp.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery");

int g_argc = 1;
char g_name[] = "test_controller";
char* g_argv[] = {g_name, nullptr};

// Counts the timer restarts asked for, whoever asks, and passes them on. on_close runs when the
// controller starts going, before any of its windows does.
class CountingApp : public CorvaneApp {
public:
    CountingApp() : CorvaneApp(g_argc, g_argv) {}
    ~CountingApp() override {
        if (on_close)
            on_close();
    }
    void reset_timer() override {
        ++resets;
        CorvaneApp::reset_timer();
    }
    int resets = 0;
    std::function<void()> on_close;
};

// The three screens of one unlock, given to a main window of their own, over a vault made for
// the test.
struct Screens {
    UnlockedVault vault;
    // The fixture owns the vault; the screens share it for their life, which is shorter.
    std::shared_ptr<Vault> shared{std::shared_ptr<Vault>(), &vault.vault()};
    SettingsService settings{vault.db(), vault.vault().user_id()};
    MainWindow window{new VaultView(shared, &settings), new GeneratorView, new SettingsView(shared, settings)};
};

// Sends what a program writes to standard output into a file until finish() (or destruction).
class StdoutCapture {
public:
    StdoutCapture() {
        file_.open();
        std::cout.flush();
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QByteArray finish() {
        restore();
        QFile reader(file_.fileName());
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray("<unreadable>");
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

using EventFactory = std::function<std::unique_ptr<QEvent>()>;

std::unique_ptr<QEvent> mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), button, buttons, Qt::NoModifier);
}

} // namespace

Q_DECLARE_METATYPE(EventFactory)
Q_DECLARE_METATYPE(Theme)

class TestController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void start_up_builds_a_locked_first_start_window();
    void start_up_on_a_file_that_is_no_database_fails_cleanly();
    void first_start_estimate_shows_under_the_fields_data();
    void first_start_estimate_shows_under_the_fields();
    void style_sheet_is_applied_before_the_database_is_opened();
    void unlock_builds_the_main_window();
    void main_window_layout();
    void navigation_leaves_exactly_the_clicked_button_checked_data();
    void navigation_leaves_exactly_the_clicked_button_checked();
    void logout_button_locks_silently_and_later_timeouts_do_nothing();
    void inactivity_locks_once_and_says_so();
    void only_presses_and_moves_restart_the_timer_data();
    void only_presses_and_moves_restart_the_timer();
    void each_event_restarts_once_after_two_unlocks();
    void new_unlock_shows_the_vault_screen();
    void credential_dialog_generates_by_the_generator_screen();
    void lock_interval_is_kept_within_bounds_data();
    void lock_interval_is_kept_within_bounds();
    void stored_theme_is_painted_from_the_start_data();
    void stored_theme_is_painted_from_the_start();
    void applied_light_theme_holds_at_the_next_start();
    void unreadable_settings_start_dark();
    void password_field_has_focus_at_start_and_after_every_lock();
    void lock_inside_a_dialog_closes_it_and_keeps_the_window_until_the_next_unlock();
    void settings_failure_leaves_a_fresh_locked_screen();
    void exception_in_a_handler_is_shown_and_the_loop_runs_on();
    void window_closed_during_the_check_leaves_no_vault_data();
    void window_closed_during_the_check_leaves_no_vault();
    void desktop_lock_during_the_check_keeps_the_vault_locked_data();
    void desktop_lock_during_the_check_keeps_the_vault_locked();
    void a_person_at_the_keyboard_creates_mistypes_and_unlocks();
    void conflict_copy_appearing_is_merged_without_a_question();
    void newer_file_renamed_into_place_is_shown();
    void file_replaced_under_another_master_password_data();
    void file_replaced_under_another_master_password();

private:
    // Creates the vault in the file before the controller starts, with a cheap owner hash.
    void create_vault() const {
        DatabaseService db;
        CheapOwner::create(db, PASSWORD);
    }
    void exec(const char* sql) const { SQLite::Database("vault.db", SQLite::OPEN_READWRITE).exec(sql); }
    void start() { app_ = std::make_unique<CountingApp>(); }
    // Drives the current unlock screen and waits for the end of the attempt; answers and returns
    // the box it shows, if any.
    Modal::BoxSeen unlock(const QString& password = PASSWORD) {
        LoginView* view = app_->login_view();
        if (view->confirm_input())
            view->confirm_input()->setText(password);
        return UnlockAttempt::run(*view, password);
    }
    // The unlock screen's page as painted, clear of its card.
    QColor page_colour() const { return app_->main_stack()->grab().toImage().pixelColor(5, 5); }
    // Below the logout button, clear of every child: the sidebar's own colour as painted.
    QColor sidebar_colour() const {
        QFrame* sidebar = app_->main_window()->sidebar();
        return sidebar->grab().toImage().pixelColor(sidebar->width() / 2, sidebar->height() - 5);
    }
    // A copy of the open vault made on another machine: edit runs on it there, under the
    // password it ends with.
    QString copy_elsewhere(const QString& name, const std::function<void(Vault&, DatabaseService&)>& edit) const {
        const QString path = dir_->filePath(name);
        QFile::remove(path);
        if (!QFile::copy(dir_->filePath("vault.db"), path))
            return QString();
        const QByteArray here = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_->filePath("elsewhere").toUtf8());
        {
            DatabaseService db(path);
            AuthService auth(db);
            std::unique_ptr<Vault> vault = auth.unlock(PASSWORD);
            if (vault)
                edit(*vault, db);
        }
        qputenv("XDG_CONFIG_HOME", here);
        return path;
    }
    // The services of the steps the sync tool takes: renaming a complete file into place.
    static bool rename_over(const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }
    QStringList shown_titles() const {
        QStringList titles;
        for (const VaultListing& row : app_->vault_view()->model()->listing().rows)
            titles << row.title;
        titles.sort();
        return titles;
    }
    QString status_line() const { return app_->main_window()->statusBar()->currentMessage(); }
    void activate_window() {
        QApplication::setActiveWindow(app_->main_stack());
        QVERIFY(QTest::qWaitForWindowActive(app_->main_stack()));
    }

    QString root_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CountingApp> app_;
};

void TestController::initTestCase() {
    root_ = QDir::currentPath();
}

void TestController::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    qApp->setStyleSheet(QString());
}

void TestController::cleanup() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StyleRes::apply(*qApp, Theme::Dark);
    QDir::setCurrent(root_);
    dir_.reset();
}

void TestController::start_up_on_a_file_that_is_no_database_fails_cleanly() {
    const QByteArray garbage = QByteArray("definitely not an SQLite file\n").repeated(300);
    {
        QFile file(QStringLiteral("vault.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(garbage), qint64(garbage.size()));
    }

    Modal::BoxLog log;
    // Fails inside the controller's constructor, before any event loop runs.
    const int status = CorvaneApp::run_program(g_argc, g_argv);

    QCOMPARE(status, 1);
    QCOMPARE(log.count(), 1);
    const Modal::BoxSeen box = log.last();
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY2(box.text.contains(QDir::current().absoluteFilePath("vault.db")), qPrintable(box.text));
    QVERIFY2(box.text.contains("file is not a database"), qPrintable(box.text));
    QFile file(QStringLiteral("vault.db"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
}

void TestController::start_up_builds_a_locked_first_start_window() {
    start();

    QCOMPARE(QApplication::applicationName(), QString("Corvane Pro"));
    QVERIFY(!QApplication::windowIcon().isNull());
    // A new vault has no stored theme yet: dark.
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(StyleRes::theme_in_force(), Theme::Dark);
    QVERIFY(QFile::exists("vault.db"));
    QVERIFY(!app_->settings_service());
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->vault());

    QVERIFY(!app_->lock_timer()->isSingleShot());
    QVERIFY(!app_->lock_timer()->isActive());
    QVERIFY(!app_->lock_timer()->parent());

    QStackedWidget* stack = app_->main_stack();
    QVERIFY(stack->isWindow());
    QVERIFY(stack->isVisible());
    QVERIFY(stack->windowTitle().isEmpty());
    QCOMPARE(stack->minimumSize(), QSize(1000, 700));
    stack->resize(600, 400);
    QCOMPARE(stack->size(), QSize(1000, 700));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->currentWidget(), app_->login_view());
    QCOMPARE(app_->login_view()->title_label()->text(), QString("Initialize Vault"));
    QVERIFY(app_->login_view()->confirm_input());
    QVERIFY(!app_->main_window());
}

void TestController::first_start_estimate_shows_under_the_fields_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("score");
    QTest::newRow("weak") << "letmein" << 0;
    // Long enough that its phrase takes the label's second line.
    QTest::newRow("strong") << "Zq8!rT4@wN6^yB3&Zq8!rT4@wN6^yB3&" << 4;
}

void TestController::first_start_estimate_shows_under_the_fields() {
    QFETCH(QString, typed);
    QFETCH(int, score);
    start();
    QStackedWidget* stack = app_->main_stack();
    LoginView* view = app_->login_view();
    QVERIFY(QTest::qWaitForWindowExposed(stack));
    const auto in_window = [&](QWidget* widget) { return QRect(widget->mapTo(stack, QPoint(0, 0)), widget->size()); };
    const QRect button_before = in_window(view->btn_action());

    Person::type(view->pass_input(), typed);
    QCoreApplication::processEvents();
    StrengthMeter* meter = view->strength_meter();
    QLabel* label = meter->estimate_label();
    QCOMPARE(meter->score(), score);
    QVERIFY(meter->isVisible());
    QVERIFY(label->isVisible());
    QVERIFY(!label->text().isEmpty());

    // Under the two fields, above the button, inside the window at the size it opens with.
    const QRect confirm = in_window(view->confirm_input());
    const QRect bar = in_window(meter->bar());
    const QRect button = in_window(view->btn_action());
    QVERIFY(confirm.bottom() < bar.top());
    QVERIFY(bar.bottom() < in_window(label).top());
    QVERIFY(in_window(label).bottom() < button.top());
    QVERIFY(stack->rect().contains(button));
    // As wide as the field with its eye.
    QCOMPARE(bar.width(), in_window(view->confirm_input()->parentWidget()).width());
    // Every line of the text has its room, and typing moved nothing.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QCOMPARE(button, button_before);
}

void TestController::style_sheet_is_applied_before_the_database_is_opened() {
    // A directory in place of the file makes opening the database fail: the person sees why,
    // already under the dark sheet, and the controller does not come up.
    QVERIFY(QDir().mkdir("vault.db"));
    QString sheet_at_failure;
    QString name_at_failure;
    Modal::BoxSeen box;
    Modal::answer([&](QWidget* modal) {
        sheet_at_failure = qApp->styleSheet();
        name_at_failure = QApplication::applicationName();
        if (auto* message = qobject_cast<QMessageBox*>(modal)) {
            box.seen = true;
            box.title = message->windowTitle();
        }
        modal->close();
    });
    QApplication::setApplicationName("before");
    QVERIFY_THROWS_EXCEPTION(std::exception, CountingApp());
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(sheet_at_failure, StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(name_at_failure, QString("Corvane Pro"));
}

void TestController::unlock_builds_the_main_window() {
    start();
    QPointer<LoginView> first = app_->login_view();
    QVERIFY(!unlock().seen);

    QVERIFY(app_->is_unlocked());
    QVERIFY(app_->settings_service());
    QCOMPARE(app_->settings_service()->user_id(), app_->vault()->user_id());
    QCOMPARE(app_->vault()->user_id(), DatabaseService().get_user()->id);
    MainWindow* window = app_->main_window();
    QVERIFY(window);
    QStackedWidget* stack = app_->main_stack();
    QCOMPARE(stack->currentWidget(), window);
    QCOMPARE(window->parentWidget(), stack);
    QCOMPARE(stack->indexOf(first), -1);

    QStackedWidget* content = window->content_stack();
    QCOMPARE(content->count(), 3);
    QCOMPARE(content->widget(0), app_->vault_view());
    QCOMPARE(content->widget(1), app_->generator_view());
    QCOMPARE(content->widget(2), app_->settings_view());
    QCOMPARE(content->currentIndex(), 0);
    QVERIFY(window->btn_vault()->isChecked());
    // The window holds the screens of this unlock and no others: they go with it.
    QCOMPARE(window->vault_view(), app_->vault_view());
    QCOMPARE(window->generator_view(), app_->generator_view());
    QCOMPARE(window->settings_view(), app_->settings_view());
    for (QWidget* screen : {static_cast<QWidget*>(app_->vault_view()), static_cast<QWidget*>(app_->generator_view()),
                            static_cast<QWidget*>(app_->settings_view())})
        QVERIFY(window->isAncestorOf(screen));
    QCOMPARE(window->findChildren<VaultView*>().size(), 1);
    QCOMPARE(window->findChildren<GeneratorView*>().size(), 1);
    QCOMPARE(window->findChildren<SettingsView*>().size(), 1);

    QVERIFY(app_->lock_timer()->isActive());
    QCOMPARE(app_->lock_timer()->interval(), 600000);
    // The spent unlock screen goes away with the next pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
}

void TestController::main_window_layout() {
    Screens screens;
    MainWindow& window = screens.window;

    QCOMPARE(window.windowTitle(), QString("Corvane Pro"));
    QCOMPARE(window.size(), QSize(1100, 750));
    QFrame* sidebar = window.sidebar();
    QCOMPARE(sidebar->minimumWidth(), 240);
    QCOMPARE(sidebar->maximumWidth(), 240);
    // Coloured by the application sheet's rules for these names; a sheet of their own would
    // reach every child.
    QCOMPARE(sidebar->objectName(), QString("sidebar"));
    QVERIFY(sidebar->styleSheet().isEmpty());
    QWidget* container = window.content_stack()->parentWidget();
    QCOMPARE(container->objectName(), QString("content_container"));
    QVERIFY(container->styleSheet().isEmpty());
    QCOMPARE(container->layout()->contentsMargins(), QMargins(20, 20, 20, 20));

    QCOMPARE(window.branding()->maximumHeight(), 120);
    QCOMPARE(window.branding()->minimumHeight(), 120);
    auto* logo = window.branding()->findChild<QLabel*>("branding_logo");
    auto* title = window.branding()->findChild<QLabel*>("branding_title");
    QVERIFY(logo && title);
    QCOMPARE(title->text(), QString("Corvane Pro"));

    struct Nav {
        QPushButton* button;
        QString label;
        QString name;
    };
    const QList<Nav> buttons{
        {window.btn_vault(), QString::fromUtf8("\U0001F3E0    Vault"), "nav_btn"},
        {window.btn_generator(), QString::fromUtf8("\U0001F3B2    Generator"), "nav_btn"},
        {window.btn_settings(), QString::fromUtf8("\u2699\uFE0F    Settings"), "nav_btn"},
        {window.btn_logout(), QString::fromUtf8("\U0001F6AA    Logout"), "nav_btn_logout"},
    };
    for (const Nav& nav : buttons) {
        QCOMPARE(nav.button->text(), nav.label);
        QCOMPARE(nav.button->objectName(), nav.name);
        QVERIFY(nav.button->isCheckable());
        QCOMPARE(nav.button->minimumHeight(), 50);
        QCOMPARE(nav.button->maximumHeight(), 50);
    }

    // Branding, the three screens, the stretch, logout at the bottom and 20 pixels below it.
    QLayout* layout = sidebar->layout();
    QCOMPARE(layout->count(), 7);
    QCOMPARE(layout->itemAt(0)->widget(), window.branding());
    QCOMPARE(layout->itemAt(1)->widget(), window.btn_vault());
    QCOMPARE(layout->itemAt(2)->widget(), window.btn_generator());
    QCOMPARE(layout->itemAt(3)->widget(), window.btn_settings());
    QVERIFY(layout->itemAt(4)->spacerItem());
    QVERIFY(layout->itemAt(4)->expandingDirections() & Qt::Vertical);
    QCOMPARE(layout->itemAt(5)->widget(), window.btn_logout());
    QCOMPARE(layout->itemAt(6)->spacerItem()->sizeHint().height(), 20);
    QCOMPARE(layout->spacing(), 5);

    // The screens it was given, in their slots, and its own children now.
    QStackedWidget* content = window.content_stack();
    QCOMPARE(content->count(), 3);
    QVERIFY(window.vault_view() && window.generator_view() && window.settings_view());
    QCOMPARE(content->widget(0), window.vault_view());
    QCOMPARE(content->widget(1), window.generator_view());
    QCOMPARE(content->widget(2), window.settings_view());
    QCOMPARE(window.vault_view()->parentWidget(), content);
    QCOMPARE(window.settings_view()->parentWidget(), content);
    QCOMPARE(content->currentIndex(), 0);
    QVERIFY(window.btn_vault()->isChecked());
    QVERIFY(!window.btn_generator()->isChecked());
    QVERIFY(!window.btn_logout()->isChecked());
}

void TestController::navigation_leaves_exactly_the_clicked_button_checked_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("clicked");
    QTest::newRow("vault again") << 0 << 0;
    QTest::newRow("vault to generator") << 0 << 1;
    QTest::newRow("generator to settings") << 1 << 2;
    QTest::newRow("settings again") << 2 << 2;
    QTest::newRow("settings to vault") << 2 << 0;
}

void TestController::navigation_leaves_exactly_the_clicked_button_checked() {
    QFETCH(int, before);
    QFETCH(int, clicked);
    Screens screens;
    MainWindow& window = screens.window;
    window.show();
    const QList<QPushButton*> buttons{window.btn_vault(), window.btn_generator(), window.btn_settings()};
    buttons[before]->click();

    QTest::mouseClick(buttons[clicked], Qt::LeftButton);
    QCOMPARE(window.content_stack()->currentIndex(), clicked);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(buttons[i]->isChecked(), i == clicked);
    QVERIFY(!window.btn_logout()->isChecked());
}

void TestController::logout_button_locks_silently_and_later_timeouts_do_nothing() {
    create_vault();
    start();
    QCOMPARE(app_->login_view()->btn_action()->text(), QString("Unlock Vault"));
    QVERIFY(!unlock().seen);
    QPointer<MainWindow> window = app_->main_window();

    StdoutCapture capture;
    window->btn_logout()->click();
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->vault());
    QCOMPARE(app_->main_stack()->indexOf(window), -1);
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    QCOMPARE(app_->login_view()->btn_action()->text(), QString("Unlock Vault"));
    QVERIFY(!app_->login_view()->confirm_input());

    // The lock stops the count; timeouts that come all the same find nothing to do.
    QVERIFY(!app_->lock_timer()->isActive());
    LoginView* screen = app_->login_view();
    QSignalSpy timeouts(app_->lock_timer(), &QTimer::timeout);
    app_->lock_timer()->start(5);
    QTRY_VERIFY(timeouts.count() >= 3);
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(app_->login_view(), screen);
    QCOMPARE(app_->main_stack()->currentWidget(), screen);
}

void TestController::inactivity_locks_once_and_says_so() {
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    QPointer<MainWindow> window = app_->main_window();

    StdoutCapture capture;
    app_->lock_timer()->start(20);
    QTRY_VERIFY_WITH_TIMEOUT(!app_->is_unlocked(), 5000);
    // The lock stopped the count; further timeouts, now while locked, say nothing.
    QVERIFY(!app_->lock_timer()->isActive());
    QSignalSpy timeouts(app_->lock_timer(), &QTimer::timeout);
    app_->lock_timer()->start(5);
    QTRY_VERIFY(timeouts.count() >= 3);
    const QByteArray written = capture.finish();

    QVERIFY(!app_->is_unlocked());
    QCOMPARE(written, QByteArray("Vault auto-locked due to inactivity.\n"));
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    QVERIFY(!app_->login_view()->confirm_input());
    QCOMPARE(app_->main_stack()->indexOf(window), -1);
    // The settings of the last unlock stay until the next one.
    QVERIFY(app_->settings_service());
}

void TestController::only_presses_and_moves_restart_the_timer_data() {
    QTest::addColumn<EventFactory>("make");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("mouse press") << EventFactory([] {
        return mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }) << true;
    QTest::newRow("mouse move") << EventFactory([] { return mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); })
                                << true;
    QTest::newRow("key press") << EventFactory([] {
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    }) << true;
    QTest::newRow("mouse release") << EventFactory([] {
        return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }) << false;
    QTest::newRow("double click") << EventFactory([] {
        return mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    }) << false;
    QTest::newRow("key release") << EventFactory([] {
        return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    }) << false;
    QTest::newRow("wheel") << EventFactory([] {
        return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false);
    }) << false;
    QTest::newRow("focus in") << EventFactory([] { return std::make_unique<QFocusEvent>(QEvent::FocusIn); }) << false;
}

void TestController::only_presses_and_moves_restart_the_timer() {
    QFETCH(EventFactory, make);
    QFETCH(bool, restarts);
    create_vault();
    start();
    QVERIFY(!unlock().seen);

    // A stopped timer shows a restart plainly; the target is a window of its own, so the event
    // is delivered once and not passed on to parents.
    QWidget target;
    app_->lock_timer()->stop();
    const std::unique_ptr<QEvent> event = make();
    QApplication::sendEvent(&target, event.get());
    QCOMPARE(app_->lock_timer()->isActive(), restarts);
    if (restarts)
        QCOMPARE(app_->lock_timer()->interval(), 600000);

    // Locked, nothing restarts it.
    app_->logout();
    app_->lock_timer()->stop();
    const std::unique_ptr<QEvent> again = make();
    QApplication::sendEvent(&target, again.get());
    QVERIFY(!app_->lock_timer()->isActive());
}

void TestController::each_event_restarts_once_after_two_unlocks() {
    create_vault();
    start();
    QWidget target;
    QKeyEvent before(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&target, &before);
    QCOMPARE(app_->resets, 0); // no filter before the first unlock

    QVERIFY(!unlock().seen);
    app_->logout();
    QVERIFY(!unlock().seen);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    const std::unique_ptr<QEvent> press = mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    const std::unique_ptr<QEvent> move = mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    for (QEvent* event : {static_cast<QEvent*>(&key), press.get(), move.get()}) {
        const int resets = app_->resets;
        QApplication::sendEvent(&target, event);
        QCOMPARE(app_->resets, resets + 1);
    }
}

void TestController::new_unlock_shows_the_vault_screen() {
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    app_->main_window()->btn_settings()->click();
    QCOMPARE(app_->main_window()->content_stack()->currentWidget(), app_->settings_view());

    StdoutCapture capture;
    app_->auto_lock();
    QCOMPARE(capture.finish(), QByteArray("Vault auto-locked due to inactivity.\n"));
    QVERIFY(!unlock().seen);
    MainWindow* window = app_->main_window();
    QCOMPARE(window->content_stack()->currentIndex(), 0);
    QCOMPARE(window->content_stack()->currentWidget(), app_->vault_view());
    QVERIFY(window->btn_vault()->isChecked());
    QVERIFY(!window->btn_settings()->isChecked());
    QCOMPARE(app_->main_stack()->currentWidget(), window);
}

void TestController::credential_dialog_generates_by_the_generator_screen() {
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    // The password that the add dialog's generate button makes, the dialog then cancelled.
    Modal::BoxSeen discard_asked;
    const auto generated = [&] {
        QString password;
        discard_asked = {};
        Person::answer_next_dialog(QStringLiteral("Cancel"), [&](QDialog* dialog) {
            auto* item = qobject_cast<ItemDialog*>(dialog);
            QVERIFY(item);
            Person::click(item->generate_btn());
            password = item->p_in()->text();
            // A generated password counts as a change: Cancel asks before throwing it away.
            Modal::answer_box(&discard_asked, QMessageBox::Discard);
        });
        app_->main_window()->btn_vault()->click();
        Person::click(Person::button_with_text(app_->vault_view(), QStringLiteral("➕ Add New")));
        [&] { QVERIFY(discard_asked.seen); }();
        return password;
    };
    const QRegularExpression all_classes(QStringLiteral(R"(^[!-~]{20}$)"));
    QVERIFY(all_classes.match(generated()).hasMatch());

    // The generator screen's own start (16 characters) is not a choice the person made.
    app_->main_window()->btn_generator()->click();
    QVERIFY(all_classes.match(generated()).hasMatch());

    app_->main_window()->btn_generator()->click();
    GeneratorView* generator = app_->generator_view();
    generator->length_slider()->setValue(40);
    // On the box's mark: the row stretches the box wider than its mark and text.
    QTest::mouseClick(generator->cb_symbols(), Qt::LeftButton, {}, QPoint(10, generator->cb_symbols()->height() / 2));
    QVERIFY(!generator->cb_symbols()->isChecked());
    QVERIFY(QRegularExpression(QStringLiteral(R"(^[A-Za-z0-9]{40}$)")).match(generated()).hasMatch());

    app_->main_window()->btn_generator()->click();
    generator->mode_combo()->setCurrentIndex(1);
    generator->words_slider()->setValue(4);
    generator->separator_input()->setText(QStringLiteral("."));
    const QStringList words = generated().split(u'.');
    QCOMPARE(words.size(), 4);
    for (const QString& word : words)
        QVERIFY2(PassphraseService::words().contains(word), qPrintable(word));

    // A new unlock is a new session: back to the default.
    app_->logout();
    QVERIFY(!unlock().seen);
    QVERIFY(all_classes.match(generated()).hasMatch());
}

void TestController::lock_interval_is_kept_within_bounds_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<int>("interval");
    QTest::newRow("default") << qint64(10) << 600000;
    QTest::newRow("one") << qint64(1) << 60000;
    QTest::newRow("sixty") << qint64(60) << 3600000;
    QTest::newRow("zero") << qint64(0) << 60000;
    QTest::newRow("negative") << qint64(-5) << 60000;
    QTest::newRow("largest that fits") << qint64(INT_MAX / 60000) << INT_MAX / 60000 * 60000;
    QTest::newRow("overflowing int") << qint64(INT_MAX / 60000 + 1) << INT_MAX / 60000 * 60000;
    QTest::newRow("huge") << qint64(1000000000000) << INT_MAX / 60000 * 60000;
}

void TestController::lock_interval_is_kept_within_bounds() {
    QFETCH(qint64, minutes);
    QFETCH(int, interval);
    create_vault();
    {
        DatabaseService db;
        db.update_settings(db.get_user()->id, minutes, 30, "dark");
    }
    start();
    QVERIFY(!unlock().seen);
    QCOMPARE(app_->settings_service()->auto_lock_minutes(), minutes);
    QVERIFY(app_->lock_timer()->isActive());
    QCOMPARE(app_->lock_timer()->interval(), interval);
}

void TestController::stored_theme_is_painted_from_the_start_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Theme>("painted");
    QTest::addColumn<int>("combo_index");
    QTest::newRow("light") << QVariant("light") << Theme::Light << 1;
    QTest::newRow("dark") << QVariant("dark") << Theme::Dark << 0;
    // Anything but exactly "light" is dark, in the painting and in the combo alike.
    QTest::newRow("Dark") << QVariant("Dark") << Theme::Dark << 0;
    QTest::newRow("Light") << QVariant("Light") << Theme::Dark << 0;
    QTest::newRow("LIGHT") << QVariant("LIGHT") << Theme::Dark << 0;
    QTest::newRow("empty") << QVariant("") << Theme::Dark << 0;
    QTest::newRow("garbage") << QVariant("neon") << Theme::Dark << 0;
    QTest::newRow("NULL") << QVariant() << Theme::Dark << 0;
}

void TestController::stored_theme_is_painted_from_the_start() {
    QFETCH(QVariant, stored);
    QFETCH(Theme, painted);
    QFETCH(int, combo_index);
    create_vault();
    {
        SQLite::Database db("vault.db", SQLite::OPEN_READWRITE);
        SQLite::Statement update(db, "UPDATE settings SET theme = ?");
        if (stored.isValid())
            update.bind(1, stored.toString().toStdString());
        else
            update.bind(1);
        QCOMPARE(update.exec(), 1);
    }
    const Palette& palette = Palette::of(painted);
    start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->main_stack()));
    // The unlock screen already wears it: its page as painted, clear of the card.
    QCOMPARE(StyleRes::theme_in_force(), painted);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(painted));
    QCOMPARE(page_colour(), QColor(palette.dark_bg));

    QVERIFY(!unlock().seen);
    QCOMPARE(StyleRes::theme_in_force(), painted);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(painted));
    QCOMPARE(sidebar_colour(), QColor(palette.sidebar_bg));
    QCOMPARE(app_->settings_view()->combo_theme()->currentIndex(), combo_index);
}

void TestController::applied_light_theme_holds_at_the_next_start() {
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    QCOMPARE(sidebar_colour(), QColor("#0F0F0F"));
    SettingsView* settings = app_->settings_view();
    settings->combo_theme()->setCurrentIndex(1);
    {
        Modal::BoxLog log;
        Person::click(Person::button_with_text(settings, "Apply Configuration Changes"));
        QCOMPARE(log.last().title, QString("Safe"));
    }
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    QCOMPARE(sidebar_colour(), QColor("#F8F9FA"));

    // A lock keeps it: the unlock screen and the next unlock are light.
    app_->logout();
    QCOMPARE(page_colour(), QColor("#FFFFFF"));
    QVERIFY(!unlock().seen);
    QCOMPARE(sidebar_colour(), QColor("#F8F9FA"));

    // So does a new start: the unlock screen, the window after unlock and Settings all say light.
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StyleRes::apply(*qApp, Theme::Dark);
    qApp->setStyleSheet(QString());
    start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->main_stack()));
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    QCOMPARE(page_colour(), QColor("#FFFFFF"));
    QVERIFY(!unlock().seen);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    QCOMPARE(sidebar_colour(), QColor("#F8F9FA"));
    QCOMPARE(app_->settings_view()->combo_theme()->currentText(), QString("Light (Standard)"));
}

void TestController::unreadable_settings_start_dark() {
    create_vault();
    // "light" and a byte that is no UTF-8: the unlock screen cannot read it, and the unlock then
    // reports it.
    exec("UPDATE settings SET theme = CAST(X'6C69676874FF' AS TEXT)");
    start();
    QCOMPARE(StyleRes::theme_in_force(), Theme::Dark);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    const Modal::BoxSeen box = unlock();
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Vault Error"));
    QVERIFY(!app_->is_unlocked());
}

void TestController::password_field_has_focus_at_start_and_after_every_lock() {
    create_vault();
    start();
    activate_window();
    QCOMPARE(QApplication::focusWidget(), app_->login_view()->pass_input());

    QVERIFY(!unlock().seen);
    app_->main_window()->btn_settings()->setFocus();
    app_->main_window()->btn_logout()->click();
    QCOMPARE(QApplication::focusWidget(), app_->login_view()->pass_input());

    QVERIFY(!unlock().seen);
    StdoutCapture capture;
    app_->auto_lock();
    capture.finish();
    QCOMPARE(QApplication::focusWidget(), app_->login_view()->pass_input());
    QVERIFY(app_->login_view()->pass_input()->hasFocus());
}

void TestController::lock_inside_a_dialog_closes_it_and_keeps_the_window_until_the_next_unlock() {
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    QPointer<MainWindow> window = app_->main_window();
    QPointer<QDialog> dialog = new QDialog(app_->vault_view());

    // The lock fires inside the dialog's own event loop and closes the dialog as cancelled;
    // even a pass over pending deletions there must leave the dialog and its window in place
    // for the code that waits on it.
    bool alive_after_lock = false;
    Modal::answer([&](QWidget*) {
        app_->auto_lock();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        alive_after_lock = dialog && window && !dialog->isVisible();
    });
    StdoutCapture capture;
    const int result = dialog->exec();
    QCOMPARE(capture.finish(), QByteArray("Vault auto-locked due to inactivity.\n"));
    QVERIFY(alive_after_lock);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!app_->is_unlocked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);

    // Disposed at the next unlock, dialog included.
    QVERIFY(!unlock().seen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    QVERIFY(!dialog);
    QCOMPARE(app_->main_stack()->count(), 1);
}

void TestController::settings_failure_leaves_a_fresh_locked_screen() {
    create_vault();
    start();
    exec("DROP TABLE settings");
    LoginView* used = app_->login_view();
    const qint64 keys_before = KeyPages::kib();

    const Modal::BoxSeen box = unlock();
    QCOMPARE(box.title, QString("Vault Error"));
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->vault());
    // The vault of the attempt was locked again: its key is gone.
    QCOMPARE(KeyPages::kib(), keys_before);
    QVERIFY(!app_->main_window());
    QVERIFY(!app_->settings_service());
    QVERIFY(!app_->lock_timer()->isActive());
    QVERIFY(app_->login_view() != used);
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    QCOMPARE(app_->main_stack()->count(), 1);
    QVERIFY(app_->login_view()->btn_action()->isEnabled());
    QCOMPARE(app_->auth().failed_attempts(), 0);
}

void TestController::exception_in_a_handler_is_shown_and_the_loop_runs_on() {
    start();
    Modal::BoxLog log;
    QTimer::singleShot(0, [] { throw std::runtime_error("handler broke"); });
    QTRY_COMPARE(log.count(), 1);
    QCOMPARE(log.last().title, QString("Vault Error"));
    QVERIFY(log.last().text.contains("handler broke"));

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QTRY_VERIFY(ran);
}

void TestController::window_closed_during_the_check_leaves_no_vault_data() {
    QTest::addColumn<bool>("first_start");
    QTest::newRow("unlock") << false;
    QTest::newRow("first start") << true;
}

void TestController::window_closed_during_the_check_leaves_no_vault() {
    QFETCH(bool, first_start);
    if (!first_start)
        create_vault();
    const qint64 keys_before = KeyPages::kib();
    QVERIFY(keys_before >= 0);
    start();
    {
        // The check waits for this lock to record the unlock (or to write the new vault), and goes
        // on only once the controller is going: it ends while the window is taken down.
        auto other = std::make_shared<ForeignLock>(QStringLiteral("vault.db"), ForeignLock::Kind::Write);
        app_->on_close = [other] { other->release(); };
        LoginView* view = app_->login_view();
        if (first_start)
            view->confirm_input()->setText(PASSWORD);
        view->pass_input()->setText(PASSWORD);
        Modal::BoxLog boxes;
        view->handle_action();
        QVERIFY(view->busy());
        app_.reset();
        QVERIFY(!other->held());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), 0);
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), top->metaObject()->className());
    // Neither the unlocked vault nor its key outlived the window.
    QCOMPARE(KeyPages::kib(), keys_before);

    // The next start finds the vault whole and unlocks it.
    start();
    QVERIFY(!app_->login_view()->confirm_input());
    QVERIFY(!unlock().seen);
    QVERIFY(app_->is_unlocked());
    QVERIFY(app_->main_window());
}

void TestController::desktop_lock_during_the_check_keeps_the_vault_locked_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("right password") << PASSWORD;
    QTest::newRow("wrong password") << QStringLiteral("wrong horse");
}

void TestController::desktop_lock_during_the_check_keeps_the_vault_locked() {
    QFETCH(QString, password);
    create_vault();
    start();
    const qint64 keys_before = KeyPages::kib();
    QPointer<LoginView> checking = app_->login_view();
    // The check of the right password waits for this lock to record its unlock; the desktop
    // locks before it may go on.
    ForeignLock other(QStringLiteral("vault.db"), ForeignLock::Kind::Write);
    checking->pass_input()->setText(password);
    Modal::BoxLog boxes;
    checking->handle_action();
    QVERIFY(checking->busy());
    app_->desktop_lock();
    other.release();
    QVERIFY(UnlockAttempt::wait(checking));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The vault the check opened was never shown and is locked; a fresh unlock screen waits.
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->main_window());
    QCOMPARE(KeyPages::kib(), keys_before);
    LoginView* fresh = app_->login_view();
    QVERIFY(fresh);
    QCOMPARE(app_->main_stack()->currentWidget(), fresh);
    QVERIFY(!fresh->busy());
    QVERIFY(fresh->pass_input()->text().isEmpty());
    if (password == PASSWORD) {
        QCOMPARE(app_->auth().failed_attempts(), 0);
        QCOMPARE(boxes.count(), 0);
    } else {
        // Counted; the box of a check that ended before the lock came may still have been shown.
        QCOMPARE(app_->auth().failed_attempts(), 1);
        QVERIFY(boxes.count() <= 1);
        if (boxes.count() == 1)
            QCOMPARE(boxes.last().text, QString("Invalid Master Password. 4 attempts remaining."));
    }

    // The right password opens it from there.
    QVERIFY(!unlock().seen);
    QVERIFY(app_->is_unlocked());
    QCOMPARE(app_->main_stack()->currentWidget(), app_->main_window());
}

void TestController::a_person_at_the_keyboard_creates_mistypes_and_unlocks() {
    // The program as built, on an X display of the test's own, typed at with real key events:
    // each key goes to whatever has the focus, also while and after a password is checked.
    XDisplay display;
    QVERIFY2(display.start(), qPrintable(display.why()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment env = display.environment(ChildProgram::environment(home.path(), home.path()));
    // The person's usual vault, among the data of the home the program is given.
    const QString vault = home.filePath(QStringLiteral(".local/share/corvane-pro/vault.db"));
    // The owner's last login as the file has it: written by every unlock.
    const auto last_login = [&]() -> QString {
        if (!QFile::exists(vault))
            return {};
        try {
            SQLite::Database db(vault.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement query(db, "SELECT last_login FROM users");
            return query.executeStep() && !query.getColumn(0).isNull()
                       ? QString::fromStdString(query.getColumn(0).getString())
                       : QString();
        } catch (const std::exception&) {
            return {};
        }
    };
    const QString title = QStringLiteral("Corvane Pro");

    // First start: the first field has the focus, Tab leads to the confirmation, Return creates
    // and unlocks; Alt+F4 closes the window and ends the program.
    {
        ChildProgram program(QStringLiteral(CORVANE_PROGRAM), {}, QDir::currentPath(), env);
        QVERIFY(program.started());
        QTRY_COMPARE_WITH_TIMEOUT(display.active_window_title(), title, 15000);
        QVERIFY(display.type(PASSWORD));
        QVERIFY(display.key(QStringLiteral("Tab")));
        QVERIFY(display.type(PASSWORD));
        QVERIFY(display.key(QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(!last_login().isEmpty(), 30000);
        QVERIFY(display.key(QStringLiteral("alt+F4")));
        QVERIFY(program.wait_for_exit());
        QCOMPARE(program.exit_code(), 0);
    }
    const QString first_login = last_login();

    // The next start: a typo, its box, Return to close it, and the right password typed at once,
    // with no click in between.
    ChildProgram program(QStringLiteral(CORVANE_PROGRAM), {}, QDir::currentPath(), env);
    QVERIFY(program.started());
    QTRY_COMPARE_WITH_TIMEOUT(display.active_window_title(), title, 15000);
    QVERIFY(display.type(QStringLiteral("wrong horse")));
    QVERIFY(display.key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(display.active_window_title(), QStringLiteral("Error"), 15000);
    QCOMPARE(display.windows_titled(QStringLiteral("Error")), 1);
    QVERIFY(display.key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(display.windows_titled(QStringLiteral("Error")), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(display.active_window_title(), title, 15000);
    QVERIFY(display.type(PASSWORD));
    QVERIFY(display.key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(last_login() != first_login, 30000);
    QCOMPARE(display.windows_titled(QStringLiteral("Error")), 0);
    QVERIFY(program.running());
}

void TestController::conflict_copy_appearing_is_merged_without_a_question() {
    qputenv("XDG_STATE_HOME", dir_->filePath("state").toUtf8());
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    app_->vault()->add(plain("Here", "me", "here pw"));
    app_->vault_view()->refresh_table();
    const QString copy = copy_elsewhere(
        "made.db", [](Vault& vault, DatabaseService&) { vault.add(plain("From the desktop", "me", "desktop pw")); });
    QVERIFY(!copy.isEmpty());
    Modal::BoxLog boxes;
    // The sync tool leaves the other machine's file beside the vault while the window is open.
    const QString conflict = dir_->filePath("vault.sync-conflict-20261221-093000-ABCDEFG.db");
    QVERIFY(rename_over(copy, conflict));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(conflict), 10000);
    QTRY_COMPARE(shown_titles(), (QStringList{"From the desktop", "Here"}));
    QVERIFY2(status_line().startsWith("Merged the copy from 21 Dec 09:30: 1 change, nothing lost."),
             qPrintable(status_line()));
    // Under one master password nothing was asked.
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(app_->vault()->password_of(app_->vault()->records_titled("From the desktop").front())->text(),
             QStringLiteral("desktop pw"));
}

void TestController::newer_file_renamed_into_place_is_shown() {
    qputenv("XDG_STATE_HOME", dir_->filePath("state").toUtf8());
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    app_->vault()->add(plain("Before", "me", "before pw"));
    app_->vault_view()->refresh_table();
    QCOMPARE(shown_titles(), QStringList{"Before"});
    const QString newer = copy_elsewhere("newer.db", [](Vault& vault, DatabaseService&) {
        vault.add(plain("Arrived", "me", "arrived pw"));
        vault.remove(vault.records_titled("Before").front());
    });
    QVERIFY(rename_over(newer, dir_->filePath("vault.db")));
    // The window shows the new file's rows without anyone asking.
    QTRY_COMPARE_WITH_TIMEOUT(shown_titles(), QStringList{"Arrived"}, 10000);
    QVERIFY(app_->vault()->key_fits_file());
    QCOMPARE(app_->vault()->password_of(app_->vault()->records_titled("Arrived").front())->text(),
             QStringLiteral("arrived pw"));
}

void TestController::file_replaced_under_another_master_password_data() {
    QTest::addColumn<bool>("given");
    QTest::newRow("the password is given") << true;
    QTest::newRow("the question is declined") << false;
}

void TestController::file_replaced_under_another_master_password() {
    QFETCH(bool, given);
    qputenv("XDG_STATE_HOME", dir_->filePath("state").toUtf8());
    create_vault();
    start();
    QVERIFY(!unlock().seen);
    app_->vault()->add(plain("Before", "me", "before pw"));
    app_->vault_view()->refresh_table();
    const QString other = QStringLiteral("changed on the desktop");
    const QString newer = copy_elsewhere("newer.db", [&](Vault& vault, DatabaseService& db) {
        const auto [hash, salt] = CheapOwner::hash(other);
        vault.apply_rekey(RekeyPlan{db.get_user()->master_password_hash, hash, salt,
                                    EncryptionService::derive_key(other, Base64::decode(salt).value())});
        vault.add(plain("Arrived", "me", "arrived pw"));
    });
    // First a wrong password, then the right one or Cancel; every box is answered and recorded.
    Modal::BoxLog boxes;
    int questions = 0;
    QString asked;
    QTimer person;
    person.setInterval(10);
    connect(&person, &QTimer::timeout, [&] {
        auto* question = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!question || !question->isVisible())
            return;
        ++questions;
        asked = question->labelText();
        if (questions == 1) {
            question->setTextValue(PASSWORD);
            question->accept();
        } else if (given) {
            question->setTextValue(other);
            question->accept();
        } else {
            question->reject();
        }
    });
    person.start();
    QVERIFY(rename_over(newer, dir_->filePath("vault.db")));
    if (!given) {
        QTRY_VERIFY_WITH_TIMEOUT(!app_->is_unlocked(), 20000);
        person.stop();
        QCOMPARE(questions, 2);
        QVERIFY(asked.contains("another machine"));
        QVERIFY(app_->login_view()->notice());
        QVERIFY2(app_->login_view()->notice()->text().contains("another master password"),
                 qPrintable(app_->login_view()->notice()->text()));
        // The file in place opens with the password changed there, whole.
        QVERIFY(!unlock(other).seen);
        QVERIFY(app_->is_unlocked());
        QCOMPARE(shown_titles(), (QStringList{"Arrived", "Before"}));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(app_->vault()->key_fits_file(), 20000);
    QCOMPARE(questions, 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.last().text.contains("not the master password of the vault file now in place"),
             qPrintable(boxes.last().text));
    QTRY_VERIFY(status_line().contains("now in force"));
    QTRY_COMPARE(shown_titles(), (QStringList{"Arrived", "Before"}));
    Vault& vault = *app_->vault();
    QCOMPARE(vault.password_of(vault.records_titled("Arrived").front())->text(), QStringLiteral("arrived pw"));
    // The session writes under the password now in force.
    vault.add(plain("Added after", "me", "after pw"));
    DatabaseService db(dir_->filePath("vault.db"));
    AuthService auth(db);
    const std::unique_ptr<Vault> reopened = auth.unlock(other);
    QVERIFY(reopened);
    QCOMPARE(reopened->password_of(reopened->records_titled("Added after").front())->text(),
             QStringLiteral("after pw"));
}

int main(int argc, char** argv) {
    // The program's own application object, so that its last-resort handler is under test.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
    TestController test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_controller.moc"
