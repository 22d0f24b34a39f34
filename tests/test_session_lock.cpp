/*
 * Runs the whole program against a throwaway vault.db and checks what a lock leaves behind:
 * windows, typed text, rows, clipboard, key memory and the file itself. Two private D-Bus daemons
 * stand in for the desktop's session and system bus, and their addresses go into the environment
 * before any program object exists. Tests that need an open session call start_unlocked, which
 * creates the vault and then unlocks it through the login screen. Locks then come from the timer's
 * handler, the logout button, a shortcut or a bus signal, often from inside a modal window's own
 * event loop. The current directory, the clipboard and the key memory baseline are process-wide,
 * so init sets them up and cleanup takes the program down before its directory.
 */
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "platform/clipboard_service.h"
#include "platform/desktop_lock_watcher.h"
#include "support/cheap_owner.h"
#include "support/foreign_lock.h"
#include "support/key_pages.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlock_attempt.h"
#include "support/unlocked_vault.h"
#include "ui/change_password_dialog.h"
#include "ui/copy_notice.h"
#include "ui/generator_view.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/settings_view.h"
#include "ui/vault_view.h"
#include "ui/wipe_confirm_dialog.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery");
// Only the stem of the stored password: start_unlocked appends a running number, so the first
// start of the process stores "s3cret-of-mail1".
const QString SECRET = QStringLiteral("s3cret-of-mail");
// Put on the clipboard by init. A lock that cleared text it had not copied itself would show up as
// this string missing.
const QString SENTINEL = QStringLiteral("something the person copied");
// Compared word for word with the notice on the login screen, so the program's wording and this
// constant must change together.
const QString LOST_CHANGE =
    QStringLiteral("The vault locked while a record was being edited; that change was not saved.");
// The session this test claims to run in, as logind would name its object.
const QByteArray SESSION_ID = "c7";

// These live at namespace scope so that they outlast each CorvaneApp built from them. The name is
// a char array because argv holds pointers to writable chars, which a string literal cannot
// supply.
int g_argc = 1;
char g_name[] = "test_session_lock";
char* g_argv[] = {g_name, nullptr};

// A private message bus of the test's own, gone with the test.
class PrivateBus {
public:
    // With --print-address=1 the daemon writes its address as a line on standard output, and that
    // line is the only way to learn it. --nofork keeps the daemon the direct child of daemon_, so
    // the destructor's kill reaches it. Returns false if either wait runs past 5 s or the line is
    // empty.
    bool start() {
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
            return false;
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        return !address_.isEmpty();
    }
    ~PrivateBus() {
        daemon_.kill();
        // Waits for the killed process to end, since a QProcess should not be destroyed while its
        // child still runs.
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// A peer on a bus that owns a well-known name and emits signals from it, as the desktop does.
void emit_signal(const QString& address, const QString& service, const QString& path, const QString& interface,
                 const QString& name, const QVariantList& arguments) {
    // Qt keeps connections by name and hands back the existing one if a name is reused. The name
    // is released at the end of the function, so the next call for the same service gets a new
    // connection.
    const QString connection_name = QStringLiteral("emitter-%1").arg(service);
    {
        // The inner scope ends this handle before disconnectFromBus: Qt closes a connection only
        // once the last QDBusConnection referring to it is gone.
        QDBusConnection bus = QDBusConnection::connectToBus(address, connection_name);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(service));
        // Listeners learn the name's new owner from the bus before they accept its signals.
        QTest::qWait(100);
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        QVERIFY(bus.send(message));
        // Lets the signal go out and be handled here, in the same process, while the sender still
        // owns its name. Giving the name up at once could leave the listener with a signal from an
        // unknown sender.
        QTest::qWait(100);
        bus.unregisterService(service);
    }
    QDBusConnection::disconnectFromBus(connection_name);
}

// The point is in the coordinates of the table's viewport, as visualRect gives them.
QPoint cell_centre(QTableView* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

// A file that cannot be opened reads as empty, so this does not tell a missing file from one of
// zero length.
QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each slot ending in _data first and then the slot of the same name once per row,
// with init and cleanup around each run. Rows therefore share nothing but the buses, the start
// counter and the process itself.
class TestSessionLock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lock_closes_every_window_of_the_session_data();
    void lock_closes_every_window_of_the_session();
    void ctrl_l_locks();
    void desktop_signals_data();
    void desktop_signals();
    void no_bus_means_no_lock_and_no_word();
    void session_path_escapes_like_logind_data();
    void session_path_escapes_like_logind();
    void clipboard_at_lock_and_exit_data();
    void clipboard_at_lock_and_exit();
    void lock_inside_an_unlock_error_box();
    void lock_after_the_factory_reset_wiped_the_file();

private:
    void start_unlocked();
    // Locks the way the row says while a window of the session is open.
    void lock(const QString& how);

    // The directory the test was started in, to which cleanup returns before the temporary one is
    // removed.
    QString root_;
    std::unique_ptr<PrivateBus> session_bus_;
    std::unique_ptr<PrivateBus> system_bus_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<CorvaneApp> app_;
    // The process's key memory before the test's program started.
    qint64 keys_before_ = -1;
    QString secret_;
    // Counts starts over the whole run and is not reset by init; that is what makes secret_ differ
    // from test to test.
    int starts_ = 0;
};

void TestSessionLock::initTestCase() {
    root_ = QDir::currentPath();
    // Both buses must exist before the first controller asks for them: Qt keeps the first answer.
    session_bus_ = std::make_unique<PrivateBus>();
    system_bus_ = std::make_unique<PrivateBus>();
    if (!session_bus_->start() || !system_bus_->start())
        QFAIL("dbus-daemon could not be started (Debian package dbus)");
    qputenv("DBUS_SESSION_BUS_ADDRESS", session_bus_->address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_bus_->address().toUtf8());
    // The same id gives the path of the row "this session locked" in desktop_signals_data, while
    // "c8" there stands for a session of someone else.
    qputenv("XDG_SESSION_ID", SESSION_ID);
}

void TestSessionLock::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The vault is opened as plain "vault.db", relative to the current directory, so moving there
    // gives each row a file of its own.
    QVERIFY(QDir::setCurrent(dir_->path()));
    QGuiApplication::clipboard()->setText(SENTINEL);
    // Taken before the program and its vault exist, so that a later equal reading means all key
    // memory taken since was given back.
    keys_before_ = KeyPages::kib();
    QVERIFY(keys_before_ >= 0);
}

void TestSessionLock::cleanup() {
    app_.reset();
    // Objects handed to deleteLater go only when such events are delivered, and no event loop runs
    // here. Sending them now keeps leftover screens out of the next test's list of top-level
    // widgets and its key memory baseline.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The factory reset test installs a handler that refers to a list on its own stack; it must
    // not outlive that test.
    SettingsView::set_exit_handler({});
    QDir::setCurrent(root_);
    dir_.reset();
}

// One record, Mail / alice, whose password is secret_; the vault screen shows it.
void TestSessionLock::start_unlocked() {
    // A new password at every start: a copy of an earlier test is cleared 30 s after it, whatever
    // test runs then, and must not find its own text on this test's clipboard.
    secret_ = SECRET + QString::number(++starts_);
    {
        // The scope ends the database connection and the vault object before the program starts,
        // so the program opens the file alone and this vault's key does not linger.
        DatabaseService db;
        CheapOwner::create(db, PASSWORD);
        const std::unique_ptr<Vault> vault = AuthService(db).unlock(PASSWORD);
        QVERIFY(vault);
        vault->add(plain(QStringLiteral("Mail"), QStringLiteral("alice"), secret_, QStringLiteral("pin 1234")));
    }
    app_ = std::make_unique<CorvaneApp>(g_argc, g_argv);
    // QApplication::focusWidget reports a widget only while one of the program's windows is
    // active, and the test of the lock checks it.
    QApplication::setActiveWindow(app_->main_stack());
    QVERIFY(QTest::qWaitForWindowActive(app_->main_stack()));
    QVERIFY(!UnlockAttempt::run(*app_->login_view(), PASSWORD).seen);
    QVERIFY(app_->is_unlocked());
    QCOMPARE(app_->vault_view()->table()->model()->rowCount(), 1);
}

void TestSessionLock::lock(const QString& how) {
    if (how == "timer") {
        // Calls the timer's handler directly, so a row does not have to sit out the real delay.
        app_->auto_lock();
    } else if (how == "logout") {
        app_->main_window()->btn_logout()->click();
    } else {
        // Any other word means the bus. The signal crosses a second process, so unlike the two
        // ways above the lock may come later, and the line after this one waits up to 5 s for it.
        emit_signal(session_bus_->address(), "org.freedesktop.ScreenSaver", "/ScreenSaver",
                    "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
        QVERIFY(QTest::qWaitFor([&] { return !app_->is_unlocked(); }, 5000));
    }
}

void TestSessionLock::lock_closes_every_window_of_the_session_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("change_lost");
    // The flag says whether the lock discards something typed. It is true for exactly three
    // windows, the two dialogs typed in and the discard question, which stands over such a dialog.
    const QList<std::pair<const char*, bool>> windows = {{"edit dialog, unchanged", false},
                                                         {"edit dialog, typed in", true},
                                                         {"add dialog, typed in", true},
                                                         {"discard question", true},
                                                         {"delete question", false},
                                                         {"copy notice", false},
                                                         {"audit report", false},
                                                         {"context menu", false},
                                                         {"settings box", false},
                                                         {"factory reset question", false},
                                                         {"change of master password under way", false}};
    // Three ways to lock times eleven windows give 33 rows, named like "delete question, bus".
    for (const char* how : {"timer", "logout", "bus"})
        for (const auto& [window, lost] : windows)
            QTest::addRow("%s, %s", window, how) << QString(window) << QString(how) << lost;
}

// Each branch arms its answer first and then opens the window, because the opening call may not
// return until the window closes. The lock therefore happens inside the window's event loop, and
// the checks after the branches run once control is back.
void TestSessionLock::lock_closes_every_window_of_the_session() {
    QFETCH(QString, window);
    QFETCH(QString, how);
    QFETCH(bool, change_lost);
    start_unlocked();
    // A failed QVERIFY in a helper only returns from the helper, so the caller has to ask and stop
    // by itself; app_ could still be null here.
    if (QTest::currentTestFailed())
        return;
    VaultView* vault = app_->vault_view();
    // Gives the generator and, below, the search field some content, so that finding them empty
    // after the lock means something. "mai" fits the record Mail, which keeps row 0 there to
    // click.
    app_->generator_view()->generate();
    QVERIFY(!app_->generator_view()->password_display()->text().isEmpty());
    Person::type(vault->search_bar(), "mai");
    // Taken after the unlock. No row may alter the file, not even the change of master password
    // that is interrupted midway.
    const QByteArray file_before = bytes_of("vault.db");

    // Inside the window's own event loop: lock, then look at what is left of the window.
    bool closed = false;
    // Starts true so that rows without an ItemDialog pass this check, whereas closed starts false
    // so that a row whose answer never ran fails.
    bool fields_empty = true;
    const auto lock_inside = [&](QWidget* open) {
        // The lock may delete the window, and QPointer then turns null instead of dangling. A
        // deleted window counts as closed; its fields can no longer be read, so that check is
        // skipped.
        QPointer<QWidget> alive(open);
        lock(how);
        closed = !alive || !alive->isVisible();
        if (auto* dialog = qobject_cast<ItemDialog*>(alive.data()))
            fields_empty = dialog->p_in()->text().isEmpty() && dialog->n_in()->toPlainText().isEmpty();
    };
    const auto type_then_lock = [&](QWidget* open) {
        auto* dialog = qobject_cast<ItemDialog*>(open);
        QVERIFY(dialog);
        Person::type(dialog->n_in(), " and more");
        lock_inside(dialog);
    };

    if (window == "edit dialog, unchanged") {
        Modal::answer(lock_inside);
        QVERIFY(Person::click_row_button(vault->table(), 0, "Edit"));
    } else if (window == "edit dialog, typed in") {
        Modal::answer(type_then_lock);
        QVERIFY(Person::click_row_button(vault->table(), 0, "Edit"));
    } else if (window == "add dialog, typed in") {
        Modal::answer(type_then_lock);
        Person::button_with_text(vault, "➕ Add New")->click();
    } else if (window == "discard question") {
        // Two windows are nested here: the typed "x" makes the dialog differ from the record, and
        // Escape then raises the question over it. The inner answer is armed before the key is
        // pressed.
        QPointer<ItemDialog> credential;
        Modal::answer([&](QWidget* open) {
            credential = qobject_cast<ItemDialog*>(open);
            Person::type(credential->p_in(), "x");
            Modal::answer([&](QWidget* question) {
                lock_inside(question);
                // lock_inside was given the question, which has no fields, so the dialog beneath
                // is examined by hand. It must still exist at this moment, already emptied and
                // hidden.
                fields_empty = credential && credential->p_in()->text().isEmpty() && !credential->isVisible();
            });
            QTest::keyClick(credential, Qt::Key_Escape);
        });
        QVERIFY(Person::click_row_button(vault->table(), 0, "Edit"));
    } else if (window == "delete question") {
        Modal::answer(lock_inside);
        QVERIFY(Person::click_row_button(vault->table(), 0, "Delete"));
    } else if (window == "copy notice") {
        // The copy asks nothing: its notice stands in the window until the lock takes the screen.
        Modal::BoxLog boxes;
        QVERIFY(Person::click_row_button(vault->table(), 0, "Copy"));
        QCOMPARE(boxes.count(), 0);
        QPointer<CopyNotice> notice(vault->copy_notice());
        QVERIFY(notice->isVisible() && !notice->text().isEmpty());
        // The notice is not modal and runs no event loop, so the lock is called directly and
        // closed is set here instead of in lock_inside.
        lock(how);
        closed = !notice || !notice->isVisible();
    } else if (window == "audit report") {
        Modal::answer(lock_inside);
        Person::button_with_text(vault, "🛡️ Audit")->click();
    } else if (window == "context menu") {
        // A menu is a popup rather than a modal window, hence the separate helper.
        Modal::answer_menu(lock_inside);
        vault->show_context_menu(cell_centre(vault->table(), 0, 0));
    } else if (window == "settings box") {
        Modal::answer(lock_inside);
        Person::button_with_text(app_->settings_view(), "Apply Configuration Changes")->click();
    } else if (window == "factory reset question") {
        Modal::answer(lock_inside);
        Person::button_with_text(app_->settings_view(), "Factory Reset (Wipe All Data)")->click();
    } else {
        // The key work of a new master password runs beside the window behind a busy bar. Another
        // program's lock holds it at its first read of the file until the bar is up.
        std::shared_ptr<ForeignLock> other;
        // Set only by the innermost answer, so the check after the branch proves the lock really
        // came while the busy bar was up.
        bool busy_bar = false;
        // Whatever box came after the lock would be answered here and fail the count below.
        Modal::BoxLog late_boxes;
        Modal::answer([&](QWidget* open) {
            auto* dialog = qobject_cast<ChangePasswordDialog*>(open);
            QVERIFY(dialog);
            Person::type(dialog->current_input(), PASSWORD);
            Person::type(dialog->new_input(), "a new master password");
            Person::type(dialog->confirm_input(), "a new master password");
            // Armed before the click that starts the work. It refers to the variable other, which
            // is still null at this point and is filled just before that click.
            Modal::answer_busy([&](QProgressDialog* busy) {
                busy_bar = true;
                // Let go first, since the fresh unlock screen reads the file. The key work goes on,
                // but its result is taken only once this answer has returned: the lock comes while
                // it runs, and the work must change nothing.
                other->release();
                lock_inside(busy);
            });
            // Taken as late as possible, after the fields are filled, so that it holds up the key
            // work and nothing earlier. SQLite lets no other connection read while an exclusive
            // lock is held.
            other = std::make_shared<ForeignLock>(QStringLiteral("vault.db"), ForeignLock::Kind::Exclusive);
            Person::click(Person::button_with_text(dialog, "Change Password"));
        });
        Person::click(Person::button_with_text(app_->settings_view(), "Change Master Password"));
        QVERIFY(busy_bar);
        QVERIFY(other && !other->held());
        QCOMPARE(late_boxes.count(), 0);
    }

    QVERIFY(closed);
    QVERIFY(fields_empty);
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->vault());
    // The list also contains hidden windows, so being in it is no failure; only a visible one
    // other than the main stack is.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(top == app_->main_stack() || !top->isVisible(), qPrintable(top->metaObject()->className()));
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    QTRY_COMPARE(QApplication::focusWidget(), app_->login_view()->pass_input());
    // A missing notice is read as an empty string, so rows that lose nothing pass whether there is
    // no notice or a blank one.
    QCOMPARE(app_->login_view()->notice() ? app_->login_view()->notice()->text() : QString(),
             change_lost ? LOST_CHANGE : QString());
    // The retired screens hold nothing of the session any more.
    QVERIFY(vault->search_bar()->text().isEmpty());
    // The pointer was taken before the lock and is used after it, which relies on the retired view
    // being emptied at the lock but not yet deleted.
    QCOMPARE(vault->table()->model()->rowCount(), 0);
    QVERIFY(app_->generator_view()->password_display()->text().isEmpty());
    QCOMPARE(bytes_of("vault.db"), file_before);
    // Our copy went with the lock; anything else stays.
    QCOMPARE(QGuiApplication::clipboard()->text(), window == "copy notice" ? QString() : SENTINEL);
    // No key is left in memory, neither the session's nor one made meanwhile.
    QCOMPARE(KeyPages::kib(), keys_before_);
}

void TestSessionLock::ctrl_l_locks() {
    start_unlocked();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(app_->main_window()->btn_logout()->toolTip().contains("Ctrl+L"));
    // The key goes to the table, not to the button, so the shortcut has to work while the focus is
    // elsewhere in the window.
    QTest::keyClick(app_->vault_view()->table(), Qt::Key_L, Qt::ControlModifier);
    // A button's shortcut clicks it the way a person would, after a short press.
    QTRY_VERIFY(!app_->is_unlocked());
    QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
}

void TestSessionLock::desktop_signals_data() {
    QTest::addColumn<bool>("system");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<bool>("locks");
    const QString login1 = "org.freedesktop.login1";
    const QString ours = DesktopLockWatcher::session_path(SESSION_ID);
    const QString theirs = DesktopLockWatcher::session_path("c8");
    QTest::newRow("screen saver on") << false << "org.freedesktop.ScreenSaver"
                                     << "/org/freedesktop/ScreenSaver"
                                     << "org.freedesktop.ScreenSaver"
                                     << "ActiveChanged" << QVariantList{true} << true;
    // Uses the same short path and the same member as the lock by bus in lock(), only with false.
    // That the program stays open is thus due to the argument and not to an unheard path.
    QTest::newRow("screen saver off") << false << "org.freedesktop.ScreenSaver"
                                      << "/ScreenSaver"
                                      << "org.freedesktop.ScreenSaver"
                                      << "ActiveChanged" << QVariantList{false} << false;
    QTest::newRow("GNOME screen saver on") << false << "org.gnome.ScreenSaver"
                                           << "/org/gnome/ScreenSaver"
                                           << "org.gnome.ScreenSaver"
                                           << "ActiveChanged" << QVariantList{true} << true;
    // Path, interface and member are those of a real lock signal; only the sender's name differs,
    // so this row shows that the sender counts.
    QTest::newRow("screen saver name from someone else") << false << "org.example.Impostor"
                                                         << "/ScreenSaver"
                                                         << "org.freedesktop.ScreenSaver"
                                                         << "ActiveChanged" << QVariantList{true} << false;
    QTest::newRow("this session locked") << true << login1 << ours << "org.freedesktop.login1.Session"
                                         << "Lock" << QVariantList{} << true;
    // Differs from the row above in the object path alone. Lock carries no argument, so the path
    // is all that tells one session from another.
    QTest::newRow("another session locked") << true << login1 << theirs << "org.freedesktop.login1.Session"
                                            << "Lock" << QVariantList{} << false;
    // logind sends PrepareForSleep with true before the machine sleeps and with false after it
    // wakes; only the first is to lock.
    QTest::newRow("going to sleep") << true << login1 << "/org/freedesktop/login1"
                                    << "org.freedesktop.login1.Manager"
                                    << "PrepareForSleep" << QVariantList{true} << true;
    QTest::newRow("waking up") << true << login1 << "/org/freedesktop/login1"
                               << "org.freedesktop.login1.Manager"
                               << "PrepareForSleep" << QVariantList{false} << false;
}

void TestSessionLock::desktop_signals() {
    QFETCH(bool, system);
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(bool, locks);
    start_unlocked();
    if (QTest::currentTestFailed())
        return;
    emit_signal((system ? system_bus_ : session_bus_)->address(), service, path, interface, member, arguments);
    if (locks) {
        QVERIFY(QTest::qWaitFor([&] { return !app_->is_unlocked(); }, 5000));
        QCOMPARE(app_->main_stack()->currentWidget(), app_->login_view());
    } else {
        // An event that must not happen cannot be waited for, so this gives a wrong lock a fixed
        // time to appear, on top of the waits in emit_signal.
        QTest::qWait(300);
        QVERIFY(app_->is_unlocked());
        QCOMPARE(app_->main_stack()->currentWidget(), app_->main_window());
    }
}

void TestSessionLock::no_bus_means_no_lock_and_no_word() {
    // qInstallMessageHandler takes a plain function pointer, so the lambda can capture nothing and
    // reaches the list only because it is static. Being static, the list has to be cleared at the
    // start.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    {
        // The path points into the fresh temporary directory, where no socket exists, so both
        // connections fail.
        const QString nowhere = QStringLiteral("unix:path=") + QDir::current().absoluteFilePath("no-bus-here");
        DesktopLockWatcher watcher(QDBusConnection::connectToBus(nowhere, "missing-session"),
                                   QDBusConnection::connectToBus(nowhere, "missing-system"));
        bool requested = false;
        connect(&watcher, &DesktopLockWatcher::lock_requested, [&] { requested = true; });
        QTest::qWait(100);
        QVERIFY(!requested);
    }
    // Comes after the scope that ends the watcher and the connection handles it was given.
    QDBusConnection::disconnectFromBus("missing-session");
    QDBusConnection::disconnectFromBus("missing-system");
    // Put back before the comparison, so that a failed comparison cannot leave the collecting
    // handler installed.
    qInstallMessageHandler(previous);
    QCOMPARE(messages, QStringList());
}

void TestSessionLock::session_path_escapes_like_logind_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("path");
    QTest::newRow("letters and digits") << QByteArray("c2") << "/org/freedesktop/login1/session/c2";
    QTest::newRow("leading digit") << QByteArray("7") << "/org/freedesktop/login1/session/_37";
    // Only a digit in first place is escaped: "1" is 0x31 and becomes _31, then "2" follows as it
    // is. So _312 is an escape and a digit, not a longer escape.
    QTest::newRow("digits after the first") << QByteArray("12") << "/org/freedesktop/login1/session/_312";
    // Anything but a letter or digit becomes an underscore and its two hex digits: "-" is 0x2d and
    // "." is 0x2e, which turns a-b.c into a_2db_2ec.
    QTest::newRow("punctuation") << QByteArray("a-b.c") << "/org/freedesktop/login1/session/a_2db_2ec";
    // An empty id still has to give a valid object path, whose elements may not be empty, hence
    // the lone underscore.
    QTest::newRow("empty") << QByteArray() << "/org/freedesktop/login1/session/_";
}

void TestSessionLock::session_path_escapes_like_logind() {
    QFETCH(QByteArray, id);
    QFETCH(QString, path);
    QCOMPARE(DesktopLockWatcher::session_path(id), path);
}

void TestSessionLock::clipboard_at_lock_and_exit_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("ours_still_there");
    QTest::newRow("lock, our copy") << "lock" << true;
    QTest::newRow("lock, the person copied something else") << "lock" << false;
    QTest::newRow("window closed, our copy") << "exit" << true;
    QTest::newRow("window closed, something else") << "exit" << false;
}

void TestSessionLock::clipboard_at_lock_and_exit() {
    QFETCH(QString, end);
    QFETCH(bool, ours_still_there);
    start_unlocked();
    if (QTest::currentTestFailed())
        return;
    Modal::BoxLog boxes;
    QVERIFY(Person::click_row_button(app_->vault_view()->table(), 0, "Copy"));
    QCOMPARE(boxes.count(), 0);
    QVERIFY(app_->vault_view()->copy_notice()->text().contains(QStringLiteral("copied — clears in")));
    QCOMPARE(QGuiApplication::clipboard()->text(), secret_);
    if (!ours_still_there)
        QGuiApplication::clipboard()->setText(SENTINEL);

    if (end == "lock") {
        app_->main_window()->btn_logout()->click();
    } else {
        // Closing the window ends the event loop; the run ends with it.
        QTimer::singleShot(0, app_->main_stack(), &QWidget::close);
        // run blocks until the close queued above has been handled, and a normal end returns 0.
        // The program object is then destroyed as well, so the clipboard is judged after the whole
        // shutdown.
        QCOMPARE(app_->run(), 0);
        app_.reset();
    }
    // Our own copy must be gone in both endings, while text the person copied afterwards must
    // survive both.
    QCOMPARE(QGuiApplication::clipboard()->text(), ours_still_there ? QString() : SENTINEL);
}

// A box shown while show_main builds the screens runs its own event loop, where a lock can come.
void TestSessionLock::lock_inside_an_unlock_error_box() {
    start_unlocked();
    if (QTest::currentTestFailed())
        return;
    app_->main_window()->btn_logout()->click();
    // As if the earlier session's count were still running.
    app_->lock_timer()->start(60000);
    // With the table renamed, reading the records fails after the right password was given, which
    // brings up the error box this test needs. The temporary connection closes at the end of the
    // statement and holds no lock on the file.
    SQLite::Database("vault.db", SQLite::OPEN_READWRITE).exec("ALTER TABLE vault_items RENAME TO hidden_items");

    // Both flags start at the failing value, so the test cannot pass if the box never appeared.
    bool timer_ran_in_box = true;
    bool closed_by_lock = false;
    Modal::BoxSeen error;
    Modal::answer([&](QWidget* open) {
        auto* box = qobject_cast<QMessageBox*>(open);
        QVERIFY(box);
        error.title = box->windowTitle();
        // The earlier session's timer no longer runs; a desktop lock can still come.
        timer_ran_in_box = app_->lock_timer()->isActive();
        app_->desktop_lock();
        closed_by_lock = !box->isVisible();
        // If the lock left the box open, it is dismissed here so that its event loop ends and the
        // test fails instead of hanging.
        if (!closed_by_lock)
            box->reject();
    });
    // The attempt may dispose of this screen, so it is held by a pointer that turns null. For the
    // same reason the end of the test asks only for some LoginView on the stack, not for this one.
    const QPointer<LoginView> screen = app_->login_view();
    screen->pass_input()->setText(PASSWORD);
    screen->handle_action();
    QVERIFY(UnlockAttempt::wait(screen));

    QCOMPARE(error.title, QStringLiteral("Vault Error"));
    QVERIFY(!timer_ran_in_box);
    QVERIFY(closed_by_lock);
    QVERIFY(!app_->is_unlocked());
    QVERIFY(!app_->main_window() || !app_->main_window()->isVisible());
    QCOMPARE(KeyPages::kib(), keys_before_);
    QVERIFY(qobject_cast<LoginView*>(app_->main_stack()->currentWidget()));
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(top == app_->main_stack() || !top->isVisible());
}

void TestSessionLock::lock_after_the_factory_reset_wiped_the_file() {
    start_unlocked();
    if (QTest::currentTestFailed())
        return;
    QList<int> exits;
    // Stands in for the real exit, so the test process lives on and can check the exit code.
    SettingsView::set_exit_handler([&](int code) { exits << code; });
    // Three boxes open one inside the other. Each answer arms the next before pressing the button
    // that opens it, so the code reads from the outside in while the clicks further down come
    // first.
    Modal::answer([&](QWidget* warning) {
        Modal::answer([&](QWidget* final_warning) {
            Modal::answer([&](QWidget* wiped) {
                // Inside "Wiped": neither the timer nor the desktop may bring an unlock screen,
                // whose first read would create the file again.
                app_->auto_lock();
                app_->desktop_lock();
                qobject_cast<QMessageBox*>(wiped)->button(QMessageBox::Ok)->click();
            });
            auto* last = qobject_cast<WipeConfirmDialog*>(final_warning);
            QVERIFY(last);
            Person::type(last->field(), WipeConfirmDialog::WORD);
            last->wipe_button()->click();
        });
        qobject_cast<QMessageBox*>(warning)->button(QMessageBox::Yes)->click();
    });
    Person::button_with_text(app_->settings_view(), "Factory Reset (Wipe All Data)")->click();

    // Exactly one exit with code 0: the two lock calls made in between must not have caused a
    // second.
    QCOMPARE(exits, QList<int>{0});
    QVERIFY(!QFile::exists("vault.db"));
    QVERIFY(!app_->is_unlocked());
    // The unlock screen of the session was disposed of at the unlock; none came since.
    QVERIFY(!app_->login_view());
    QVERIFY(app_->vault_view()->table()->model()->rowCount() == 0);
}

// The macro supplies main and the one QApplication of the process, inside which each test builds
// and destroys its own CorvaneApp.
QTEST_MAIN(TestSessionLock)
#include "test_session_lock.moc"
