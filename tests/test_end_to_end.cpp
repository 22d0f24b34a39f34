#include "core/auth_service.h"
#include "core/storage/settings_service.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlock_attempt.h"
#include "ui/copy_notice.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

using Person::click;
using Person::Credential;

namespace {

const QString MASTER = QStringLiteral("Kestrel over the fjörd, 1987!");

const Credential WEBMAIL{QStringLiteral("Webmail"), QStringLiteral("alice@example.org"),
                         QStringLiteral("Zq7!vR2#kLm9@Tx"), QStringLiteral("Recovery phrase: amber falcon")};
// Nine lower-case letters: a weak password for the audit.
const Credential GARDEN{QStringLiteral("Garden Club"), QStringLiteral("bob"), QStringLiteral("sunflower"),
                        QStringLiteral("Locker code is under the gnome")};

int g_argc = 1;
char g_name[] = "test_end_to_end";
char* g_argv[] = {g_name, nullptr};

// Sends what the program writes to standard output into a file until finish(). The test
// library logs Qt's own warnings to standard output too; meanwhile they go to standard error, so
// that only the program's console output is captured. Should a check fail before finish(), the
// captured text (the test's own failure report included) goes back out.
class StdoutCapture {
public:
    StdoutCapture() {
        file_.open();
        flush();
        saved_ = dup(STDOUT_FILENO);
        dup2(file_.handle(), STDOUT_FILENO);
        previous_handler_ = qInstallMessageHandler(to_stderr);
    }
    ~StdoutCapture() {
        if (saved_ >= 0) {
            const QByteArray text = finish();
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fflush(stdout);
        }
    }
    QByteArray finish() {
        if (saved_ >= 0) {
            qInstallMessageHandler(previous_handler_);
            flush();
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
        QFile reader(file_.fileName());
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray("<unreadable>");
    }

private:
    static void flush() {
        std::cout.flush();
        std::fflush(stdout);
    }
    static void to_stderr(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    QTemporaryFile file_;
    int saved_ = -1;
    QtMessageHandler previous_handler_ = nullptr;
};

// Text and painted colour of each label in the audit report's result card.
struct ReportLine {
    QString text;
    QString colour;
};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void a_person_uses_the_vault_from_first_start_to_auto_lock();

private:
    // Clicks "➕ Add New" and fills the credential dialog; true when it was filled and saved.
    bool add_credential(const Credential& credential) {
        Person::DialogSeen seen;
        Person::fill_next_credential_dialog(credential, &seen);
        click(Person::button_with_text(app_->vault_view(), QStringLiteral("➕ Add New")));
        return seen.seen && seen.saved;
    }
    // Clicks "Apply Configuration Changes" and answers the box that follows.
    Modal::BoxSeen apply_settings() {
        Modal::BoxSeen box;
        Modal::answer_box(&box);
        click(Person::button_with_text(app_->settings_view(), QStringLiteral("Apply Configuration Changes")));
        return box;
    }

    QString root_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CorvaneApp> app_;
};

void TestEndToEnd::initTestCase() {
    root_ = QDir::currentPath();
}

void TestEndToEnd::cleanup() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    StyleRes::apply(*qApp, Theme::Dark);
    QDir::setCurrent(root_);
    dir_.reset();
}

void TestEndToEnd::a_person_uses_the_vault_from_first_start_to_auto_lock() {
    // A fresh working directory, empty: the program brings its images with it.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    QVERIFY(!QFile::exists("vault.db"));

    StdoutCapture console;
    app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
    QStackedWidget* window = app_->main_stack();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // First start: the new master password twice, then "Create Secure Vault".
    LoginView* login = app_->login_view();
    QCOMPARE(window->currentWidget(), login);
    QCOMPARE(login->title_label()->text(), QStringLiteral("Initialize Vault"));
    QVERIFY(login->confirm_input());
    Person::type(login->pass_input(), MASTER);
    Person::type(login->confirm_input(), MASTER);
    QCOMPARE(login->pass_input()->text(), MASTER);
    QCOMPARE(login->confirm_input()->text(), MASTER);
    QCOMPARE(login->btn_action()->text(), QStringLiteral("Create Secure Vault"));
    {
        // The vault is made and its password checked beside the window, which says so meanwhile.
        Modal::BoxLog boxes;
        click(login->btn_action());
        QCOMPARE(login->btn_action()->text(), QStringLiteral("Creating…"));
        QVERIFY(!login->btn_action()->isEnabled());
        QVERIFY(UnlockAttempt::wait(login));
        QCOMPARE(boxes.count(), 0);
    }
    QVERIFY(app_->is_unlocked());
    MainWindow* main_window = app_->main_window();
    QVERIFY(main_window);
    QCOMPARE(window->currentWidget(), main_window);
    QCOMPARE(main_window->content_stack()->currentWidget(), app_->vault_view());
    // The window lays itself out, as it does before anyone can click.
    QTRY_VERIFY(app_->vault_view()->isVisible());
    QCoreApplication::sendPostedEvents();

    // Settings first: a clipboard delay of 5 seconds.
    click(main_window->btn_settings());
    SettingsView* settings = app_->settings_view();
    QCOMPARE(main_window->content_stack()->currentWidget(), settings);
    QCOMPARE(settings->sb_clip()->value(), 30);
    Person::retype(settings->sb_clip(), QStringLiteral("5"));
    QCOMPARE(settings->sb_clip()->value(), 5);
    Modal::BoxSeen safe = apply_settings();
    QCOMPARE(safe.title, QStringLiteral("Safe"));
    QCOMPARE(safe.text, QStringLiteral("Your preferences have been saved successfully."));
    QCOMPARE(app_->settings_service()->clipboard_clear_seconds(), 5);

    // Two credentials through the credential dialog.
    click(main_window->btn_vault());
    VaultView* vault = app_->vault_view();
    QCOMPARE(main_window->content_stack()->currentWidget(), vault);
    QTableView* table = vault->table();
    QCOMPARE(table->model()->rowCount(), 0);
    QVERIFY(add_credential(WEBMAIL));
    QVERIFY(add_credential(GARDEN));
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(Person::shown_titles(table), (QStringList{WEBMAIL.title, GARDEN.title}));
    QCOMPARE(table->model()->index(1, 1).data().toString(), GARDEN.username);
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("••••••••"));

    // Search: by service in another case, by a word found only in the notes, then cleared.
    QLineEdit* search = vault->search_bar();
    Person::type(search, QStringLiteral("MAIL"));
    QCOMPARE(Person::shown_titles(table), QStringList{WEBMAIL.title});
    Person::retype(search, QStringLiteral("gnome"));
    QCOMPARE(Person::shown_titles(table), QStringList{GARDEN.title});
    Person::retype(search, QStringLiteral("nowhere to be found"));
    QCOMPARE(Person::shown_titles(table), QStringList());
    auto* clear_button = search->findChild<QToolButton*>();
    QVERIFY(clear_button);
    click(clear_button);
    QCOMPARE(search->text(), QString());
    QCOMPARE(Person::shown_titles(table), (QStringList{WEBMAIL.title, GARDEN.title}));

    // Copy the first password: on the clipboard at once, said by the notice under the table with
    // its countdown, gone 5 seconds later together with the notice.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("what was there before"));
    QVERIFY(!Person::row_button(table, 0, QStringLiteral("Copy")).isNull());
    QElapsedTimer since_copy;
    since_copy.start();
    {
        Modal::BoxLog boxes;
        QVERIFY(Person::click_row_button(table, 0, QStringLiteral("Copy")));
        QCOMPARE(boxes.count(), 0);
    }
    const CopyNotice* notice = app_->vault_view()->copy_notice();
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith(QStringLiteral("Password of %1 copied — clears in ").arg(WEBMAIL.title)),
             qPrintable(notice->text()));
    QCOMPARE(clipboard->text(), WEBMAIL.password);
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), 10000);
    QVERIFY2(since_copy.elapsed() >= 5000, qPrintable(QString::number(since_copy.elapsed())));
    QTRY_VERIFY(notice->text().isEmpty());

    // The audit: one weak password ("sunflower"), none reused.
    QList<ReportLine> report;
    QString report_title;
    Person::answer_next_dialog(QStringLiteral("Got it"), [&](QDialog* dialog) {
        report_title = dialog->windowTitle();
        if (auto* card = dialog->findChild<QFrame*>(QStringLiteral("card")))
            for (auto* label : card->findChildren<QLabel*>())
                report << ReportLine{label->text(), label->palette().color(label->foregroundRole()).name().toUpper()};
    });
    click(Person::button_with_text(vault, QStringLiteral("🛡️ Audit")));
    QCOMPARE(report_title, QStringLiteral("Security Health Check"));
    QCOMPARE(report.size(), 2);
    QCOMPARE(report[0].text, QStringLiteral("⚠️ Weak Passwords Found:  1"));
    // The dark theme's colours, the theme in force.
    QCOMPARE(report[0].colour, QStringLiteral("#FF5252"));
    QCOMPARE(report[1].text, QStringLiteral("🔄 Reused Passwords Found: 0"));
    QCOMPARE(report[1].colour, QStringLiteral("#00E676"));

    // Settings again: the light theme and a 3-minute auto-lock, applied.
    click(main_window->btn_settings());
    QComboBox* theme = settings->combo_theme();
    QCOMPARE(theme->currentText(), QStringLiteral("Dark (Pro)"));
    QTest::keyClick(theme, Qt::Key_Down);
    QCOMPARE(theme->currentText(), QStringLiteral("Light (Standard)"));
    Person::retype(settings->sb_lock(), QStringLiteral("3"));
    QCOMPARE(settings->sb_lock()->value(), 3);
    safe = apply_settings();
    QCOMPARE(safe.title, QStringLiteral("Safe"));
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    QCOMPARE(StyleRes::theme_in_force(), Theme::Light);
    QVERIFY(app_->lock_timer()->isActive());
    QCOMPARE(app_->lock_timer()->interval(), 3 * 60 * 1000);

    // Log out with the sidebar button: a new unlock screen, in unlock mode.
    click(main_window->btn_logout());
    QVERIFY(!app_->is_unlocked());
    login = app_->login_view();
    QCOMPARE(window->currentWidget(), login);
    QCOMPARE(login->title_label()->text(), QStringLiteral("Corvane Pro"));
    QVERIFY(!login->confirm_input());
    QCOMPARE(login->btn_action()->text(), QStringLiteral("Unlock Vault"));

    // Unlock again with Return: the saved settings are read back.
    Person::type(login->pass_input(), MASTER);
    QCOMPARE(login->pass_input()->text(), MASTER);
    {
        Modal::BoxLog boxes;
        QTest::keyClick(login->pass_input(), Qt::Key_Return);
        QCOMPARE(login->btn_action()->text(), QStringLiteral("Unlocking…"));
        QVERIFY(UnlockAttempt::wait(login));
        QCOMPARE(boxes.count(), 0);
    }
    QVERIFY(app_->is_unlocked());
    main_window = app_->main_window();
    QCOMPARE(window->currentWidget(), main_window);
    QCOMPARE(main_window->content_stack()->currentWidget(), app_->vault_view());
    QVERIFY(main_window->btn_vault()->isChecked());
    QVERIFY(!main_window->btn_settings()->isChecked());
    QFrame* sidebar = main_window->sidebar();
    QCOMPARE(sidebar->grab().toImage().pixelColor(sidebar->width() / 2, sidebar->height() - 5), QColor("#F8F9FA"));
    QCOMPARE(app_->settings_view()->sb_lock()->value(), 3);
    QCOMPARE(app_->settings_view()->sb_clip()->value(), 5);
    QCOMPARE(app_->settings_view()->combo_theme()->currentText(), QStringLiteral("Light (Standard)"));
    QVERIFY(app_->lock_timer()->isActive());
    QCOMPARE(app_->lock_timer()->interval(), 3 * 60 * 1000);
    QCOMPARE(Person::shown_titles(app_->vault_view()->table()), (QStringList{WEBMAIL.title, GARDEN.title}));

    // Nobody touches anything until the lock timer runs out (shortened from 3 minutes).
    app_->lock_timer()->start(30);
    QTRY_VERIFY_WITH_TIMEOUT(!app_->is_unlocked(), 5000);
    // The lock stopped the count; timeouts that still came would find the vault locked and stay
    // silent.
    QVERIFY(!app_->lock_timer()->isActive());
    QSignalSpy later(app_->lock_timer(), &QTimer::timeout);
    app_->lock_timer()->start(5);
    QTRY_VERIFY(later.count() >= 3);
    QCOMPARE(window->currentWidget(), app_->login_view());
    QVERIFY(!app_->login_view()->confirm_input());
    QCOMPARE(app_->main_stack()->indexOf(main_window), -1);
    QCOMPARE(console.finish(), QByteArray("Vault auto-locked due to inactivity.\n"));
}

int main(int argc, char** argv) {
    // The program's own application object, as the real run has it.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    app->setAttribute(Qt::AA_Use96Dpi, true);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_end_to_end.moc"
