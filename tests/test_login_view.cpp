#include "core/auth.h"
#include "core/storage/database.h"
#include "support/modal.h"
#include "support/refusing_table.h"
#include "support/write_barrier.h"
#include "ui/login_view.h"
#include "ui/strength_meter.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>

namespace {

const QString RIGHT = QStringLiteral("correct horse battery");
const QString WRONG = QStringLiteral("wrong horse");

enum class Trigger { Click, ReturnInPassword, ReturnInConfirmation };
enum class FirstStartFault { ReadOnlyFile, RefusedSettings, RefusedLogin };

} // namespace

Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(FirstStartFault)

// Each test works in a fresh directory that is also the working directory, where the screen
// looks for its logo.
class TestLoginView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_screen();
    void unlock_screen();
    void empty_password_does_nothing_data();
    void empty_password_does_nothing();
    void first_start_mismatch_writes_nothing_data();
    void first_start_mismatch_writes_nothing();
    void first_start_creates_and_unlocks_in_one_action_data();
    void first_start_creates_and_unlocks_in_one_action();
    void strength_meter_follows_typing_data();
    void strength_meter_follows_typing();
    void weak_master_password_asks_first_data();
    void weak_master_password_asks_first();
    void wrong_passwords_count_down_then_lock_for_good();
    void four_wrong_then_right_unlocks_and_resets_the_count();
    void first_start_screen_finding_a_user_logs_in();
    void unlock_screen_finding_no_user_warns_and_does_nothing();
    void core_failure_is_shown_and_not_counted_data();
    void core_failure_is_shown_and_not_counted();
    void locked_file_during_unlock_is_shown_and_not_counted();
    void first_start_failure_is_shown_and_leaves_it_locked_data();
    void first_start_failure_is_shown_and_leaves_it_locked();

private:
    void create_vault(const QString& password) { QVERIFY(auth_->initialize_master_password(password)); }
    void exec(const char* sql) const { SQLite::Database(path_.toStdString(), SQLite::OPEN_READWRITE).exec(sql); }
    std::unique_ptr<LoginView> make_view() {
        auto view = std::make_unique<LoginView>(*auth_, *db_);
        view->show();
        return view;
    }
    // Types the password and runs the action, answering the box it may show.
    static Modal::BoxSeen attempt(LoginView& view, const QString& password) {
        Modal::BoxLog log;
        view.pass_input()->setText(password);
        view.handle_action();
        return log.last();
    }

    QString old_cwd_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
};

void TestLoginView::init() {
    old_cwd_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    path_ = dir_->filePath("vault.db");
    db_ = std::make_unique<DatabaseService>(path_);
    auth_ = std::make_unique<AuthService>(*db_);
}

void TestLoginView::cleanup() {
    auth_.reset();
    db_.reset();
    QDir::setCurrent(old_cwd_);
    dir_.reset();
}

void TestLoginView::first_start_screen() {
    // A wide logo must come out within 80 x 80 with its aspect ratio kept.
    QVERIFY(QDir().mkpath("assets"));
    QImage logo(160, 100, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    QVERIFY(logo.save("assets/logo.png"));

    auto view = make_view();
    QCOMPARE(view->title_label()->text(), QString("Initialize Vault"));
    QCOMPARE(view->subtitle()->text(), QString("Create a strong master password to start."));
    QCOMPARE(view->pass_input()->placeholderText(), QString("New Master Password"));
    QVERIFY(view->confirm_input());
    QCOMPARE(view->confirm_input()->placeholderText(), QString("Confirm Master Password"));
    QCOMPARE(view->confirm_input()->echoMode(), QLineEdit::Password);
    QCOMPARE(view->confirm_input()->height(), 45);
    QCOMPARE(view->btn_action()->text(), QString("Create Secure Vault"));
    QCOMPARE(view->title_label()->objectName(), QString("heading"));
    QCOMPARE(view->subtitle()->objectName(), QString("detail_text"));
    QCOMPARE(view->pass_input()->echoMode(), QLineEdit::Password);
    QCOMPARE(view->pass_input()->height(), 45);
    QCOMPARE(view->btn_action()->height(), 55);

    auto* card = qobject_cast<QFrame*>(view->title_label()->parentWidget());
    QVERIFY(card);
    QCOMPARE(card->objectName(), QString("card"));
    QCOMPARE(card->minimumWidth(), 450);
    QCOMPARE(card->maximumWidth(), 450);
    auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(40, 40, 40, 40));
    QCOMPARE(layout->spacing(), 25);
    QCOMPARE(layout->count(), 7);
    auto* logo_label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    QVERIFY(logo_label);
    QCOMPARE(logo_label->pixmap().size(), QSize(80, 50));
    QCOMPARE(logo_label->styleSheet(), QString("margin-bottom: 5px;"));
    QVERIFY(view->strength_meter());
    const QList<QWidget*> expected{logo_label,         view->title_label(),   view->subtitle(),
                                   view->pass_input(), view->confirm_input(), view->strength_meter(),
                                   view->btn_action()};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(layout->itemAt(i)->widget(), expected[i]);
}

void TestLoginView::unlock_screen() {
    create_vault(RIGHT);
    auto view = make_view();
    QCOMPARE(view->title_label()->text(), QString("Corvane Pro"));
    QCOMPARE(view->subtitle()->text(), QString("The most secure vault for your digital life."));
    QCOMPARE(view->pass_input()->placeholderText(), QString("Enter Master Password"));
    QCOMPARE(view->btn_action()->text(), QString("Unlock Vault"));
    QVERIFY(!view->confirm_input());
    QVERIFY(!view->strength_meter());
    QVERIFY(view->findChildren<QLineEdit*>().size() == 1);
    // Without an image file the logo stays empty and nothing complains.
    auto* logo_label = qobject_cast<QLabel*>(view->title_label()->parentWidget()->layout()->itemAt(0)->widget());
    QVERIFY(logo_label->pixmap().isNull());
    QCOMPARE(view->title_label()->parentWidget()->layout()->count(), 5);
}

void TestLoginView::empty_password_does_nothing_data() {
    QTest::addColumn<bool>("vault_exists");
    QTest::newRow("first start, confirmation filled") << false;
    QTest::newRow("unlock") << true;
}

void TestLoginView::empty_password_does_nothing() {
    QFETCH(bool, vault_exists);
    if (vault_exists)
        create_vault(RIGHT);
    auto view = make_view();
    if (view->confirm_input())
        view->confirm_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    const Modal::BoxSeen box = attempt(*view, QString());
    QVERIFY(!box.seen);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(db_->get_user().has_value(), vault_exists);
    QCOMPARE(auth_->failed_attempts(), 0);
    QVERIFY(!auth_->is_authenticated());
}

void TestLoginView::first_start_mismatch_writes_nothing_data() {
    QTest::addColumn<QString>("confirmation");
    QTest::newRow("different") << QString("correct horse batterx");
    QTest::newRow("empty") << QString();
}

void TestLoginView::first_start_mismatch_writes_nothing() {
    QFETCH(QString, confirmation);
    auto view = make_view();
    view->confirm_input()->setText(confirmation);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    const Modal::BoxSeen box = attempt(*view, RIGHT);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, QString("Passwords do not match"));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!db_->get_user());
    QCOMPARE(view->pass_input()->text(), RIGHT);
    QCOMPARE(view->confirm_input()->text(), confirmation);
    QCOMPARE(view->title_label()->text(), QString("Initialize Vault"));
}

void TestLoginView::first_start_creates_and_unlocks_in_one_action_data() {
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("button") << Trigger::Click;
    QTest::newRow("return in password") << Trigger::ReturnInPassword;
    QTest::newRow("return in confirmation") << Trigger::ReturnInConfirmation;
}

void TestLoginView::first_start_creates_and_unlocks_in_one_action() {
    QFETCH(Trigger, trigger);
    auto view = make_view();
    view->pass_input()->setText(RIGHT);
    view->confirm_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    Modal::BoxLog log;
    switch (trigger) {
    case Trigger::Click:
        QTest::mouseClick(view->btn_action(), Qt::LeftButton);
        break;
    case Trigger::ReturnInPassword:
        QTest::keyClick(view->pass_input(), Qt::Key_Return);
        break;
    case Trigger::ReturnInConfirmation:
        QTest::keyClick(view->confirm_input(), Qt::Key_Return);
        break;
    }
    QCOMPARE(log.count(), 0);
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth_->is_authenticated());
    const auto user = db_->get_user();
    QVERIFY(user);
    QCOMPARE(auth_->current_user_id(), std::optional<qint64>(user->id));
    QCOMPARE(auth_->failed_attempts(), 0);
}

void TestLoginView::strength_meter_follows_typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    QTest::newRow("nothing") << "" << -1 << "";
    QTest::newRow("common word") << "password" << 0 << "Estimated 0 bits: guessed in less than a second";
    QTest::newRow("two words and digits") << "bluehorse42" << 3 << "Estimated 29 bits: guessed in 9 minutes";
    QTest::newRow("sentence") << RIGHT << 4 << "Estimated 48 bits: would take 11 years to guess offline";
}

void TestLoginView::strength_meter_follows_typing() {
    QFETCH(QString, typed);
    QFETCH(int, score);
    QFETCH(QString, label);
    auto view = make_view();
    // Something first, so that going back to nothing is a change too.
    QTest::keyClicks(view->pass_input(), QStringLiteral("x"));
    QTest::keyClick(view->pass_input(), Qt::Key_Backspace);
    QTest::keyClicks(view->pass_input(), typed);
    const StrengthMeter* meter = view->strength_meter();
    QCOMPARE(meter->score(), score);
    QCOMPARE(meter->bar()->value(), score + 1);
    QCOMPARE(meter->estimate_label()->text(), label);
    // Only the first field is estimated; the confirmation changes nothing.
    QTest::keyClicks(view->confirm_input(), QStringLiteral("Zq8!rT4@wN6^yB3&"));
    QCOMPARE(meter->score(), score);
}

void TestLoginView::weak_master_password_asks_first_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("created");
    QTest::newRow("weak, No") << "password" << true << int(QMessageBox::No) << false;
    QTest::newRow("weak, Escape") << "letmein1" << true << 0 << false;
    QTest::newRow("weak, Yes") << "password" << true << int(QMessageBox::Yes) << true;
    QTest::newRow("score 2, Yes") << "horsecarrot" << true << int(QMessageBox::Yes) << true;
    QTest::newRow("score 3 asks nothing") << "bluehorse42" << false << 0 << true;
}

void TestLoginView::weak_master_password_asks_first() {
    QFETCH(QString, password);
    QFETCH(bool, asked);
    QFETCH(int, answer);
    QFETCH(bool, created);
    auto view = make_view();
    view->pass_input()->setText(password);
    view->confirm_input()->setText(password);
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    const QByteArray file_before = [&] {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    Modal::BoxSeen box;
    if (asked)
        Modal::answer_box(&box, answer);
    Modal::BoxLog others;
    QTest::mouseClick(view->btn_action(), Qt::LeftButton);

    QCOMPARE(box.seen, asked);
    if (asked) {
        QCOMPARE(box.title, QString("Weak Master Password"));
        QCOMPARE(box.text, QString("This master password could be guessed quickly. Anyone who copies vault.db can "
                                   "try guesses offline. Use it anyway?"));
        QCOMPARE(box.icon, int(QMessageBox::Question));
    }
    QCOMPARE(others.count(), 0);
    QCOMPARE(spy.count(), created ? 1 : 0);
    QCOMPARE(db_->get_user().has_value(), created);
    QCOMPARE(auth_->is_authenticated(), created);
    if (!created) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), file_before);
        QCOMPARE(view->pass_input()->text(), password);
        QCOMPARE(view->confirm_input()->text(), password);
        QCOMPARE(view->title_label()->text(), QString("Initialize Vault"));
    }
}

void TestLoginView::wrong_passwords_count_down_then_lock_for_good() {
    create_vault(RIGHT);
    auto view = make_view();
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    for (int remaining = 4; remaining >= 1; --remaining) {
        const Modal::BoxSeen box = attempt(*view, WRONG);
        QCOMPARE(box.title, QString("Error"));
        QCOMPARE(box.text, QString("Invalid Master Password. %1 attempts remaining.").arg(remaining));
        QCOMPARE(box.icon, int(QMessageBox::Warning));
        QVERIFY(view->pass_input()->text().isEmpty());
        QVERIFY(view->btn_action()->isEnabled());
    }

    Modal::BoxSeen box = attempt(*view, WRONG);
    QCOMPARE(box.title, QString("Locked"));
    QCOMPARE(box.text, QString("Too many failed attempts. App must be restarted."));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY(!view->btn_action()->isEnabled());
    QVERIFY(view->pass_input()->text().isEmpty());

    // The right password no longer helps, typed with Return into the field that stays enabled.
    {
        Modal::BoxLog log;
        view->pass_input()->setText(RIGHT);
        QVERIFY(view->pass_input()->isEnabled());
        QTest::keyClick(view->pass_input(), Qt::Key_Return);
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.last().title, QString("Locked"));
        QVERIFY(view->pass_input()->text().isEmpty());
    }
    {
        Modal::BoxLog log;
        view->pass_input()->setText(RIGHT);
        QTest::mouseClick(view->btn_action(), Qt::LeftButton);
        QCOMPARE(log.count(), 0);
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(!auth_->is_authenticated());
    QVERIFY(!view->btn_action()->isEnabled());
}

void TestLoginView::four_wrong_then_right_unlocks_and_resets_the_count() {
    create_vault(RIGHT);
    auto view = make_view();
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    for (int i = 0; i < 4; ++i)
        QVERIFY(attempt(*view, WRONG).seen);

    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth_->is_authenticated());
    QCOMPARE(auth_->failed_attempts(), 0);

    auth_->logout();
    auto next = make_view();
    QCOMPARE(attempt(*next, WRONG).text, QString("Invalid Master Password. 4 attempts remaining."));
}

void TestLoginView::first_start_screen_finding_a_user_logs_in() {
    auto view = make_view();
    // Another process creates the vault while this screen is open.
    {
        DatabaseService other_db(path_);
        AuthService other_auth(other_db);
        QVERIFY(other_auth.initialize_master_password(RIGHT));
    }
    view->confirm_input()->setText(QStringLiteral("something else"));
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth_->is_authenticated());
    SQLite::Database file(path_.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM users").getInt(), 1);
}

void TestLoginView::unlock_screen_finding_no_user_warns_and_does_nothing() {
    create_vault(RIGHT);
    auto view = make_view();
    exec("DELETE FROM users");
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    const Modal::BoxSeen box = attempt(*view, RIGHT);
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, QString("No vault was found. Restart Corvane Pro to create a new one."));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!db_->get_user());
    QCOMPARE(auth_->failed_attempts(), 0);
    QCOMPARE(view->pass_input()->text(), RIGHT);
}

void TestLoginView::core_failure_is_shown_and_not_counted_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("garble_file");
    QTest::addColumn<QString>("refusing_table");
    QTest::newRow("file is no database") << QByteArray() << true << QString();
    QTest::newRow("salt does not decode") << QByteArray("UPDATE users SET salt = 'A'") << false << QString();
    // Fails after the key is derived: the screen must not leave the vault unlocked.
    QTest::newRow("last login cannot be written") << QByteArray() << false << QStringLiteral("users");
}

void TestLoginView::core_failure_is_shown_and_not_counted() {
    QFETCH(QByteArray, sql);
    QFETCH(bool, garble_file);
    QFETCH(QString, refusing_table);
    create_vault(RIGHT);
    auto view = make_view();
    std::optional<RefusingTable> refusing;
    if (garble_file) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    } else if (!refusing_table.isEmpty()) {
        refusing.emplace(path_, refusing_table, QStringLiteral("refused"));
    } else {
        exec(sql.constData());
    }
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    const Modal::BoxSeen box = attempt(*view, RIGHT);
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!auth_->is_authenticated());
    QCOMPARE(auth_->failed_attempts(), 0);
    QVERIFY(view->btn_action()->isEnabled());
}

void TestLoginView::locked_file_during_unlock_is_shown_and_not_counted() {
    create_vault(RIGHT);
    auto view = make_view();
    {
        // Another program holds the file for longer than the 5-second busy wait.
        SQLite::Database other(path_.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN EXCLUSIVE");
        const Modal::BoxSeen box = attempt(*view, RIGHT);
        QCOMPARE(box.title, QString("Vault Error"));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QVERIFY2(box.text.contains("database is locked"), qPrintable(box.text));
        QVERIFY(!auth_->is_authenticated());
        QCOMPARE(auth_->failed_attempts(), 0);
        QVERIFY(view->btn_action()->isEnabled());
        other.exec("ROLLBACK");
    }

    // The same screen works once the lock is gone.
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(auth_->is_authenticated());
}

void TestLoginView::first_start_failure_is_shown_and_leaves_it_locked_data() {
    QTest::addColumn<FirstStartFault>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("created");
    QTest::newRow("vault file read-only")
        << FirstStartFault::ReadOnlyFile
        << QStringLiteral("Creating the vault failed: attempt to write a readonly database") << false;
    QTest::newRow("settings row refused")
        << FirstStartFault::RefusedSettings
        << QStringLiteral("Creating the vault failed: CHECK constraint failed: refused") << false;
    // Fails after the key is derived: the screen must not leave the vault unlocked.
    QTest::newRow("login cannot be recorded")
        << FirstStartFault::RefusedLogin
        << QStringLiteral("Unlocking the vault failed: CHECK constraint failed: refused") << true;
}

void TestLoginView::first_start_failure_is_shown_and_leaves_it_locked() {
    QFETCH(FirstStartFault, fault);
    QFETCH(QString, text);
    QFETCH(bool, created);
    auto view = make_view();
    view->confirm_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    Modal::BoxSeen box;
    {
        std::optional<WriteBarrier> barrier;
        std::optional<RefusingTable> refusing;
        if (fault == FirstStartFault::ReadOnlyFile) {
            barrier.emplace(path_, false);
            if (!barrier->active())
                QSKIP("this file system cannot make the vault refuse writes for this user");
        } else if (fault == FirstStartFault::RefusedSettings) {
            refusing.emplace(path_, QStringLiteral("settings"), QStringLiteral("refused"));
        } else {
            refusing.emplace(path_, QStringLiteral("users"), QStringLiteral("refused"),
                             QStringLiteral("last_login IS NOT NULL"));
        }
        box = attempt(*view, RIGHT);
    }
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!auth_->is_authenticated());
    QCOMPARE(auth_->current_user_id(), std::nullopt);
    QCOMPARE(auth_->failed_attempts(), 0);
    QCOMPARE(db_->get_user().has_value(), created);
    QVERIFY(view->btn_action()->isEnabled());
    QCOMPARE(view->pass_input()->text(), RIGHT);
    QCOMPARE(view->confirm_input()->text(), RIGHT);
}

QTEST_MAIN(TestLoginView)
#include "test_login_view.moc"
