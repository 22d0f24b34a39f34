/*
 * Starts real processes to check that each vault has one window: a second start on the same vault
 * brings the first window to the front and exits with 0, while another vault gets its own. The
 * test binary plays two parts. With CHILD_ENV set, main() runs the whole program beside a timer
 * that prints READY and later RAISED; without it, main() runs the tests. A test starts that child,
 * waits for READY, starts the installed program next to it and watches the child's output. The
 * processes share one runtime folder, where their sockets are counted.
 */
#include "core/storage/database_service.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/child_program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

// main() just asks whether the variable is set, so its value doesn't matter.
const char* const CHILD_ENV = "CORVANE_TEST_SESSION_CHILD";
// Printed by the child and awaited by the tests. Neither text contains the other, so a search for
// RAISED isn't met by READY.
const QByteArray READY = QByteArrayLiteral("first-window: minimised behind other work");
const QByteArray RAISED = QByteArrayLiteral("first-window: in front");

void say(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    // Output to a pipe is buffered in blocks. Without the flush the line would stay in the child
    // and the waiting test would run into its timeout.
    std::fflush(stdout);
}

// Recognises the vault's window as the visible top-level QStackedWidget, and gives null until it
// is shown.
QStackedWidget* vault_window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* stack = qobject_cast<QStackedWidget*>(widget); stack && stack->isVisible())
            return stack;
    return nullptr;
}

// The whole program as main() runs it. Once its window is up, another window takes the focus
// and the vault's window is minimised, as when the person has turned to other work; then it
// reports when the window is back in front.
int run_first_window(int& argc, char** argv) {
    // Comes before other_work because a widget needs an application, and so is also destroyed
    // after it.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    QWidget other_work;
    other_work.setWindowTitle(QStringLiteral("Other work"));
    bool minimised = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QStackedWidget* window = vault_window();
        if (!window)
            return;
        if (!minimised) {
            other_work.show();
            other_work.activateWindow();
            window->showMinimized();
            // The window system carries out these requests later, so the state is read back on
            // each tick and the requests repeated until both hold. READY is printed once, and only
            // then does the watch for RAISED begin.
            minimised = window->isMinimized() && QApplication::activeWindow() == &other_work;
            if (minimised)
                say(READY);
            return;
        }
        if (!window->isMinimized() && QApplication::activeWindow() == window) {
            say(RAISED);
            watch.stop();
        }
    });
    // Started before run_program(), which doesn't return until the program ends. The timer first
    // fires when the event loop runs there.
    watch.start(20);
    return CorvaneApp::run_program(argc, argv);
}

// Socket files in the runtime folder: one per vault with a window.
QStringList sockets_in(const QString& dir) {
    QStringList sockets;
    // Qt counts sockets as system files, so without QDir::System they would not be listed.
    for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::System | QDir::Files | QDir::Hidden)) {
        struct stat st {};
        // lstat() looks at the entry itself and doesn't follow a link, so a link to a socket is
        // not counted.
        if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            sockets << entry.filePath();
    }
    return sockets;
}

mode_t mode_of(const QString& path) {
    struct stat st {};
    // Keeps the permission bits and drops the file type. If the file can't be read the result is
    // 07777, so a check that expects no rights for others fails instead of passing.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
}

} // namespace

class TestSingleSession : public QObject {
    Q_OBJECT

private slots:
    void init();
    void a_second_start_raises_the_first_and_exits_data();
    void a_second_start_raises_the_first_and_exits();
    void another_vault_gets_a_window_of_its_own();
    void a_crashed_session_is_no_obstacle();
    void the_command_line_works_beside_the_window();

private:
    // Runs this same test binary again with CHILD_ENV set. It gets the same runtime and home
    // folders as start_program(), so that the two can find each other.
    std::unique_ptr<ChildProgram> start_first_window(const QString& dir) {
        QProcessEnvironment env = ChildProgram::environment(runtime_->path(), home_->path());
        env.insert(CHILD_ENV, QStringLiteral("1"));
        return std::make_unique<ChildProgram>(QCoreApplication::applicationFilePath(), QStringList{}, dir, env);
    }
    // The installed program on the vault of the folder it is started in.
    std::unique_ptr<ChildProgram> start_program(const QString& dir) {
        return std::make_unique<ChildProgram>(QStringLiteral(CORVANE_PROGRAM), QStringList{QStringLiteral("--here")},
                                              dir, ChildProgram::environment(runtime_->path(), home_->path()));
    }
    QString make_dir(const QString& name) {
        const QString path = work_->filePath(name);
        // An empty result means that the folder could not be made.
        return QDir().mkpath(path) ? path : QString();
    }

    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> home_;
};

void TestSingleSession::init() {
    // Fresh folders for each test and each data row, so a socket or vault from an earlier one
    // can't be found. Replacing the old objects removes their folders.
    work_ = std::make_unique<QTemporaryDir>();
    runtime_ = std::make_unique<QTemporaryDir>();
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid() && runtime_->isValid() && home_->isValid());
}

void TestSingleSession::a_second_start_raises_the_first_and_exits_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("same folder") << "same";
    QTest::newRow("same folder through a linked folder") << "linked folder";
    QTest::newRow("vault file linked from another folder") << "linked file";
}

void TestSingleSession::a_second_start_raises_the_first_and_exits() {
    QFETCH(QString, how);
    const QString vault_dir = make_dir(QStringLiteral("vault"));
    QVERIFY(!vault_dir.isEmpty());
    const std::unique_ptr<ChildProgram> first = start_first_window(vault_dir);
    QVERIFY(first->started());
    // From this line on the window is up, minimised and without focus, so a later RAISED can only
    // follow from something that happened afterwards.
    QVERIFY2(first->wait_for_line(READY), first->errors().constData());
    QVERIFY(QFileInfo::exists(vault_dir + "/vault.db"));

    // Only this user can reach the running window.
    const QStringList sockets = sockets_in(runtime_->path());
    QCOMPARE(sockets.size(), 1);
    // 077 masks the rights of group and others: mode 0600 gives 0, while 0660 would give 060 and
    // fail.
    QCOMPARE(mode_of(sockets.first()) & 077, mode_t(0));

    QString second_dir = vault_dir;
    // Both links lead to the same vault file by another path, so comparing the paths as text would
    // not be enough to recognise it.
    if (how == "linked folder") {
        second_dir = work_->filePath("link-to-vault");
        QVERIFY(QFile::link(vault_dir, second_dir));
    } else if (how == "linked file") {
        second_dir = make_dir(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(vault_dir + "/vault.db", second_dir + "/vault.db"));
    }
    const std::unique_ptr<ChildProgram> second = start_program(second_dir);
    QVERIFY(second->started());
    QVERIFY2(second->wait_for_exit(), "the second start kept running");
    QCOMPARE(second->exit_code(), 0);
    QVERIFY2(first->wait_for_line(RAISED), first->output().constData());
    // The first window must survive being called to the front.
    QVERIFY(first->running());
}

void TestSingleSession::another_vault_gets_a_window_of_its_own() {
    const QString first_dir = make_dir(QStringLiteral("first"));
    const QString other_dir = make_dir(QStringLiteral("other"));
    const std::unique_ptr<ChildProgram> first = start_first_window(first_dir);
    QVERIFY(first->wait_for_line(READY));

    const std::unique_ptr<ChildProgram> other = start_program(other_dir);
    QVERIFY(other->started());
    QTRY_COMPARE_WITH_TIMEOUT(sockets_in(runtime_->path()).size(), 2, 15000);
    // The session is claimed before the vault file is opened: on a slow machine the file follows later.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(other_dir + "/vault.db"), 15000);
    QVERIFY(other->running());

    // That window answers for its own vault, and the first one was not disturbed.
    const std::unique_ptr<ChildProgram> again = start_program(other_dir);
    QVERIFY(again->wait_for_exit());
    QCOMPARE(again->exit_code(), 0);
    QVERIFY(other->running());
    // The two starts on the other vault reached its own window, so the minimised first one stayed
    // where it was.
    QVERIFY(!first->output().contains(RAISED));
}

void TestSingleSession::a_crashed_session_is_no_obstacle() {
    const QString vault_dir = make_dir(QStringLiteral("vault"));
    {
        const std::unique_ptr<ChildProgram> crashed = start_program(vault_dir);
        QVERIFY(crashed->started());
        // The crash has to wait for the socket, or there would be nothing left behind to test.
        QTRY_COMPARE_WITH_TIMEOUT(sockets_in(runtime_->path()).size(), 1, 15000);
        crashed->crash();
        QVERIFY(!crashed->running());
    }
    // The socket file is left behind, as after any crash.
    QCOMPARE(sockets_in(runtime_->path()).size(), 1);

    // The new window must take the place of the dead socket and then answer on its own: the second
    // start below has to reach it and exit.
    const std::unique_ptr<ChildProgram> first = start_first_window(vault_dir);
    QVERIFY2(first->wait_for_line(READY), first->errors().constData());
    const std::unique_ptr<ChildProgram> second = start_program(vault_dir);
    QVERIFY(second->wait_for_exit());
    QCOMPARE(second->exit_code(), 0);
    QVERIFY(first->wait_for_line(RAISED));
}

void TestSingleSession::the_command_line_works_beside_the_window() {
    const QString vault_dir = make_dir(QStringLiteral("vault"));
    const QString master = QStringLiteral("Tern over the harbour 2207");
    {
        // The block closes this connection before the window opens the same file.
        DatabaseService db(vault_dir + "/vault.db");
        CheapOwner::create(db, master);
    }
    const std::unique_ptr<ChildProgram> window = start_first_window(vault_dir);
    QVERIFY(window->wait_for_line(READY));

    QProcess cli;
    cli.setWorkingDirectory(vault_dir);
    cli.setProcessEnvironment(ChildProgram::environment(runtime_->path(), home_->path()));
    cli.start(QStringLiteral(CORVANE_CLI_PATH),
              {"--vault", "vault.db", "--pw-stdin", "add", "Harbour", "--username", "ana", "--generate"});
    QVERIFY(cli.waitForStarted());
    // The command reads the master password as a line from its input. Closing the channel
    // afterwards tells it that nothing more will come.
    cli.write((master + "\n").toUtf8());
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    // Both are checked, because an exit code means nothing after a crash.
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, cli.readAllStandardError().constData());

    // Every screen reads the file afresh, as this does: the window's next read has the new row.
    DatabaseService db(vault_dir + "/vault.db");
    const std::vector<VaultItem> items = db.get_vault_items(db.get_user().value().id);
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items.front().title, QStringLiteral("Harbour"));
    QVERIFY(window->running());
    QVERIFY(!window->output().contains(RAISED));
}

int main(int argc, char** argv) {
    // Decided before any QApplication exists: the child creates its own through CorvaneApp, and a
    // process can have only one. That is why main() is written by hand instead of using
    // QTEST_MAIN.
    if (qEnvironmentVariableIsSet(CHILD_ENV))
        return run_first_window(argc, argv);
    QApplication app(argc, argv);
    TestSingleSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_session.moc"
