/*
 * Drives the unlock screen through its widgets and checks what the person sees, what the core
 * counts and what the file holds afterwards. A test may create an owner, then builds the view,
 * fills in a password and starts the action; the check runs in the background and its result comes
 * as an event, so the test waits in the event loop until it is over. The outcome is a message box
 * or the authenticated signal, which carries the vault. Whether an owner exists when the view is
 * built decides between the first-start and the unlock form, so that order matters.
 */
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/foreign_lock.h"
#include "support/key_pages.h"
#include "support/modal.h"
#include "support/refusing_table.h"
#include "support/unlock_attempt.h"
#include "support/write_barrier.h"
#include "ui/login_view.h"
#include "ui/strength_meter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Scores 4 on the strength meter, so creating a vault with it opens no question about a weak
// password.
const QString RIGHT = QStringLiteral("correct horse battery");
const QString WRONG = QStringLiteral("wrong horse");

// The ways a person can start the action; the confirmation field exists on the first-start screen
// only.
enum class Trigger { Click, ReturnInPassword, ReturnInConfirmation };
// The first two faults strike while the vault is being created; the last lets the creation through
// and refuses the login that follows.
enum class FirstStartFault { ReadOnlyFile, RefusedSettings, RefusedLogin };

// An unlock screen that runs a last action when it starts going, before the screen itself waits
// for a check still under way: a test can let that check go on at exactly that moment.
class ClosingView : public LoginView {
public:
    using LoginView::LoginView;
    // A derived destructor's body runs before the base's, so on_close acts while LoginView is
    // still whole and has not yet begun to wait.
    ~ClosingView() override {
        // Calling an empty std::function throws, which in a destructor ends the program.
        if (on_close)
            on_close();
    }
    std::function<void()> on_close;
};

// Counts the paints of a widget made while the screen is busy checking a password, with the text
// the widget then shows.
class BusyPaints : public QObject {
public:
    // Both references must outlive this object; the filter itself goes when this object is
    // destroyed.
    BusyPaints(const LoginView& view, QAbstractButton& button) : view_(view), button_(button) {
        button_.installEventFilter(this);
    }
    int count = 0;
    QString text;

protected:
    // Filters run before the widget handles the event, so the text read here is the one about to
    // be painted. The base returns false, so the paint goes ahead and is merely counted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && view_.busy()) {
            ++count;
            text = button_.text();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const LoginView& view_;
    QAbstractButton& button_;
};

// The screen as it stood while a box of the attempt was open.
struct StateAtBox {
    Modal::BoxSeen box;
    // Starts as true, and failed_attempts as -1, so that a box that never opened cannot pass for
    // an idle screen with a count.
    bool busy = true;
    QString field;
    QString button;
    int failed_attempts = -1;
};

} // namespace

// Registers the enums with Qt's meta-type system, which addColumn and QFETCH need to carry them in
// a test table.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(FirstStartFault)

// Each test works in a fresh directory that is also the working directory, where the screen
// looks for its logo. The owner records that the unlock tests start from have a cheap hash; the
// first start writes one of the full cost, as the program does.
class TestLoginView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just around each function, so a row
    // starts without the vault of the one before.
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

    void check_shows_it_is_under_way_data();
    void check_shows_it_is_under_way();
    void a_second_action_during_the_check_is_ignored_data();
    void a_second_action_during_the_check_is_ignored();
    void window_paints_and_runs_timers_during_the_check_data();
    void window_paints_and_runs_timers_during_the_check();
    void unlocked_screen_is_cleared_before_it_says_so();
    void screen_closed_during_the_check_leaves_no_vault_data();
    void screen_closed_during_the_check_leaves_no_vault();

private:
    void create_vault(const QString& password) { CheapOwner::create(*db_, password); }
    // Goes through a connection of its own, so the change reaches the file without the service
    // taking part. Without the create flag a missing file is an error rather than a new database.
    void exec(const char* sql) const { SQLite::Database(path_.toStdString(), SQLite::OPEN_READWRITE).exec(sql); }
    // The caller owns the view; as a local of the test it is gone before cleanup drops the
    // services it was built on.
    std::unique_ptr<LoginView> make_view() {
        auto view = std::make_unique<LoginView>(*auth_);
        view->show();
        return view;
    }
    // Types the password, runs the action and waits for its end, answering the box it may show.
    static Modal::BoxSeen attempt(LoginView& view, const QString& password) {
        return UnlockAttempt::run(view, password);
    }
    // Like attempt, and records how the screen stood while the box was open.
    static StateAtBox attempt_seen_at_box(LoginView& view, const QString& password) {
        StateAtBox state;
        // Armed before the action starts. The callback writes into state by reference, which is
        // why the function waits for the attempt before it returns.
        Modal::answer([&](QWidget* modal) {
            state.busy = view.busy();
            state.field = view.pass_input()->text();
            // A disabled button keeps its text, so a marker replaces it; comparing this one string
            // then checks both.
            state.button = view.btn_action()->isEnabled() ? view.btn_action()->text() : QStringLiteral("<disabled>");
            state.failed_attempts = view.auth().failed_attempts();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                state.box.seen = true;
                state.box.title = box->windowTitle();
                state.box.text = box->text();
                state.box.icon = box->icon();
                // The default button answers as Return would; a box without one is left through
                // its escape button.
                box->defaultButton() ? box->defaultButton()->click() : box->escapeButton()->click();
            } else {
                // Closed rather than ignored, since an open modal dialog would hold up the
                // attempt.
                modal->close();
            }
        });
        view.pass_input()->setText(password);
        view.handle_action();
        // QVERIFY leaves its function with a plain return, which one that returns a value cannot
        // use, so the failure is reported by hand.
        if (!UnlockAttempt::wait(&view))
            QTest::qFail("the unlock attempt did not end", __FILE__, __LINE__);
        return state;
    }
    // The vault the spy's first signal handed out.
    static std::shared_ptr<Vault> handed_out(const QSignalSpy& spy) {
        // Null when no signal came, so callers compare the spy's count before they use the result.
        // The recorded arguments hold a reference of their own: the vault lives at least as long
        // as the spy keeps them.
        return spy.isEmpty() ? nullptr : spy.first().first().value<std::shared_ptr<Vault>>();
    }

    QString old_cwd_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    // Declared before auth_, which is built on it, so that it is also destroyed after it.
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
};

void TestLoginView::init() {
    // The working directory belongs to the whole process, so it is remembered here and put back in
    // cleanup.
    old_cwd_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    path_ = dir_->filePath("vault.db");
    db_ = std::make_unique<DatabaseService>(path_);
    auth_ = std::make_unique<AuthService>(*db_);
}

void TestLoginView::cleanup() {
    // The order runs from user to used: auth_ works on db_, db_ on a file in the directory, and
    // the process leaves the directory before it is removed.
    auth_.reset();
    db_.reset();
    QDir::setCurrent(old_cwd_);
    dir_.reset();
}

void TestLoginView::first_start_screen() {
    // No owner has been created, so the view comes up in its first-start form.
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
    QVERIFY(!view->busy());

    // The card is reached as the title's parent, so this also checks that the title sits directly
    // on it.
    auto* card = qobject_cast<QFrame*>(view->title_label()->parentWidget());
    QVERIFY(card);
    QCOMPARE(card->objectName(), QString("card"));
    QCOMPARE(card->minimumWidth(), 450);
    QCOMPARE(card->maximumWidth(), 450);
    auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(40, 40, 40, 40));
    QCOMPARE(layout->spacing(), 25);
    // Logo, title, subtitle, two password rows, strength meter and button make seven; the unlock
    // screen has five, without the confirmation row and the meter.
    QCOMPARE(layout->count(), 7);
    auto* logo_label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    QVERIFY(logo_label);
    // The program's own logo, scaled to 80 x 80.
    QCOMPARE(logo_label->pixmap().size(), QSize(80, 80));
    QCOMPARE(logo_label->styleSheet(), QString("margin-bottom: 5px;"));
    QVERIFY(view->strength_meter());
    // Each password field stands in a row of its own with its eye and Caps Lock warning.
    const QList<QWidget*> expected{logo_label,
                                   view->title_label(),
                                   view->subtitle(),
                                   view->pass_input()->parentWidget(),
                                   view->confirm_input()->parentWidget(),
                                   view->strength_meter(),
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
    // A confirmation field that was merely hidden would still be found here.
    QVERIFY(view->findChildren<QLineEdit*>().size() == 1);
    // The logo is part of the program: shown whatever the working folder holds.
    auto* logo_label = qobject_cast<QLabel*>(view->title_label()->parentWidget()->layout()->itemAt(0)->widget());
    QCOMPARE(logo_label->pixmap().size(), QSize(80, 80));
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
    // With RIGHT in the confirmation the two fields differ, so the absence of a box shows that an
    // empty password is turned away before the comparison.
    if (view->confirm_input())
        view->confirm_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    const QString idle = view->btn_action()->text();

    const Modal::BoxSeen box = attempt(*view, QString());
    QVERIFY(!box.seen);
    QCOMPARE(spy.count(), 0);
    // The file is as the row set it up: no owner was created, and an existing one is still there.
    QCOMPARE(db_->get_user().has_value(), vault_exists);
    QCOMPARE(auth_->failed_attempts(), 0);
    // No check was started.
    QVERIFY(!view->busy());
    QVERIFY(view->btn_action()->isEnabled());
    QCOMPARE(view->btn_action()->text(), idle);
}

void TestLoginView::first_start_mismatch_writes_nothing_data() {
    QTest::addColumn<QString>("confirmation");
    // Differs from RIGHT in the last letter only and has the same length, so nothing short of a
    // full comparison finds it.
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
    // Both fields keep what was typed, so a slip can be corrected without starting over.
    QCOMPARE(view->pass_input()->text(), RIGHT);
    QCOMPARE(view->confirm_input()->text(), confirmation);
    QCOMPARE(view->title_label()->text(), QString("Initialize Vault"));
    QVERIFY(!view->busy());
    QCOMPARE(view->btn_action()->text(), QString("Create Secure Vault"));
}

void TestLoginView::first_start_creates_and_unlocks_in_one_action_data() {
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("button") << Trigger::Click;
    QTest::newRow("return in password") << Trigger::ReturnInPassword;
    QTest::newRow("return in confirmation") << Trigger::ReturnInConfirmation;
}

void TestLoginView::first_start_creates_and_unlocks_in_one_action() {
    QFETCH(Trigger, trigger);
    // Taken before the view exists, so that whatever the whole attempt adds shows against it.
    const qint64 keys_before = KeyPages::kib();
    QVERIFY(keys_before >= 0);
    auto view = make_view();
    view->pass_input()->setText(RIGHT);
    view->confirm_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    // In place before the trigger, so that a box opened by the action itself is counted too.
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
    QVERIFY(UnlockAttempt::wait(view.get()));
    QCOMPARE(log.count(), 0);
    QCOMPARE(spy.count(), 1);
    std::shared_ptr<Vault> vault = handed_out(spy);
    QVERIFY(vault && vault->is_unlocked());
    const auto user = db_->get_user();
    QVERIFY(user);
    // The vault belongs to the row just written, not merely to some owner.
    QCOMPARE(vault->user_id(), user->id);
    QCOMPARE(auth_->failed_attempts(), 0);
    QVERIFY(view->pass_input()->text().isEmpty());
    QVERIFY(view->confirm_input()->text().isEmpty());

    // The vault handed out holds a key; once its last holder drops it, no key is left.
    QVERIFY(KeyPages::kib() > keys_before);
    // The spy's recorded arguments share ownership of the vault; unless they go first, the reset
    // below would not drop the last reference.
    spy.clear();
    vault.reset();
    QCOMPARE(KeyPages::kib(), keys_before);
}

void TestLoginView::strength_meter_follows_typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    // A score of -1 means that there is nothing to estimate, as distinct from the 0 of a password
    // that is guessed at once.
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
    // The bar runs one ahead of the score: -1 shows as 0, an empty bar, and 4 as 5.
    QCOMPARE(meter->bar()->value(), score + 1);
    QCOMPARE(meter->estimate_label()->text(), label);
    // Only the first field is estimated; the confirmation changes nothing.
    QTest::keyClicks(view->confirm_input(), QStringLiteral("Zq8!rT4@wN6^yB3&"));
    QCOMPARE(meter->score(), score);
}

void TestLoginView::weak_master_password_asks_first_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("asked");
    // The button to press; 0 stands for leaving the box with Escape, and goes unused where no
    // question is expected.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("created");
    QTest::newRow("weak, No") << "password" << true << int(QMessageBox::No) << false;
    QTest::newRow("weak, Escape") << "letmein1" << true << 0 << false;
    QTest::newRow("weak, Yes") << "password" << true << int(QMessageBox::Yes) << true;
    // With the row below it marks the threshold: a score of 2 still asks, a score of 3 does not.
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
    // The raw bytes are compared later, which also catches a write that leaves no owner behind.
    // They are read after the view is built, so whatever building it wrote belongs to the state
    // before.
    const QByteArray file_before = [&] {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    Modal::BoxSeen box;
    // The question opens inside the click below, so its answer has to be armed first.
    if (asked)
        Modal::answer_box(&box, answer);
    QTest::mouseClick(view->btn_action(), Qt::LeftButton);
    // Begins after the click, so the question is not in it and a count of 0 means that no further
    // box followed.
    Modal::BoxLog others;
    QVERIFY(UnlockAttempt::wait(view.get()));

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
    if (created)
        QVERIFY(handed_out(spy)->is_unlocked());
    // Declining leaves both the file and the screen untouched, ready for another password.
    if (!created) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), file_before);
        QCOMPARE(view->pass_input()->text(), password);
        QCOMPARE(view->confirm_input()->text(), password);
        QCOMPARE(view->title_label()->text(), QString("Initialize Vault"));
        QCOMPARE(view->btn_action()->text(), QString("Create Secure Vault"));
    }
}

void TestLoginView::wrong_passwords_count_down_then_lock_for_good() {
    create_vault(RIGHT);
    auto view = make_view();
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    // Each box comes once the check is over: counted already, the screen idle again, and the
    // field still as typed; it is emptied when the box is answered.
    for (int remaining = 4; remaining >= 1; --remaining) {
        const StateAtBox state = attempt_seen_at_box(*view, WRONG);
        QCOMPARE(state.box.title, QString("Error"));
        QCOMPARE(state.box.text, QString("Invalid Master Password. %1 attempts remaining.").arg(remaining));
        QCOMPARE(state.box.icon, int(QMessageBox::Warning));
        // The count rises as the remaining tries fall: 4 remaining means 1 failure, 1 remaining
        // means 4.
        QCOMPARE(state.failed_attempts, 5 - remaining);
        QVERIFY(!state.busy);
        QCOMPARE(state.button, QString("Unlock Vault"));
        QCOMPARE(state.field, WRONG);
        QVERIFY(view->pass_input()->text().isEmpty());
        QVERIFY(view->btn_action()->isEnabled());
        QVERIFY(!view->pass_input()->isReadOnly());
    }

    // The fifth failure uses up the last try: another title, another icon, and no number in the
    // text.
    const StateAtBox locked = attempt_seen_at_box(*view, WRONG);
    QCOMPARE(locked.box.title, QString("Locked"));
    QCOMPARE(locked.box.text, QString("Too many failed attempts. App must be restarted."));
    QCOMPARE(locked.box.icon, int(QMessageBox::Critical));
    QCOMPARE(locked.failed_attempts, 5);
    // The button is disabled once the box is answered.
    QCOMPARE(locked.button, QString("Unlock Vault"));
    QVERIFY(!view->btn_action()->isEnabled());
    QVERIFY(view->pass_input()->text().isEmpty());
    // The service knows of the lockout too, which matters because Return in the field can still
    // start an action.
    QVERIFY(auth_->locked_out());

    // The right password no longer helps, typed with Return into the field that stays enabled.
    {
        Modal::BoxLog log;
        view->pass_input()->setText(RIGHT);
        QVERIFY(view->pass_input()->isEnabled());
        QTest::keyClick(view->pass_input(), Qt::Key_Return);
        QVERIFY(UnlockAttempt::wait(view.get()));
        // The attempt is answered with the lockout box alone, and the field is cleared although
        // the password was the right one.
        QCOMPARE(log.count(), 1);
        QCOMPARE(log.last().title, QString("Locked"));
        QVERIFY(view->pass_input()->text().isEmpty());
    }
    {
        Modal::BoxLog log;
        view->pass_input()->setText(RIGHT);
        // The button is disabled, so the click starts nothing: no check and no box.
        QTest::mouseClick(view->btn_action(), Qt::LeftButton);
        QVERIFY(!view->busy());
        QVERIFY(UnlockAttempt::wait(view.get()));
        QCOMPARE(log.count(), 0);
    }
    QCOMPARE(spy.count(), 0);
    // Still 5: attempts refused by the lockout do not raise the count.
    QCOMPARE(auth_->failed_attempts(), 5);
    QVERIFY(!view->btn_action()->isEnabled());
    QCOMPARE(view->btn_action()->text(), QString("Unlock Vault"));
}

void TestLoginView::four_wrong_then_right_unlocks_and_resets_the_count() {
    create_vault(RIGHT);
    auto view = make_view();
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    for (int i = 0; i < 4; ++i)
        QVERIFY(attempt(*view, WRONG).seen);
    // One short of the limit, the last point at which the right password still helps.
    QCOMPARE(auth_->failed_attempts(), 4);

    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(handed_out(spy)->is_unlocked());
    QCOMPARE(auth_->failed_attempts(), 0);

    // Locked again, the next screen counts from five.
    handed_out(spy)->lock();
    // Lets go of the first vault, which the recorded signal still held.
    spy.clear();
    // Built on the same auth_, whose count outlives a screen. Had the success not reset it, this
    // wrong password would be the fifth and bring the lockout box.
    auto next = make_view();
    QCOMPARE(attempt(*next, WRONG).text, QString("Invalid Master Password. 4 attempts remaining."));
}

void TestLoginView::first_start_screen_finding_a_user_logs_in() {
    // Built before an owner exists, so it keeps its first-start form, confirmation field included,
    // when one turns up.
    auto view = make_view();
    // Another process creates the vault while this screen is open.
    {
        // In a block of its own, so the other service is gone before the attempt begins.
        DatabaseService other_db(path_);
        CheapOwner::create(other_db, RIGHT);
    }
    // This would be a mismatch on a real first start; no box appears, so the search for an owner
    // comes before the comparison.
    view->confirm_input()->setText(QStringLiteral("something else"));
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(handed_out(spy)->is_unlocked());
    SQLite::Database file(path_.toStdString(), SQLite::OPEN_READONLY);
    // One owner still: the password was checked against the row found, and no second one was
    // written.
    QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM users").getInt(), 1);
}

void TestLoginView::unlock_screen_finding_no_user_warns_and_does_nothing() {
    create_vault(RIGHT);
    auto view = make_view();
    // Removed behind the view's back, after it has settled on the unlock form.
    exec("DELETE FROM users");
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    const Modal::BoxSeen box = attempt(*view, RIGHT);
    QCOMPARE(box.title, QString("Error"));
    QCOMPARE(box.text, QString("No vault was found. Restart Corvane Pro to create a new one."));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!db_->get_user());
    QCOMPARE(auth_->failed_attempts(), 0);
    // This is no failed guess, so the count stays at 0 and the field is not emptied.
    QCOMPARE(view->pass_input()->text(), RIGHT);
    QVERIFY(!view->busy());
}

void TestLoginView::core_failure_is_shown_and_not_counted_data() {
    // A row uses one of the three columns: the test looks for the garbled file first, then for the
    // refusing table, and otherwise runs the SQL.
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
    // Optional because just one row needs it; once set up, it lives until the end of the test and
    // so covers the attempt.
    std::optional<RefusingTable> refusing;
    if (garble_file) {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These bytes lack the header that SQLite expects at the start of a file, so reading it as
        // a database is refused.
        file.write(QByteArray(4096, 'x'));
    } else if (!refusing_table.isEmpty()) {
        refusing.emplace(path_, refusing_table, QStringLiteral("refused"));
    } else {
        exec(sql.constData());
    }
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    // Read after the fault is in place, so that just the attempt itself lies between the two
    // readings.
    const qint64 keys_before = KeyPages::kib();

    const Modal::BoxSeen box = attempt(*view, RIGHT);
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(spy.count(), 0);
    // No key of the attempt is left anywhere.
    QCOMPARE(KeyPages::kib(), keys_before);
    // A fault of the file says nothing about the password, so it must not use up a try.
    QCOMPARE(auth_->failed_attempts(), 0);
    QVERIFY(view->btn_action()->isEnabled());
    QCOMPARE(view->btn_action()->text(), QString("Unlock Vault"));
}

void TestLoginView::locked_file_during_unlock_is_shown_and_not_counted() {
    create_vault(RIGHT);
    auto view = make_view();
    {
        // Another program holds the file for longer than the 5-second busy wait.
        ForeignLock other(path_, ForeignLock::Kind::Exclusive);
        // SQLite waits for the lock before it gives up, so this attempt takes as long as the busy
        // wait.
        const Modal::BoxSeen box = attempt(*view, RIGHT);
        QCOMPARE(box.title, QString("Vault Error"));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        // SQLite's own wording for a busy database reaches the person.
        QVERIFY2(box.text.contains("database is locked"), qPrintable(box.text));
        QCOMPARE(auth_->failed_attempts(), 0);
        QVERIFY(view->btn_action()->isEnabled());
    }

    // The same screen works once the lock is gone.
    QSignalSpy spy(view.get(), &LoginView::authenticated);
    // Same view, same services: the failure left nothing behind that blocks a second try.
    QVERIFY(!attempt(*view, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(handed_out(spy)->is_unlocked());
}

void TestLoginView::first_start_failure_is_shown_and_leaves_it_locked_data() {
    QTest::addColumn<FirstStartFault>("fault");
    QTest::addColumn<QString>("text");
    // Whether an owner exists afterwards. It is true where the creation had already succeeded and
    // the login after it failed, which the first word of the text tells as well.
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
    const qint64 keys_before = KeyPages::kib();
    Modal::BoxSeen box;
    {
        // Held in optionals inside this block, so that the chosen fault covers the attempt and its
        // object is gone before the file is looked at again.
        std::optional<WriteBarrier> barrier;
        std::optional<RefusingTable> refusing;
        if (fault == FirstStartFault::ReadOnlyFile) {
            barrier.emplace(path_, false);
            // Without a working barrier the vault would simply be created, and the row would fail
            // without showing anything about the screen.
            if (!barrier->active())
                QSKIP("this file system cannot make the vault refuse writes for this user");
        } else if (fault == FirstStartFault::RefusedSettings) {
            refusing.emplace(path_, QStringLiteral("settings"), QStringLiteral("refused"));
        } else {
            // A new owner has no last login yet, so its insert passes the condition and the update
            // that records the login is refused.
            refusing.emplace(path_, QStringLiteral("users"), QStringLiteral("refused"),
                             QStringLiteral("last_login IS NOT NULL"));
        }
        box = attempt(*view, RIGHT);
    }
    QCOMPARE(box.title, QString("Vault Error"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(KeyPages::kib(), keys_before);
    QCOMPARE(auth_->failed_attempts(), 0);
    QCOMPARE(db_->get_user().has_value(), created);
    QVERIFY(view->btn_action()->isEnabled());
    // The button keeps its first-start text even in the row where an owner now exists.
    QCOMPARE(view->btn_action()->text(), QString("Create Secure Vault"));
    // What was typed survives a failure on a first start, so the action can be repeated at once.
    QCOMPARE(view->pass_input()->text(), RIGHT);
    QCOMPARE(view->confirm_input()->text(), RIGHT);
}

void TestLoginView::check_shows_it_is_under_way_data() {
    QTest::addColumn<bool>("first_start");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("under_way");
    QTest::addColumn<QString>("idle");
    QTest::newRow("unlock, right password") << false << RIGHT << "Unlocking…"
                                            << "Unlock Vault";
    QTest::newRow("unlock, wrong password") << false << WRONG << "Unlocking…"
                                            << "Unlock Vault";
    QTest::newRow("first start") << true << RIGHT << "Creating…"
                                 << "Create Secure Vault";
}

void TestLoginView::check_shows_it_is_under_way() {
    QFETCH(bool, first_start);
    QFETCH(QString, password);
    QFETCH(QString, under_way);
    QFETCH(QString, idle);
    if (!first_start)
        create_vault(RIGHT);
    auto view = make_view();
    // Filled with the same password, as a mismatch would end the action before a check started.
    if (first_start)
        view->confirm_input()->setText(password);
    view->pass_input()->setText(password);

    // The result comes as an event, so the state right after the action is the one the person
    // sees while the password is checked, however fast the check.
    Modal::BoxLog boxes;
    view->handle_action();
    QVERIFY(view->busy());
    QCOMPARE(view->btn_action()->text(), under_way);
    QVERIFY(!view->btn_action()->isEnabled());
    // A read-only field still receives keys, so the typing below really tests that they change
    // nothing.
    QVERIFY(view->pass_input()->isReadOnly());
    if (first_start)
        QVERIFY(view->confirm_input()->isReadOnly());
    // What is being checked cannot change under the check.
    QTest::keyClicks(view->pass_input(), QStringLiteral("xyz"));
    QCOMPARE(view->pass_input()->text(), password);
    if (first_start) {
        QTest::keyClicks(view->confirm_input(), QStringLiteral("xyz"));
        QCOMPARE(view->confirm_input()->text(), password);
    }

    QVERIFY(UnlockAttempt::wait(view.get()));
    // A wrong password brings exactly one box, a right one none.
    QCOMPARE(boxes.count(), password == WRONG ? 1 : 0);
    QCOMPARE(view->btn_action()->text(), idle);
    QVERIFY(view->btn_action()->isEnabled());
    QVERIFY(!view->pass_input()->isReadOnly());
    if (first_start)
        QVERIFY(!view->confirm_input()->isReadOnly());
}

void TestLoginView::a_second_action_during_the_check_is_ignored_data() {
    QTest::addColumn<bool>("first_start");
    QTest::addColumn<QString>("password");
    QTest::newRow("unlock, wrong password") << false << WRONG;
    QTest::newRow("unlock, right password") << false << RIGHT;
    QTest::newRow("first start") << true << RIGHT;
}

void TestLoginView::a_second_action_during_the_check_is_ignored() {
    QFETCH(bool, first_start);
    QFETCH(QString, password);
    if (!first_start)
        create_vault(RIGHT);
    auto view = make_view();
    if (first_start)
        view->confirm_input()->setText(password);
    view->pass_input()->setText(password);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    Modal::BoxLog boxes;
    // Starts the one check that counts; the test makes sure that it is under way before asking
    // again.
    QTest::keyClick(view->pass_input(), Qt::Key_Return);
    QVERIFY(view->busy());
    // Every way of asking again while the first check runs.
    QTest::keyClick(view->pass_input(), Qt::Key_Return);
    if (first_start)
        QTest::keyClick(view->confirm_input(), Qt::Key_Return);
    QTest::mouseClick(view->btn_action(), Qt::LeftButton);
    // The disabled button swallows the click above, but this call goes past the widgets, so the
    // screen has to refuse it by its own state.
    view->handle_action();
    QVERIFY(UnlockAttempt::wait(view.get()));

    if (password == WRONG) {
        // A second check of the wrong password would have made this 2 and left 3 attempts in the
        // text.
        QCOMPARE(auth_->failed_attempts(), 1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QString("Invalid Master Password. 4 attempts remaining."));
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(auth_->failed_attempts(), 0);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(spy.count(), 1);
    }
    SQLite::Database file(path_.toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM users").getInt(), 1);
    // A second creation would show in these counts even if the screen had sent a single signal.
    QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM settings").getInt(), 1);
}

void TestLoginView::window_paints_and_runs_timers_during_the_check_data() {
    QTest::addColumn<bool>("first_start");
    QTest::addColumn<QString>("under_way");
    QTest::newRow("unlock") << false << "Unlocking…";
    QTest::newRow("first start") << true << "Creating…";
}

void TestLoginView::window_paints_and_runs_timers_during_the_check() {
    QFETCH(bool, first_start);
    QFETCH(QString, under_way);
    if (!first_start)
        create_vault(RIGHT);
    auto view = make_view();
    // A window that is not yet exposed gets no paints, and without a paint the timer below would
    // not release the lock.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    if (first_start)
        view->confirm_input()->setText(RIGHT);
    view->pass_input()->setText(RIGHT);
    QSignalSpy spy(view.get(), &LoginView::authenticated);

    // Another program's write transaction: the check reads the file and verifies the password,
    // then waits for the lock to record the unlock (or to write the new vault). Only this
    // window's own timer lets it go on, once the window has painted the button as busy and the
    // timer has fired during the check; a window frozen by the check would wait out the
    // 5-second busy wait and fail the unlock instead.
    ForeignLock other(path_, ForeignLock::Kind::Write);
    // Declared after the view, so the filter is gone before the button it watches.
    BusyPaints paints(*view, *view->btn_action());
    int ticks_while_busy = 0;
    QTimer ticker;
    // An interval of 0 fires as soon as the event loop has handled its pending events, so a tick
    // during the check proves that the loop is running.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        if (view->busy())
            ++ticks_while_busy;
        // Neither counter goes back, so once both are above 0 release is called again on each
        // later tick until the timer is stopped.
        if (paints.count > 0 && ticks_while_busy > 0)
            other.release();
    });
    ticker.start();
    view->handle_action();
    QVERIFY(view->busy());

    QVERIFY(UnlockAttempt::wait(view.get()));
    ticker.stop();
    // Shows that the timer let the check go on, rather than the wait running out.
    QVERIFY(!other.held());
    QVERIFY(ticks_while_busy > 0);
    QVERIFY(paints.count > 0);
    // The text at the last busy paint, so the label reached the screen and was not merely set.
    QCOMPARE(paints.text, under_way);
    QCOMPARE(spy.count(), 1);
    QVERIFY(handed_out(spy)->is_unlocked());
}

void TestLoginView::unlocked_screen_is_cleared_before_it_says_so() {
    create_vault(RIGHT);
    auto view = make_view();
    // What the handler of the signal (the program's main window) finds on the screen.
    QString field_at_signal = QStringLiteral("<no signal>");
    // The three variables start at values that the checks below refuse, so a signal that did not
    // come cannot pass.
    bool busy_at_signal = true;
    QString button_at_signal;
    connect(view.get(), &LoginView::authenticated, view.get(), [&](const std::shared_ptr<Vault>& vault) {
        // A failure here returns from the handler alone; the starting values then stay and the
        // checks below fail as well.
        QVERIFY(vault && vault->is_unlocked());
        field_at_signal = view->pass_input()->text();
        busy_at_signal = view->busy();
        button_at_signal = view->btn_action()->isEnabled() ? view->btn_action()->text() : QString("<disabled>");
    });
    QVERIFY(!attempt(*view, RIGHT).seen);
    // A handler may take the screen away at once, so the password has to be gone by the time the
    // signal is sent.
    QCOMPARE(field_at_signal, QString());
    QVERIFY(!busy_at_signal);
    QCOMPARE(button_at_signal, QString("Unlock Vault"));
}

void TestLoginView::screen_closed_during_the_check_leaves_no_vault_data() {
    QTest::addColumn<bool>("first_start");
    QTest::addColumn<QString>("password");
    QTest::newRow("unlock, right password") << false << RIGHT;
    QTest::newRow("unlock, wrong password") << false << WRONG;
    QTest::newRow("first start") << true << RIGHT;
}

void TestLoginView::screen_closed_during_the_check_leaves_no_vault() {
    QFETCH(bool, first_start);
    QFETCH(QString, password);
    if (!first_start)
        create_vault(RIGHT);
    // Taken after the owner is created, so that the comparison at the end covers just the attempt.
    const qint64 keys_before = KeyPages::kib();
    QVERIFY(keys_before >= 0);
    {
        // The check of a right password waits for this lock to record its unlock (or to write the
        // new vault), and goes on only when the screen is already going: it ends, and posts its
        // result, while the screen waits for it.
        ForeignLock other(path_, ForeignLock::Kind::Write);
        // Held by pointer, so the test can destroy the view at a chosen moment while the lock, the
        // spy and the log live on.
        auto view = std::make_unique<ClosingView>(*auth_);
        view->on_close = [&] { other.release(); };
        view->show();
        if (first_start)
            view->confirm_input()->setText(password);
        view->pass_input()->setText(password);
        QSignalSpy spy(view.get(), &LoginView::authenticated);
        Modal::BoxLog boxes;
        view->handle_action();
        QVERIFY(view->busy());
        // Runs on_close, which releases the lock, and then the wait in LoginView's destructor. In
        // the other order a check held up by the lock would have to sit out the busy wait.
        view.reset();
        QVERIFY(!other.held());

        // The result went with the screen, unseen.
        QCoreApplication::sendPostedEvents();
        // Delivers whatever is left in the queue, so that a result that outlived its view would
        // come out now, before the counts are compared.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(boxes.count(), 0);
    }
    // Neither the vault that was unlocked nor the key of the wrong password is left.
    QCOMPARE(KeyPages::kib(), keys_before);
    // The check itself counts the wrong password, so closing the screen early does not win back a
    // try: 1 for the wrong one, 0 for the right one.
    QCOMPARE(auth_->failed_attempts(), password == WRONG ? 1 : 0);

    // The file is whole: the vault created or unlocked meanwhile opens on the next screen.
    QVERIFY(db_->get_user());
    auto next = make_view();
    // Even after a first start cut short, the next screen is the unlock form, because the owner
    // was written.
    QVERIFY(!next->confirm_input());
    QSignalSpy spy(next.get(), &LoginView::authenticated);
    // In the wrong-password row this starts with 1 failure already counted, still below the limit
    // of 5, so the right password unlocks.
    QVERIFY(!attempt(*next, RIGHT).seen);
    QCOMPARE(spy.count(), 1);
    QVERIFY(handed_out(spy)->is_unlocked());
}

// The screen is made of widgets, so the runner has to set up a QApplication; the include below
// brings in the moc code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_MAIN(TestLoginView)
#include "test_login_view.moc"
