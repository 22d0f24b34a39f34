// The everyday path on a real X display with a window manager, typed at with real key presses:
// unlock, find a credential and copy it, add one with a generated password, and the faults a
// person meets on the way (where the focus goes, what a write does to the search and the
// selection, what the wheel changes). Each key goes to whatever has the focus, as a person's does.

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/modal.h"
#include "support/unlocked_vault.h"
#include "support/x_display.h"
#include "ui/change_password_dialog.h"
#include "ui/copy_notice.h"
#include "ui/generator_view.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/password_field.h"
#include "ui/settings_view.h"
#include "ui/strength_meter.h"
#include "ui/style_res.h"
#include "ui/vault_table_model.h"
#include "ui/vault_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The one master password for every session here: init creates the owner with it, unlock() types
// it, and the tests that write from a second session unlock with it.
const QString MASTER = QStringLiteral("everyday master words");
const QString BANK = QStringLiteral("Bank of Examples");
const QString BANK_ACCOUNT = QStringLiteral("anna.berg");
const QString BANK_PASSWORD = QStringLiteral("Bank-pass-7!q");
const QString CHARLIE = QStringLiteral("Charlie Forum");
// Records get their texts from the keys a person types there; long waits only on a busy machine.
constexpr int WAIT_MS = 15000;

// Set in main before the tests run. It points to a local of main that lives until QTest::qExec has
// returned.
const XDisplay* g_display = nullptr;
// The argument count and vector live at file level so that they outlast each CorvaneApp that init
// builds from them. The name is a writable array because argv takes char*, not const char*.
int g_argc = 1;
char g_name[] = "test_everyday";
char* g_argv[] = {g_name, nullptr};

// Forty credentials as a person has them; only the bank's holds the word "bank" anywhere.
std::vector<PlainCredential> forty_credentials() {
    // The order matters: the bank comes first and Charlie second, and a test finds Charlie as
    // stored()[1]. The loop adds numbers 2 to 39, which makes 38 and 40 in all, with names padded
    // to two digits such as "Service 02".
    std::vector<PlainCredential> credentials;
    credentials.push_back(plain(BANK, BANK_ACCOUNT, BANK_PASSWORD, QStringLiteral("branch on the corner")));
    credentials.push_back(plain(CHARLIE, QStringLiteral("charlie"), QStringLiteral("Charlie-pw-1"), QString()));
    for (int i = 2; i < 40; ++i)
        credentials.push_back(plain(QStringLiteral("Service %1").arg(i, 2, 10, QLatin1Char('0')),
                                    QStringLiteral("user%1@example.com").arg(i), QStringLiteral("pw-%1-Xq9!").arg(i),
                                    QStringLiteral("note %1").arg(i)));
    return credentials;
}

QPoint centre_on_screen(const QWidget* widget, QRect part = {}) {
    // The part is in the widget's own coordinates, and a null one means the whole widget. For a
    // table cell the widget must be the viewport, because visualRect() counts from there.
    return widget->mapToGlobal((part.isNull() ? widget->rect() : part).center());
}

bool click(const QWidget* widget, QRect part = {}) {
    const QPoint at = centre_on_screen(widget, part);
    // Reports only whether the click was sent. What it brings about comes later through the event
    // loop, so callers wait for the effect with a QTRY check.
    return g_display->click_at(at.x(), at.y());
}

// Counts the events of one type the window system delivers (of one key, for key events): a test
// that expects nothing to come of some input waits until that input has arrived and been handled.
class Arrivals : public QObject {
public:
    // A filter on the application object sees the events of every object in the GUI thread.
    // QObject removes it when the counter is destroyed, so a counter works just for the scope it
    // stands in.
    explicit Arrivals(QEvent::Type type, int key = 0) : type_(type), key_(key) { qApp->installEventFilter(this); }
    int count() const { return count_; }

protected:
    // Qt hands one key press to the QWindow first and then to the focus widget and perhaps its
    // parents. isWindowType() is true for the QWindow alone, so one press counts as one. The cast
    // to QKeyEvent is reached only with a key set, so a key may be given only together with a key
    // event type.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Counted where the window system hands it over, once, before the window passes it on.
        if (event->type() == type_ && watched->isWindowType() &&
            (key_ == 0 || static_cast<QKeyEvent*>(event)->key() == key_))
            ++count_;
        // False lets the event go on: the counter watches and must not swallow what the test
        // sends.
        return false;
    }

private:
    QEvent::Type type_;
    // 0 stands for any key, and is the value to use for events that are not key events.
    int key_;
    int count_ = 0;
};

// One xdotool call for each key stroke, as xdotool names keys ("Down", "ctrl+c").
bool keys(const QStringList& strokes) {
    // Stops at the first stroke that could not be sent, so later keys do not act on a state the
    // missing one should have made.
    for (const QString& stroke : strokes)
        if (!g_display->key(stroke))
            return false;
    return true;
}

// Calls action with the next modal window once the window manager has made it the active one, so
// that the keys it sends reach that window. A window still open long after (a key went elsewhere)
// is closed, so that the test fails where it waits instead of waiting for ever.
void answer_active(std::function<void(QWidget*)> action, int timeout_ms = WAIT_MS) {
    // Must be called before the key or click that opens the dialog, as that call may not return
    // until the dialog closes. A QVERIFY that fails inside the action leaves only the action, not
    // the test, so each test also sets a variable in there and waits for it afterwards.
    Modal::answer(
        [action = std::move(action)](QWidget* modal) {
            // The wait below runs the event loop, in which the dialog can be closed and deleted.
            // The guarded pointer then turns null instead of dangling.
            const QPointer<QWidget> window(modal);
            // Not active in time: the action's own checks then say what went wrong.
            if (!QTest::qWaitFor([&] { return !window || window->isActiveWindow(); }, WAIT_MS))
                qWarning("the dialog never became the active window");
            // The window went away during the wait, so there is nothing left to act on.
            if (!window)
                return;
            // Dialogs go by done(), which asks nothing; a question on top of one goes first.
            QTimer::singleShot(4 * WAIT_MS, window, [window] {
                qWarning("closing a window the test's keys did not close");
                // Owned by the application and not by the window, so that it can go on until the
                // window is gone. It runs every 100 ms because one round closes one window: with a
                // question on top of the dialog, the first round takes the question and a later
                // one the dialog.
                auto* closer = new QTimer(qApp);
                QObject::connect(closer, &QTimer::timeout, closer, [window, closer] {
                    if (!window || !window->isVisible()) {
                        // This runs inside the timer's own signal, where deleting it outright
                        // would pull it from under the caller; deleteLater() waits for the event
                        // loop.
                        closer->deleteLater();
                        return;
                    }
                    // The topmost modal window goes first. If none is modal any more but the
                    // watched window still shows, the window itself is taken.
                    QWidget* top = QApplication::activeModalWidget();
                    if (auto* dialog = qobject_cast<QDialog*>(top ? top : window.data()))
                        dialog->done(QDialog::Rejected);
                    else if (top)
                        top->close();
                });
                closer->start(100);
            });
            // The closing timer is already set at this point, so it also covers an action that
            // gives up early and leaves its dialog open.
            action(modal);
        },
        timeout_ms);
}

} // namespace

// Lets a Theme stand in a data column of the generator test.
Q_DECLARE_METATYPE(Theme)

class TestEveryday : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init and cleanup around every test function and every data row, so each row
    // starts with a new directory, a new vault and a locked application.
    void init();
    void cleanup();

    void caps_lock_is_told_at_the_unlock();
    void find_and_copy_right_after_unlock_data();
    void find_and_copy_right_after_unlock();
    void vault_keys_work_wherever_the_focus_is_data();
    void vault_keys_work_wherever_the_focus_is();
    void a_save_keeps_the_search_and_the_delete_names_the_record();
    void add_with_a_generated_password();
    void notes_take_lines_tab_leaves_and_ctrl_return_saves();
    void selection_follows_its_record_while_a_dialog_is_open_data();
    void selection_follows_its_record_while_a_dialog_is_open();
    void wheel_changes_only_a_control_with_the_focus_data();
    void wheel_changes_only_a_control_with_the_focus();
    void generator_shows_whole_at_the_opening_size_data();
    void generator_shows_whole_at_the_opening_size();
    void table_and_texts_show_whole_at_the_opening_size();
    void change_of_master_password_shows_its_heading_and_strength();
    void audit_lines_show_whole();

private:
    // Types the master password into the unlock screen and Return, as a person does, and waits
    // for the vault screen in the active window.
    void unlock();
    // What is in the database now, read past the application's own copy.
    std::vector<VaultItem> stored() const;
    VaultView* vault_view() const { return app_->vault_view(); }

    // Members are destroyed from the last to the first, so the application goes before the
    // directory it works in, the same order that cleanup follows.
    QString old_cwd_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CorvaneApp> app_;
};

void TestEveryday::init() {
    old_cwd_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    // DatabaseService is given no path anywhere in these tests, so the current directory has to be
    // the temporary one before the first of them is made.
    QVERIFY(dir_->isValid() && QDir::setCurrent(dir_->path()));
    {
        // The owner and the forty records are written in a scope of their own, so that this vault
        // and its database are closed before the application starts.
        DatabaseService db;
        CheapOwner::create(db, MASTER);
        AuthService auth(db);
        const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
        QVERIFY(vault);
        vault->add(forty_credentials());
    }
    app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
    // Three waits, from the outside in: the window manager has made the window active, Qt knows
    // it, and the password field has the focus. Real keys go wherever the display sends them, so a
    // key typed before all three hold could be lost.
    QTRY_COMPARE_WITH_TIMEOUT(g_display->active_window_title(), QStringLiteral("Corvane Pro"), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(app_->main_stack()->isActiveWindow(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), app_->login_view()->pass_input(), WAIT_MS);
}

void TestEveryday::cleanup() {
    // The application goes first, while its directory still exists.
    app_.reset();
    // No event loop runs between two tests, so objects given to deleteLater() would live on into
    // the next one. The null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back to the old directory before the temporary one is removed, so the process never stands
    // in a directory that is gone.
    QDir::setCurrent(old_cwd_);
    dir_.reset();
}

void TestEveryday::unlock() {
    // No click is needed first: init has waited until the password field has the focus.
    QVERIFY(g_display->type(MASTER));
    QVERIFY(keys({QStringLiteral("Return")}));
    // The main window and the vault view may still be null before the unlock, so the pointers are
    // tested before isVisible(). The wait is four times WAIT_MS because the master password has to
    // be checked first.
    QTRY_VERIFY_WITH_TIMEOUT(app_->main_window() && app_->vault_view() && app_->vault_view()->isVisible(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(app_->main_stack()->isActiveWindow(), WAIT_MS);
    // Compared with the database and not with a fixed 40, since a test may add records before it
    // unlocks. A failed check returns from this function only, which is why each caller asks
    // currentTestFailed() next.
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->model()->rowCount(), int(stored().size()), WAIT_MS);
}

std::vector<VaultItem> TestEveryday::stored() const {
    // A new connection on each call, so a test sees what was really written. The tests rely on
    // records coming in the order they were added: [1] is the second and back() the newest.
    DatabaseService db;
    return db.get_vault_items(db.get_user()->id);
}

void TestEveryday::caps_lock_is_told_at_the_unlock() {
    // The field has no accessor on the login view, so it is reached as the parent of its input.
    // The cast gives null if the input sits in anything else.
    auto* field = qobject_cast<PasswordField*>(app_->login_view()->pass_input()->parentWidget());
    QVERIFY(field);
    QVERIFY(!field->caps_warning()->isVisible());
    QVERIFY(keys({QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT(field->caps_warning()->isVisible(), WAIT_MS);
    // The second press also cleans up: the lock belongs to the display, which all tests share, and
    // would otherwise carry over into the typing that follows.
    QVERIFY(keys({QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT(!field->caps_warning()->isVisible(), WAIT_MS);
    // The eye shows what was typed and takes no focus from the field.
    QVERIFY(g_display->type(QStringLiteral("abc")));
    QTRY_COMPARE_WITH_TIMEOUT(field->input()->text(), QStringLiteral("abc"), WAIT_MS);
    QVERIFY(click(field->reveal()));
    QTRY_COMPARE_WITH_TIMEOUT(field->input()->echoMode(), QLineEdit::Normal, WAIT_MS);
    QCOMPARE(QApplication::focusWidget(), field->input());
}

void TestEveryday::find_and_copy_right_after_unlock_data() {
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("strokes");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("notice");
    QTest::newRow("words, Ctrl+C") << "bank" << QStringList{"ctrl+c"} << BANK_PASSWORD
                                   << "Password of Bank of Examples copied — clears in ";
    // The same copy made from the table: Down moves on from the search field to the match before
    // Ctrl+C is pressed.
    QTest::newRow("words, Down, Ctrl+C") << "bank" << QStringList{"Down", "ctrl+c"} << BANK_PASSWORD
                                         << "Password of Bank of Examples copied — clears in ";
    // Finds the record by its account instead of its name. The notice for an account names no time
    // for clearing, while the two for a password do.
    QTest::newRow("words, Ctrl+B") << "anna" << QStringList{"ctrl+b"} << BANK_ACCOUNT
                                   << "Account of Bank of Examples copied";
}

void TestEveryday::find_and_copy_right_after_unlock() {
    QFETCH(QString, words);
    QFETCH(QStringList, strokes);
    QFETCH(QString, copied);
    QFETCH(QString, notice);
    unlock();
    if (QTest::currentTestFailed())
        return;
    // Two rows copy the same password, so without a known text in between, what an earlier row
    // left on the clipboard could pass for a copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The first key after the unlock already searches: the field has the focus.
    QCOMPARE(QApplication::focusWidget(), vault_view()->search_bar());
    Modal::BoxLog boxes;
    QVERIFY(g_display->type(words));
    // The copy keys wait until the search has narrowed the table to the one match; sent sooner,
    // they could act on another record.
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->model()->rowCount(), 1, WAIT_MS);
    QWidget* focus_before_copy = nullptr;
    for (const QString& stroke : strokes) {
        // Taken anew before each stroke, so that after the loop it holds the focus just before the
        // copy. Down may move the focus, and that move is allowed.
        focus_before_copy = QApplication::focusWidget();
        QVERIFY(keys({stroke}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), copied, WAIT_MS);
    // The search words and at most two keys.
    QVERIFY(strokes.size() <= 2);
    // For "bank" and Ctrl+C this prints 5 keys = 4 search characters + 1.
    std::printf("find and copy (%s): %d keys = %d search characters + %d\n", qPrintable(QTest::currentDataTag()),
                int(words.size() + strokes.size()), int(words.size()), int(strokes.size()));
    // Said in the window, asked nowhere: the focus stays where the copy was made.
    QTRY_VERIFY_WITH_TIMEOUT(vault_view()->copy_notice()->text().startsWith(notice), WAIT_MS);
    QCOMPARE(QApplication::focusWidget(), focus_before_copy);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestEveryday::vault_keys_work_wherever_the_focus_is_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("stroke");
    // Three places times two strokes make six rows, named like "table row, ctrl+n".
    for (const char* place : {"search field", "sidebar button", "table row"})
        for (const char* stroke : {"ctrl+f", "ctrl+n"})
            QTest::addRow("%s, %s", place, stroke) << QString(place) << QString(stroke);
}

void TestEveryday::vault_keys_work_wherever_the_focus_is() {
    QFETCH(QString, place);
    QFETCH(QString, stroke);
    unlock();
    if (QTest::currentTestFailed())
        return;
    QTableView* table = vault_view()->table();
    // "search field" has no branch because the focus is there after the unlock.
    if (place == "sidebar button") {
        QVERIFY(click(app_->main_window()->btn_vault()));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), app_->main_window()->btn_vault(), WAIT_MS);
    } else if (place == "table row") {
        QVERIFY(click(table->viewport(), table->visualRect(table->model()->index(1, 0))));
        QTRY_COMPARE_WITH_TIMEOUT(vault_view()->selected_id(), vault_view()->id_at(1), WAIT_MS);
    }
    if (stroke == "ctrl+f") {
        // setText() fills the field without giving it the focus, so the stroke has to bring the
        // focus back and also select the old words, which the next typing then replaces.
        vault_view()->search_bar()->setText(QStringLiteral("old"));
        QVERIFY(keys({stroke}));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), vault_view()->search_bar(), WAIT_MS);
        QCOMPARE(vault_view()->search_bar()->selectedText(), QStringLiteral("old"));
        return;
    }
    QString opened;
    answer_active(
        [&](QWidget* modal) {
            // Any other modal window leaves the title empty, so the check at the end fails, yet
            // Escape is still sent to close it.
            if (qobject_cast<ItemDialog*>(modal))
                opened = modal->windowTitle();
            QVERIFY(keys({QStringLiteral("Escape")}));
        },
        WAIT_MS);
    QVERIFY(keys({stroke}));
    QTRY_COMPARE_WITH_TIMEOUT(opened, QStringLiteral("Credential Details"), WAIT_MS);
}

void TestEveryday::a_save_keeps_the_search_and_the_delete_names_the_record() {
    unlock();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(g_display->type(QStringLiteral("bank")));
    // Return opens the match, so it is sent only after the table is down to that one row.
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->model()->rowCount(), 1, WAIT_MS);
    // Return opens the match; a change and Return saves it.
    bool saved = false;
    answer_active(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<ItemDialog*>(modal);
            QVERIFY(dialog);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->t_in(), WAIT_MS);
            // End drops any selection and puts the cursor behind the name, so the typed text is
            // added and does not replace "Bank of Examples".
            QVERIFY(keys({QStringLiteral("End")}));
            QVERIFY(g_display->type(QStringLiteral(" Ltd")));
            QTRY_COMPARE_WITH_TIMEOUT(dialog->t_in()->text(), BANK + QStringLiteral(" Ltd"), WAIT_MS);
            QVERIFY(keys({QStringLiteral("Return")}));
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), WAIT_MS);
            // Reached only if every check above held and the dialog closed, so the wait after the
            // stroke also catches an action that stopped halfway.
            saved = true;
        },
        WAIT_MS);
    QVERIFY(keys({QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(saved, WAIT_MS);

    // The search stands, with its one row selected: Ctrl+C copies the bank's password.
    QCOMPARE(vault_view()->search_bar()->text(), QStringLiteral("bank"));
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->model()->rowCount(), 1, WAIT_MS);
    // The table shows the new name, so the row was read again after the save and is not the one
    // from before.
    QCOMPARE(vault_view()->model()->index(0, 0).data().toString(), BANK + QStringLiteral(" Ltd"));
    QCOMPARE(vault_view()->selected_id(), vault_view()->id_at(0));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(keys({QStringLiteral("ctrl+c")}));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), BANK_PASSWORD, WAIT_MS);

    // Delete asks about that record by its names; Escape keeps it.
    QString question;
    answer_active(
        [&](QWidget* modal) {
            // A window that is not a message box leaves the question empty, and the comparison
            // below then fails.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                question = box->text();
            QVERIFY(keys({QStringLiteral("Escape")}));
        },
        WAIT_MS);
    // Down goes first because a line edit uses Delete for its own text; from the row it is a
    // request to delete the record.
    QVERIFY(keys({QStringLiteral("Down"), QStringLiteral("Delete")}));
    QTRY_COMPARE_WITH_TIMEOUT(question, QStringLiteral("Delete \"Bank of Examples Ltd\" (anna.berg)?"), WAIT_MS);
    // The count is read only after the question has closed, or it could be taken before an
    // unwanted delete had happened.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), WAIT_MS);
    QCOMPARE(stored().size(), std::size_t(40));
}

void TestEveryday::add_with_a_generated_password() {
    unlock();
    if (QTest::currentTestFailed())
        return;
    const QString name = QStringLiteral("Library");
    const QString account = QStringLiteral("me");
    // Ctrl+N, the name, Tab, the account, Ctrl+G for a password, Return.
    QStringList strokes;
    // The whole entry is made by keys, in the order a person fills in the form. The variables
    // captured here belong to the test, which stays in its waits below until the record is stored.
    answer_active(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<ItemDialog*>(modal);
            QVERIFY(dialog);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->t_in(), WAIT_MS);
            QVERIFY(g_display->type(name));
            QVERIFY(keys({QStringLiteral("Tab")}));
            QVERIFY(g_display->type(account));
            QVERIFY(keys({QStringLiteral("ctrl+g")}));
            // Return must wait for the password to appear, or the record could be saved without
            // one.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->p_in()->text().isEmpty(), WAIT_MS);
            QVERIFY(keys({QStringLiteral("Return")}));
            // Kept only for the count printed below: 7 characters for "Library", 2 for "me" and
            // these 4 strokes make 13 keys. Being the last step, it stays empty if a check above
            // fails.
            strokes = {"ctrl+n", "Tab", "ctrl+g", "Return"};
        },
        WAIT_MS);
    QVERIFY(keys({QStringLiteral("ctrl+n")}));
    // The database is polled because the save happens inside the application; forty records and
    // the new one make 41.
    QTRY_COMPARE_WITH_TIMEOUT(stored().size(), std::size_t(41), WAIT_MS);
    std::printf("add with a generated password: %d keys = %d characters of names + %d\n",
                int(name.size() + account.size() + strokes.size()), int(name.size() + account.size()),
                int(strokes.size()));
    const VaultItem added = stored().back();
    QCOMPARE(added.title, name);
    QCOMPARE(added.username.value_or(QString()), account);
    // Asks the application's own vault for the password, as the item read from the database does
    // not give it directly. The length is checked only from below, since the text differs on each
    // run.
    QVERIFY(app_->vault()->password_of(added).value().size() >= 16);
    // The new record is the one selected: Ctrl+C copies it.
    QTRY_VERIFY_WITH_TIMEOUT(vault_view()->selected_id() == std::optional<qint64>(added.id), WAIT_MS);
}

void TestEveryday::notes_take_lines_tab_leaves_and_ctrl_return_saves() {
    unlock();
    if (QTest::currentTestFailed())
        return;
    QString focus_after_tab;
    answer_active(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<ItemDialog*>(modal);
            QVERIFY(dialog);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->t_in(), WAIT_MS);
            QVERIFY(g_display->type(QStringLiteral("Notes test")));
            // Tab from field to field up to the notes.
            for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != dialog->n_in(); ++tabs) {
                // Each Tab waits until the focus has moved before the loop looks again; otherwise
                // a Tab sent too early could overshoot the notes. The limit of 12 ends the loop if
                // the notes are never reached.
                QWidget* was = QApplication::focusWidget();
                QVERIFY(keys({QStringLiteral("Tab")}));
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != was, WAIT_MS);
            }
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->n_in(), WAIT_MS);
            QVERIFY(g_display->type(QStringLiteral("line one")));
            // In the notes Return has to start a new line, while in the title field of the same
            // dialog it saves.
            QVERIFY(keys({QStringLiteral("Return")}));
            QVERIFY(g_display->type(QStringLiteral("line two")));
            QTRY_COMPARE_WITH_TIMEOUT(dialog->n_in()->toPlainText(), QStringLiteral("line one\nline two"), WAIT_MS);
            // A Return that also saved would have closed the dialog by now.
            QVERIFY(dialog->isVisible());
            // Tab leaves the notes instead of landing in them; Shift+Tab comes back.
            QVERIFY(keys({QStringLiteral("Tab")}));
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != dialog->n_in(), WAIT_MS);
            // The class name is kept as text because the widget may be gone once the dialog
            // closes. The test asks only that some widget took the focus, not which one.
            focus_after_tab = QApplication::focusWidget()->metaObject()->className();
            // A Tab character added to the notes would show here.
            QCOMPARE(dialog->n_in()->toPlainText(), QStringLiteral("line one\nline two"));
            QVERIFY(keys({QStringLiteral("shift+Tab")}));
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->n_in(), WAIT_MS);
            QVERIFY(keys({QStringLiteral("ctrl+Return")}));
        },
        WAIT_MS);
    QVERIFY(keys({QStringLiteral("ctrl+n")}));
    QTRY_COMPARE_WITH_TIMEOUT(stored().size(), std::size_t(41), WAIT_MS);
    QVERIFY(!focus_after_tab.isEmpty());
    const VaultItem added = stored().back();
    QCOMPARE(added.title, QStringLiteral("Notes test"));
    QCOMPARE(app_->vault()->notes_of(added).value().text(), QStringLiteral("line one\nline two"));
}

void TestEveryday::selection_follows_its_record_while_a_dialog_is_open_data() {
    QTest::addColumn<bool>("open_one_removed");
    QTest::newRow("another record added elsewhere") << false;
    QTest::newRow("the open record removed elsewhere") << true;
}

void TestEveryday::selection_follows_its_record_while_a_dialog_is_open() {
    QFETCH(bool, open_one_removed);
    unlock();
    if (QTest::currentTestFailed())
        return;
    QTableView* table = vault_view()->table();
    // The row is looked up by the record's id, since the order on the screen need not be the order
    // in which the records were stored.
    const int row = vault_view()->model()->row_of(stored()[1].id);
    QVERIFY(row >= 0);
    QCOMPARE(vault_view()->model()->index(row, 0).data().toString(), CHARLIE);
    // The id stays the same when rows move, so it is what the selection is compared with after the
    // table has been read again.
    const qint64 charlie = stored()[1].id;
    QVERIFY(click(table->viewport(), table->visualRect(table->model()->index(row, 0))));
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->selected_id(), std::optional<qint64>(charlie), WAIT_MS);

    // Return opens it; meanwhile another program writes; Escape closes it unchanged.
    answer_active(
        [&](QWidget* modal) {
            QVERIFY(qobject_cast<ItemDialog*>(modal));
            // A second connection with its own unlocked vault stands in for the other program. It
            // writes while the dialog is open, so the application has to find the change by
            // itself.
            DatabaseService other;
            AuthService auth(other);
            const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
            QVERIFY(vault);
            // "Aardvark" comes before "Charlie Forum" by name. In a table ordered by name it
            // pushes Charlie down a row, so a selection kept by row number would end on the wrong
            // record.
            if (open_one_removed)
                QCOMPARE(vault->remove(*vault->record(charlie)), WriteOutcome::Written);
            else
                vault->add(plain(QStringLiteral("Aardvark"), QStringLiteral("a"), QStringLiteral("pw")));
            QVERIFY(keys({QStringLiteral("Escape")}));
        },
        WAIT_MS);
    QVERIFY(keys({QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), WAIT_MS);
    // Forty less the removed record, or forty and the added one. The selection is compared only
    // after this, when the table has taken in the change.
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->model()->rowCount(), open_one_removed ? 39 : 41, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(vault_view()->selected_id(),
                              open_one_removed ? std::nullopt : std::optional<qint64>(charlie), WAIT_MS);
    if (!open_one_removed)
        return;
    // Nothing selected, so Delete asks about nothing and removes nothing.
    Modal::BoxLog boxes;
    // A count of zero boxes proves nothing until the key has been handled, so the arrival of
    // Delete at the window is waited for first.
    const Arrivals deletes(QEvent::KeyPress, Qt::Key_Delete);
    QVERIFY(keys({QStringLiteral("Delete")}));
    QTRY_VERIFY_WITH_TIMEOUT(deletes.count() > 0, WAIT_MS);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(stored().size(), std::size_t(39));
}

void TestEveryday::wheel_changes_only_a_control_with_the_focus_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("clipboard delay") << "clipboard delay";
    QTest::newRow("theme") << "theme";
    QTest::newRow("generator length") << "generator length";
}

void TestEveryday::wheel_changes_only_a_control_with_the_focus() {
    QFETCH(QString, control);
    unlock();
    if (QTest::currentTestFailed())
        return;
    MainWindow* window = app_->main_window();
    SettingsView* settings = app_->settings_view();
    QWidget* target = nullptr;
    // Reads any of the three controls as a number, the position of the slider, the row of the
    // theme list or the seconds of the spin box, so the steps below are the same for all.
    std::function<int()> value;
    if (control == "generator length") {
        QVERIFY(click(window->btn_generator()));
        target = app_->generator_view()->length_slider();
        value = [target] { return qobject_cast<QSlider*>(target)->value(); };
    } else {
        QVERIFY(click(window->btn_settings()));
        if (control == "theme") {
            target = settings->combo_theme();
            value = [target] { return qobject_cast<QComboBox*>(target)->currentIndex(); };
        } else {
            target = settings->sb_clip();
            value = [target] { return qobject_cast<QSpinBox*>(target)->value(); };
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(target->isVisible(), WAIT_MS);
    // Real clicks and wheel steps land on screen positions, so every scroll area around the
    // control is moved until the control can be seen.
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(target);
    // Read before any wheel event, and used again at the end as the value still in force.
    const int before = value();

    // Scrolling past it changes nothing.
    const QPoint at = centre_on_screen(target);
    // An unchanged value means something only once the wheel events have arrived, so they are
    // counted.
    const Arrivals wheels(QEvent::Wheel);
    // X sends the wheel as buttons: 5 is down and 4 is up. Two steps down and one up are three
    // events that do not cancel out, so a control that took them would end one step away from
    // where it began.
    QVERIFY(g_display->click_at(at.x(), at.y(), 5, 2));
    QVERIFY(g_display->click_at(at.x(), at.y(), 4, 1));
    QTRY_VERIFY_WITH_TIMEOUT(wheels.count() >= 3, WAIT_MS);
    QCOMPARE(value(), before);
    QVERIFY(!target->hasFocus());
    // The theme list stops here because a click on a combo box opens its list, which would then
    // take the wheel itself.
    if (control == "theme")
        return;

    // Chosen by a click, it takes the wheel.
    QVERIFY(keys({QStringLiteral("Escape")}));
    QVERIFY(click(target));
    QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), WAIT_MS);
    // Read again after the click, since a click on a slider or spin box can change the value by
    // itself and must not pass for the wheel's work.
    const int clicked = value();
    QVERIFY(g_display->click_at(at.x(), at.y(), 4, 2));
    QTRY_VERIFY_WITH_TIMEOUT(value() != clicked, WAIT_MS);
    // Only the settings have a value waiting to be applied; the length in the generator has none.
    if (control == "generator length")
        return;

    // Not in force yet, and marked so; leaving asks, and Put Back restores what is in force.
    QTRY_VERIFY_WITH_TIMEOUT(settings->pending_note()->isVisible(), WAIT_MS);
    QVERIFY(settings->pending_note()->text().contains(QStringLiteral("Clipboard Clearing Delay")));
    QVERIFY(target->property("unapplied").toBool());
    // The settings service still gives the old delay, so the control has changed but the setting
    // has not.
    QCOMPARE(app_->settings_service()->clipboard_clear_seconds(), qint64(before));
    QString asked;
    answer_active(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            asked = box->windowTitle();
            // Put Back is the box's Discard button. It is found by its role and not its text, and
            // then clicked with the real pointer.
            QAbstractButton* put_back = box->button(QMessageBox::Discard);
            QVERIFY(put_back);
            QVERIFY(click(put_back));
        },
        WAIT_MS);
    // Leaving the settings is what raises the question, so the answer is arranged before this
    // click.
    QVERIFY(click(window->btn_vault()));
    QTRY_COMPARE_WITH_TIMEOUT(asked, QStringLiteral("Unapplied Settings"), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(vault_view()->isVisible(), WAIT_MS);
    // The control is back at the value from before the first wheel step, which is also the one the
    // service kept.
    QCOMPARE(value(), before);
    QVERIFY(!settings->pending_note()->isVisible());
}

void TestEveryday::generator_shows_whole_at_the_opening_size_data() {
    QTest::addColumn<Theme>("theme");
    QTest::newRow("dark") << Theme::Dark;
    QTest::newRow("light") << Theme::Light;
}

void TestEveryday::generator_shows_whole_at_the_opening_size() {
    QFETCH(Theme, theme);
    unlock();
    if (QTest::currentTestFailed())
        return;
    // Applied before the generator is opened, so its sizes are measured with the fonts and margins
    // of this theme.
    StyleRes::apply(*qApp, theme);
    // The checks below mean something only at this size, so another opening size fails here with a
    // clear reason.
    QCOMPARE(app_->main_stack()->size(), QSize(1100, 750));
    QVERIFY(click(app_->main_window()->btn_generator()));
    GeneratorView* generator = app_->generator_view();
    QTRY_VERIFY_WITH_TIMEOUT(generator->isVisible(), WAIT_MS);
    auto* scroll = generator->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // A scroll bar whose maximum is 0 has nothing to scroll, so the whole page fits. It is waited
    // for because the layout settles after the view is shown.
    QTRY_COMPARE_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum(), 0, WAIT_MS);
    QPushButton* generate = nullptr;
    // The button is found by the words on it; a changed label fails at the check after the loop.
    for (QPushButton* button : generator->findChildren<QPushButton*>())
        if (button->text().contains(QStringLiteral("Generate New Password")))
            generate = button;
    QVERIFY(generate);
    // The button's place is turned into coordinates of the viewport, the same ones the viewport's
    // rect() uses, so contains() can tell whether all of it is in view.
    const QRect in_view(generate->mapTo(scroll->viewport(), QPoint(0, 0)), generate->size());
    QVERIFY(scroll->viewport()->rect().contains(in_view));
    QVERIFY(scroll->viewport()->rect().contains(
        QRect(generator->password_display()->mapTo(scroll->viewport(), QPoint(0, 0)),
              generator->password_display()->size())));
}

void TestEveryday::table_and_texts_show_whole_at_the_opening_size() {
    unlock();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(app_->main_stack()->size(), QSize(1100, 750));
    // Rows a person sees at once, every one of them whole.
    QTableView* table = vault_view()->table();
    // A row counts only if its first cell lies fully inside the viewport. A row cut off at the
    // lower edge does not, nor do those further down.
    int whole_rows = 0;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0))))
            ++whole_rows;
    std::printf("rows in view at 1100x750: %d\n", whole_rows);
    QVERIFY2(whole_rows >= 10, qPrintable(QString::number(whole_rows)));
    // The longest account of the forty shows whole beside its cell's padding.
    const QString account = QStringLiteral("user39@example.com");
    // The width of the text in the table's own font plus 12 pixels on each side, 24 in all.
    const int needed = table->fontMetrics().horizontalAdvance(account) + 2 * 12;
    std::printf("account column %d px for %d px of text and padding\n", table->columnWidth(VaultTableModel::ACCOUNT),
                needed);
    QVERIFY(table->columnWidth(VaultTableModel::ACCOUNT) >= needed);

    // A 64-character password shows whole in the generator.
    QVERIFY(click(app_->main_window()->btn_generator()));
    GeneratorView* generator = app_->generator_view();
    QTRY_VERIFY_WITH_TIMEOUT(generator->isVisible(), WAIT_MS);
    // Set directly, as only the room for the text matters here. The wait below makes sure that the
    // shown password has the new length before it is measured.
    generator->length_slider()->setValue(64);
    QLineEdit* shown = generator->password_display();
    QTRY_COMPARE_WITH_TIMEOUT(shown->text().size(), 64, WAIT_MS);
    // The style is asked for the part of the field left for text, after frame and padding. The
    // plain width of the widget would be too generous.
    QStyleOptionFrame option;
    option.initFrom(shown);
    const int room = shown->style()->subElementRect(QStyle::SE_LineEditContents, &option, shown).width();
    QVERIFY2(QFontMetrics(shown->font()).horizontalAdvance(shown->text()) <= room,
             qPrintable(QStringLiteral("%1 px of text in %2 px")
                            .arg(QFontMetrics(shown->font()).horizontalAdvance(shown->text()))
                            .arg(room)));
}

void TestEveryday::change_of_master_password_shows_its_heading_and_strength() {
    unlock();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(click(app_->main_window()->btn_settings()));
    QPushButton* change = nullptr;
    for (QPushButton* button : app_->settings_view()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Change Master Password"))
            change = button;
    QVERIFY(change);
    QTRY_VERIFY_WITH_TIMEOUT(change->isVisible(), WAIT_MS);
    // The click further down goes to a screen position, so the button has to be scrolled into view
    // first.
    app_->settings_view()->scroll()->ensureWidgetVisible(change);
    // The scores start at -1, which tells "never measured" from a true score of 0. A strong_score
    // of 0 or more later means the action got as far as the meter.
    int heading_room = 0, heading_needs = 0, weak_score = -1, strong_score = -1;
    bool eye_beside_each = false;
    answer_active(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<ChangePasswordDialog*>(modal);
            QVERIFY(dialog);
            // The widths are final only once the window is laid out and on the screen.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            heading_room = dialog->heading()->contentsRect().width();
            heading_needs = dialog->heading()->fontMetrics().horizontalAdvance(dialog->heading()->text());
            // Set to true only here, inside the action, and turned false by the first of the three
            // inputs that does not sit in a PasswordField.
            eye_beside_each = true;
            for (QLineEdit* input : {dialog->current_input(), dialog->new_input(), dialog->confirm_input()})
                eye_beside_each = eye_beside_each && qobject_cast<PasswordField*>(input->parentWidget());
            // Typed into the new password's field with real keys: the meter follows.
            QVERIFY(keys({QStringLiteral("Tab")}));
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->new_input(), WAIT_MS);
            QVERIFY(g_display->type(QStringLiteral("abc")));
            QTRY_COMPARE_WITH_TIMEOUT(dialog->new_input()->text(), QStringLiteral("abc"), WAIT_MS);
            // The score for "abc" alone is kept, because the text typed next goes on behind it and
            // has to raise the score.
            weak_score = dialog->strength_meter()->score();
            QVERIFY(g_display->type(QStringLiteral(" violet anvil harbour 93 kettle")));
            QTRY_VERIFY_WITH_TIMEOUT(dialog->strength_meter()->score() > weak_score, WAIT_MS);
            strong_score = dialog->strength_meter()->score();
            QVERIFY(dialog->strength_meter()->isVisible());
            // Closes the dialog without a change, so the master password stays the same.
            dialog->reject();
        },
        WAIT_MS);
    QVERIFY(click(change));
    QTRY_VERIFY_WITH_TIMEOUT(strong_score >= 0, WAIT_MS);
    QVERIFY2(heading_needs <= heading_room,
             qPrintable(QStringLiteral("%1 of %2").arg(heading_needs).arg(heading_room)));
    QVERIFY(eye_beside_each);
    QVERIFY(strong_score > weak_score);
}

void TestEveryday::audit_lines_show_whole() {
    // Two records that share a password, with names long enough to fill a line and its reasons.
    {
        // Written from a separate session after the application has started but before it is
        // unlocked, so the vault view loads these two records along with the forty. The scope
        // closes that session before unlock() begins.
        DatabaseService db;
        AuthService auth(db);
        const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
        QVERIFY(vault);
        vault->add(plain(QStringLiteral("The municipal library of the old harbour district"),
                         QStringLiteral("a.very.long.account.name@example.org"), QStringLiteral("shared")));
        vault->add(plain(QStringLiteral("Second account at the municipal library"),
                         QStringLiteral("another.long.account@example.org"), QStringLiteral("shared")));
    }
    unlock();
    if (QTest::currentTestFailed())
        return;
    QStringList cut;
    int lines = 0;
    answer_active(
        [&](QWidget* modal) {
            // The list needs its final width first, as that decides which lines fit and which
            // wrap.
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            auto* list = modal->findChild<QListView*>(QStringLiteral("audit_list"));
            QVERIFY(list);
            lines = list->model()->rowCount();
            for (int row = 0; row < lines; ++row) {
                const QModelIndex line = list->model()->index(row, 0);
                const QRect shown = list->visualRect(line);
                const QString text = line.data().toString();
                // On one line with room to spare, or wrapped onto lines that all have their room.
                const bool one_line = list->fontMetrics().horizontalAdvance(text) <= shown.width() - 8;
                // Wrapping alone is not enough: the row must also be at least as high as the list
                // asks for this line, or its last part would be cut off.
                const bool wrapped_whole = list->wordWrap() && shown.height() >= list->sizeHintForIndex(line).height();
                if (!one_line && !wrapped_whole)
                    cut << text;
            }
            QVERIFY(keys({QStringLiteral("Escape")}));
        },
        WAIT_MS);
    QPushButton* audit = nullptr;
    for (QPushButton* button : vault_view()->findChildren<QPushButton*>())
        if (button->text().contains(QStringLiteral("Audit")))
            audit = button;
    QVERIFY(audit);
    QVERIFY(click(audit));
    // The two records that share a password should give at least two lines. Without this check an
    // empty list would pass, since nothing in it could be cut.
    QTRY_VERIFY_WITH_TIMEOUT(lines >= 2, WAIT_MS);
    // The lines that were cut make up the failure message, one on each line.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

// The display comes first: the application object connects to it when it is made.
int main(int argc, char** argv) {
    // Declared before the application, so it is destroyed after it and the application never
    // outlives its display.
    XDisplay display;
    // Without a display none of the tests can run, so the program ends with an error and does not
    // pass as if they had.
    if (!display.start()) {
        std::fprintf(stderr, "test_everyday: %s\n", qPrintable(display.why()));
        return 1;
    }
    display.use();
    g_display = &display;
    // One QApplication serves the whole run, while init makes a new CorvaneApp for each test on
    // top of it.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    // Fixes the resolution at 96 dpi, so that fonts given in points have the same pixel size on
    // any display and the checks on widths and rows in view stay comparable.
    app->setAttribute(Qt::AA_Use96Dpi, true);
    TestEveryday test;
    // The exit code is the number of failed tests, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_everyday.moc"
