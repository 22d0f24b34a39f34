// Typing a credential into another program's window from the vault screen (Ctrl+Shift+V) and
// with the global shortcut, driven with real X events: the suite runs on a private Xvfb with
// openbox, the keys are pressed with xdotool, and the window typed into is another process.
#include "core/vault.h"
#include "platform/x11_active_window.h"
#include "support/modal.h"
#include "support/typing_target.h"
#include "support/unlocked_vault.h"
#include "support/x_display.h"
#include "ui/auto_type_chooser.h"
#include "ui/global_auto_type.h"
#include "ui/sign_in_actions.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Both ways of matching can find this title: an entry called "Exämple Bank" fits by its name, and
// one whose URL has the host bank.example fits by that host. The name has a letter outside ASCII,
// so a match by name needs the title read without loss.
const QString TITLE = QStringLiteral("Sign in — Exämple Bank 密 — bank.example");
constexpr int WAIT_MS = 15000;

// Waits in an event loop and not with a blocking call, because the keys and window changes xdotool
// causes are handled by this same process while it runs. The process ending, an error or WAIT_MS
// ends the loop.
bool xdotool(const QStringList& arguments) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(WAIT_MS, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xdotool"), arguments);
    loop.exec();
    // After a timeout the process is still running, so the first condition makes the result false.
    // A crash or a non-zero exit code gives false too.
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// target_ and global_ last for the whole suite, while file_, vault_ and view_ are made anew for
// each test. view_ works on vault_, which points into file_, so they must go in the order view_,
// vault_, file_. The members are declared so that destruction, which runs in reverse, keeps that
// order too.
class TestAutoTypeFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void types_the_selected_credential_into_the_previous_window();
    void a_faulty_sequence_types_nothing();
    void global_shortcut_types_the_one_match_at_once();
    void global_shortcut_asks_which_of_several();
    void global_shortcut_says_when_nothing_fits();
    void global_shortcut_asks_for_the_unlock_first();

private:
    void _activate(WId window);
    void _show_view();

    std::unique_ptr<TypingTarget> target_;
    std::unique_ptr<UnlockedVault> file_;
    std::shared_ptr<Vault> vault_;
    std::unique_ptr<VaultView> view_;
    std::unique_ptr<GlobalAutoType> global_;
};

// Runs once before the tests, and Qt Test skips them if it fails. An empty string from apply()
// counts as success; other text is shown by the failed comparison.
void TestAutoTypeFlow::initTestCase() {
    target_ = std::make_unique<TypingTarget>(TITLE);
    QVERIFY2(target_->window() != 0, "the typing target did not start");
    global_ = std::make_unique<GlobalAutoType>();
    QCOMPARE(global_->apply(QStringLiteral("Ctrl+Alt+A"), true), QString());
}

void TestAutoTypeFlow::cleanupTestCase() {
    global_.reset();
    target_.reset();
}

// The target process outlives the single test, so what an earlier one left in it is cleared before
// the next begins.
void TestAutoTypeFlow::init() {
    QVERIFY(target_->clear());
    file_ = std::make_unique<UnlockedVault>();
    // The vault belongs to file_, so this pointer gets a deleter that does nothing; the default
    // one would delete an object it does not own.
    vault_ = std::shared_ptr<Vault>(&file_->vault(), [](Vault*) {});
}

void TestAutoTypeFlow::cleanup() {
    // global_ outlives the view, so it lets go of it before the view is destroyed. This also puts
    // the next test back in the state without a view, on which the unlock test relies.
    global_->set_view(nullptr);
    view_.reset();
    vault_.reset();
    file_.reset();
}

void TestAutoTypeFlow::_activate(WId window) {
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    // xdotool's --sync waits for the window system, not for this process. The shortcuts go by what
    // active_window() has recorded, so a key sent before the record catches up could go to the
    // wrong window.
    QTRY_COMPARE_WITH_TIMEOUT(global_->active_window()->active(), window, WAIT_MS);
}

void TestAutoTypeFlow::_show_view() {
    view_ = std::make_unique<VaultView>(vault_);
    view_->setWindowTitle(QStringLiteral("Corvane Pro"));
    view_->resize(860, 600);
    // The view shares global_'s record of the active window, so the wait in _activate() holds for
    // both ways of typing.
    view_->sign_in_actions().set_active_window(global_->active_window());
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    // Handed over only once the window is exposed. In the unlock test this call is also what lets
    // the waiting shortcut go on.
    global_->set_view(view_.get());
}

void TestAutoTypeFlow::types_the_selected_credential_into_the_previous_window() {
    file_->add("Other", "nobody", "not this one");
    file_->add("Exämple Bank", "jürgen", "Pässwörd 密 😀", "URL: https://bank.example");
    _show_view();
    // The person was in the sign-in form, then came to the vault.
    _activate(target_->window());
    // The order of the two activations matters: the target has to be recorded as active before the
    // vault, or it would not be the previous window that the shortcut types into.
    _activate(view_->winId());
    QTRY_VERIFY(view_->isActiveWindow());
    view_->table()->setFocus();
    // Row 1 is the entry added second. Row 0 would type "nobody", so the check on the fields also
    // shows that the selection is followed.
    view_->table()->selectRow(1);

    // Made before the key is pressed, so the signal cannot slip by unseen.
    QSignalSpy done(&view_->sign_in_actions(), &SignInActions::typing_done);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")}));
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    QCOMPARE(*fields, QStringList({QStringLiteral("jürgen"), QStringLiteral("Pässwörd 密 😀")}));
    // The form's submission comes from another process and may arrive before typing_done is
    // emitted here, so the signal is waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, WAIT_MS);
    QCOMPARE(done.first().first().toBool(), true);
    // The vault stepped aside, and stays so.
    QVERIFY(view_->isMinimized());
}

// {USERNAME}{TAB} before the misspelt placeholder is valid, yet it must not be typed either: the
// sequence is refused as a whole, the message names {PASSWROD}, and the vault window stays up.
void TestAutoTypeFlow::a_faulty_sequence_types_nothing() {
    file_->add("Exämple Bank", "jürgen", "secret", "Auto-Type: {USERNAME}{TAB}{PASSWROD}{ENTER}");
    _show_view();
    _activate(target_->window());
    _activate(view_->winId());
    QTRY_VERIFY(view_->isActiveWindow());
    view_->table()->setFocus();
    view_->table()->selectRow(0);
    Modal::BoxLog boxes;
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")}));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, WAIT_MS);
    QVERIFY2(boxes.last().text.contains(QStringLiteral("{PASSWROD}")), qPrintable(boxes.last().text));
    QVERIFY(!view_->isMinimized());
    // Not a key reached the form.
    QVERIFY(!target_->next("key", 1000));
}

// No row is selected and the vault is not the active window, so the entry can come only from the
// target's title. mail.example.org is not in it, which leaves one match and no question to ask.
void TestAutoTypeFlow::global_shortcut_types_the_one_match_at_once() {
    file_->add("Mail", "ana", "mail pw", "URL: https://mail.example.org");
    // Matched by the host in the title (without "www."), whatever the service is called.
    file_->add("Savings", "jürgen", "bank pw 🔑", "URL: https://www.bank.example/login");
    _show_view();
    _activate(target_->window());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    QCOMPARE(*fields, QStringList({QStringLiteral("jürgen"), QStringLiteral("bank pw 🔑")}));
}

// Two of the three entries fit: "Exämple Bank" by its name and "Savings" by its host. "Mail" fits
// neither way and must be missing from the list.
void TestAutoTypeFlow::global_shortcut_asks_which_of_several() {
    file_->add("Exämple Bank", "first", "pw one");
    file_->add("Savings", "second", "pw two", "URL: https://www.bank.example/");
    file_->add("Mail", "third", "pw three");
    _show_view();
    _activate(target_->window());

    // Filled in by the callback and checked after the typing, since a failed QVERIFY inside the
    // lambda would return from the lambda alone and leave the chooser open.
    QStringList offered;
    bool focused = false;
    Modal::answer(
        [&](QWidget* modal) {
            auto* chooser = qobject_cast<AutoTypeChooser*>(modal);
            // Another dialog in the chooser's place is closed, so the test fails on its checks
            // instead of hanging in that dialog.
            if (!chooser) {
                modal->close();
                return;
            }
            for (int row = 0; row < chooser->list()->count(); ++row)
                offered << chooser->list()->item(row)->text();
            // Keyboard first: the chooser has the focus, although another program's window had it.
            focused = QTest::qWaitFor([chooser] { return chooser->isActiveWindow() && chooser->list()->hasFocus(); },
                                      WAIT_MS);
            // Each key waited for, so Return never overtakes the move it confirms.
            const bool moved = focused && xdotool({QStringLiteral("key"), QStringLiteral("Down")}) &&
                               QTest::qWaitFor([chooser] { return chooser->list()->currentRow() == 1; }, WAIT_MS);
            // If the focus, the move or Return fails, the chooser is dismissed here, or its event
            // loop would keep the test waiting.
            if (!moved || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
                chooser->reject();
        },
        WAIT_MS);
    // Not waited for: the chooser's own event loop runs until the keys answer it.
    QVERIFY(QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    const std::optional<QStringList> fields = target_->next_submission();
    // Checked before the fields, so that a failure names the earliest step that went wrong.
    QVERIFY(focused);
    QCOMPARE(offered, QStringList({QStringLiteral("Exämple Bank — first"),
                                   QStringLiteral("Savings — second (www.bank.example)")}));
    QVERIFY(fields);
    QCOMPARE(*fields, QStringList({QStringLiteral("second"), QStringLiteral("pw two")}));
}

// The message has to quote the whole window title, so the person can see what was compared with
// the entries.
void TestAutoTypeFlow::global_shortcut_says_when_nothing_fits() {
    file_->add("Mail", "ana", "mail pw", "URL: https://mail.example.org");
    _show_view();
    _activate(target_->window());
    Modal::BoxLog boxes;
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, WAIT_MS);
    QCOMPARE(boxes.last().title, QStringLiteral("No Credential Fits"));
    QVERIFY(boxes.last().text.contains(TITLE));
    // The shortcut's own Ctrl and Alt reach the form; nothing typed does.
    QVERIFY(!target_->next("submitted", 1000));
}

// The locked state is played by the absence of a view: cleanup() has detached the last one and
// none is shown yet. The shortcut then emits unlock_requested, and showing the view completes it
// without a second key press, into the window that was active when it was pressed.
void TestAutoTypeFlow::global_shortcut_asks_for_the_unlock_first() {
    file_->add("Exämple Bank", "jürgen", "bank pw");
    _activate(target_->window());
    QSignalSpy unlock(global_.get(), &GlobalAutoType::unlock_requested);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    QTRY_COMPARE_WITH_TIMEOUT(unlock.count(), 1, WAIT_MS);
    // The vault screen comes with the unlock; the credential is typed then.
    _show_view();
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    QCOMPARE(*fields, QStringList({QStringLiteral("jürgen"), QStringLiteral("bank pw")}));
}

// The display comes first: the application object connects to it when it is made.
int main(int argc, char** argv) {
    // Declared before the application, so it is destroyed after it, and the display outlasts the
    // connection to it.
    XDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "test_auto_type_flow: %s\n", qPrintable(display.why()));
        return 1;
    }
    display.use();
    QApplication app(argc, argv);
    TestAutoTypeFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_auto_type_flow.moc"
