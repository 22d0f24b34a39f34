// What protects the vault around its cryptography: the modes of the vault file and its journal,
// the running program (not dumpable, no core file), the pages that hold keys, the settings of
// every database connection, and message boxes that show outside text exactly as it is.

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/refusing_table.h"
#include "support/unlocked_vault.h"
#include "ui/settings_view.h"
#include "ui/wipe_confirm_dialog.h"

#include <sqlite3.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

int g_argc = 1;
char g_name[] = "test_hardening";
char* g_argv[] = {g_name, nullptr};

const QString MASTER = QStringLiteral("hardening master password");

// Markup that the toolkit's automatic format would render: a picture and a link that opens the
// browser. No slash, so that it can also be the name of a directory.
const QString HOSTILE = QStringLiteral("<img src=x.png><a href=https:example.com><b>click me");

mode_t mode_of(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

void write_file(const QString& path, const QByteArray& bytes, mode_t mode) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// One mapping of this process, with its VmFlags ("dd": left out of core dumps, "lo": locked).
struct Mapping {
    quintptr low = 0;
    quintptr high = 0;
    QStringList flags;
};

QList<Mapping> mappings() {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QList<Mapping> found;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype blank = line.indexOf(' ');
        // A mapping's first line starts "low-high perms"; its detail lines start "Name:".
        if (dash > 0 && blank > dash && !line.left(blank).endsWith(':')) {
            bool ok_low = false, ok_high = false;
            Mapping mapping;
            mapping.low = line.left(dash).toULongLong(&ok_low, 16);
            mapping.high = line.mid(dash + 1, blank - dash - 1).toULongLong(&ok_high, 16);
            if (ok_low && ok_high)
                found.append(mapping);
        } else if (!found.isEmpty() && line.startsWith("VmFlags:")) {
            found.back().flags = QString::fromLatin1(line.mid(8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return found;
}

// The VmFlags of the mapping that holds address.
QStringList page_flags(const void* address) {
    const auto where = reinterpret_cast<quintptr>(address);
    for (const Mapping& mapping : mappings())
        if (mapping.low <= where && where < mapping.high)
            return mapping.flags;
    return {QStringLiteral("<no mapping>")};
}

// Where the bytes stand in the pages left out of core dumps, but for the address given, each with
// the flags of its mapping. Read through /proc/self/mem, which reports pages that cannot be read
// instead of faulting.
QList<QPair<quintptr, QStringList>> copies_in_undumped_pages(const QByteArray& bytes, const void* except) {
    QList<QPair<quintptr, QStringList>> copies;
    QFile memory(QStringLiteral("/proc/self/mem"));
    if (!memory.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{0, {QStringLiteral("<memory unreadable>")}}};
    for (const Mapping& mapping : mappings()) {
        // Reservations of terabytes (a sanitizer's shadow memory) are left out of dumps as well;
        // no secret of ours lies in them.
        constexpr quintptr LARGEST_READ = quintptr(1) << 30;
        if (!mapping.flags.contains(QStringLiteral("dd")) || mapping.high - mapping.low > LARGEST_READ ||
            !memory.seek(qint64(mapping.low)))
            continue;
        const QByteArray content = memory.read(qint64(mapping.high - mapping.low));
        for (qsizetype at = content.indexOf(bytes); at >= 0; at = content.indexOf(bytes, at + 1)) {
            const quintptr address = mapping.low + quintptr(at);
            if (address != reinterpret_cast<quintptr>(except))
                copies.append({address, mapping.flags});
        }
    }
    return copies;
}

// Whether mlock can succeed here: root may lock any amount, others up to RLIMIT_MEMLOCK.
// AddressSanitizer's runtime turns mlock into a call that does nothing.
bool may_lock_a_page() {
#ifdef __SANITIZE_ADDRESS__
    return false;
#endif
    rlimit limit{};
    return ::geteuid() == 0 ||
           (::getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur >= rlim_t(::sysconf(_SC_PAGESIZE)));
}

// The kernel hands the /proc entry of a process that is not dumpable to root.
uid_t proc_owner(qint64 pid) {
    struct stat info {};
    const QByteArray path = QByteArray("/proc/") + QByteArray::number(pid) + "/status";
    return ::stat(path.constData(), &info) == 0 ? info.st_uid : uid_t(-1);
}

QString core_limit(qint64 pid) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max core file size"))
            return QString::fromLatin1(line.mid(26).simplified());
    return QStringLiteral("<missing>");
}

// ---- every connection's settings, seen from inside the engine ------------------------------

struct ConnectionSeen {
    QString sql;
    int defensive = -1;
    int trusted_schema = -1;
    int triggers = -1;
    int views = -1;
};
std::vector<ConnectionSeen>* g_statements = nullptr;

int config_of(sqlite3* db, int option) {
    int value = -1;
    sqlite3_db_config(db, option, -1, &value);
    return value;
}

int record_statement(unsigned, void*, void* statement, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    sqlite3* db = sqlite3_db_handle(stmt);
    g_statements->push_back({QString::fromUtf8(sqlite3_sql(stmt)), config_of(db, SQLITE_DBCONFIG_DEFENSIVE),
                             config_of(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA),
                             config_of(db, SQLITE_DBCONFIG_ENABLE_TRIGGER),
                             config_of(db, SQLITE_DBCONFIG_ENABLE_VIEW)});
    return 0;
}

// Runs on every connection the process opens, before its owner sees it: the most permissive
// settings an engine may be built with, and a trace of every statement.
int permissive_engine(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 1, nullptr);
    sqlite3_exec(db, "PRAGMA secure_delete = OFF", nullptr, nullptr, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, record_statement, nullptr);
    return SQLITE_OK;
}

using EntryPoint = void (*)();

} // namespace

class TestHardening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void new_vault_and_its_journal_are_private();
    void existing_vault_is_tightened_at_start_data();
    void existing_vault_is_tightened_at_start();
    void running_program_is_not_dumpable_and_writes_no_core_data();
    void running_program_is_not_dumpable_and_writes_no_core();
    void keys_live_in_pages_left_out_of_core_dumps();
    void every_connection_is_hardened();
    void hostile_text_in_every_error_box_shows_literally_data();
    void hostile_text_in_every_error_box_shows_literally();

private:
    QString root_;
};

void TestHardening::initTestCase() {
    root_ = QDir::currentPath();
    QVERIFY(Qt::mightBeRichText(HOSTILE));
}

void TestHardening::cleanup() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(root_);
}

void TestHardening::new_vault_and_its_journal_are_private() {
    const Umask usual(022);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vault.db"));
    DatabaseService db(path);
    QCOMPARE(mode_of(path), mode_t(0600));

    // The engine gives a journal the mode of its database file; one held open shows it.
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO meta (db_version) VALUES (1)");
    QCOMPARE(mode_of(path + QStringLiteral("-journal")), mode_t(0600));
    other.exec("ROLLBACK");

    // A file made by someone else under the same umask, for comparison.
    SQLite::Database plain(dir.filePath(QStringLiteral("plain.db")).toStdString(),
                           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    plain.exec("CREATE TABLE t (x)");
    QCOMPARE(mode_of(dir.filePath(QStringLiteral("plain.db"))), mode_t(0644));
}

void TestHardening::existing_vault_is_tightened_at_start_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("someone_elses");
    QTest::addColumn<int>("expected");
    QTest::newRow("readable by all") << 0644 << false << 0600;
    QTest::newRow("writable by the group") << 0660 << false << 0600;
    QTest::newRow("readable by the group") << 0640 << false << 0600;
    QTest::newRow("owner's execute bit kept") << 0755 << false << 0700;
    QTest::newRow("already private") << 0600 << false << 0600;
    QTest::newRow("another user's file is left alone") << 0644 << true << 0644;
}

void TestHardening::existing_vault_is_tightened_at_start() {
    QFETCH(int, mode);
    QFETCH(bool, someone_elses);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vault.db"));
    { DatabaseService made(path); }
    const QByteArray content = bytes_of(path);
    write_file(path, content, mode_t(mode));
    // A journal left behind by an interrupted write holds old pages of the vault.
    write_file(path + QStringLiteral("-journal"), QByteArray(), mode_t(mode));
    if (someone_elses) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("only root can give a file to another user");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chown(QFile::encodeName(path + "-journal").constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    DatabaseService db(path);
    QCOMPARE(mode_of(path), mode_t(expected));
    QCOMPARE(mode_of(path + QStringLiteral("-journal")), mode_t(expected));
    QVERIFY(!db.get_user());
}

void TestHardening::running_program_is_not_dumpable_and_writes_no_core_data() {
    QTest::addColumn<bool>("command_line");
    QTest::newRow("window") << false;
    QTest::newRow("command line, waiting for the master password") << true;
}

void TestHardening::running_program_is_not_dumpable_and_writes_no_core() {
    QFETCH(bool, command_line);
    // Root reads every process whatever it says, so the program then runs as "nobody" and the
    // owner of its /proc entry shows the flag: its own user while dumpable, root once not.
    const passwd* nobody = ::getpwnam("nobody");
    const bool as_root = ::geteuid() == 0;
    if (as_root && !nobody)
        QSKIP("no user \"nobody\" to run the program as");
    const uid_t runner = as_root ? nobody->pw_uid : ::geteuid();
    QTemporaryDir dir;
    const QString vault = dir.filePath(QStringLiteral("vault.db"));
    if (command_line) {
        // The command line needs a vault to ask the master password of.
        DatabaseService db(vault);
        CheapOwner::create(db, MASTER);
    }
    if (as_root) {
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        if (command_line)
            QCOMPARE(::chown(QFile::encodeName(vault).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    // Children may write core files as large as the hard limit allows, whatever the shell set.
    rlimit core{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &core), 0);
    if (core.rlim_max == 0)
        QSKIP("core files are forbidden here already, so the program's own limit cannot be seen");
    const auto start = [&](QProcess& process, const QString& program, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("HOME"), dir.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.setChildProcessModifier([as_root, uid = runner, gid = as_root ? nobody->pw_gid : ::getegid(), core] {
            const rlimit allowed{core.rlim_max, core.rlim_max};
            if (::setrlimit(RLIMIT_CORE, &allowed) != 0)
                ::_exit(126);
            if (as_root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
        });
        process.start(program, arguments);
        return process.waitForStarted(10000);
    };

    // An ordinary program started the same way is dumpable and may write a core file, so the
    // checks below can tell the difference.
    QProcess sleeper;
    QVERIFY(start(sleeper, QStringLiteral("/bin/sleep"), {QStringLiteral("30")}));
    QTRY_COMPARE(proc_owner(sleeper.processId()), runner);
    QVERIFY(core_limit(sleeper.processId()) != QStringLiteral("0 0 bytes"));
    sleeper.kill();
    sleeper.waitForFinished();

    QProcess program;
    if (command_line) {
        // It reads the password from its standard input, which stays open and empty.
        QVERIFY(start(program, QStringLiteral(CORVANE_CLI_PATH),
                      {QStringLiteral("--vault"), vault, QStringLiteral("--pw-stdin"), QStringLiteral("ls")}));
        QTRY_COMPARE_WITH_TIMEOUT(proc_owner(program.processId()), uid_t(0), 30000);
    } else {
        QVERIFY(start(program, QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("--here")}));
        // The vault file exists once the controller is built, long after main's first lines.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(vault), 30000);
        QCOMPARE(proc_owner(program.processId()), uid_t(0));
    }
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(core_limit(program.processId()), QStringLiteral("0 0 bytes"));
    program.kill();
    program.waitForFinished();
}

void TestHardening::keys_live_in_pages_left_out_of_core_dumps() {
    // The vault never hands its key out: the key is derived here as well, and looked for.
    UnlockedVault vault(MASTER);
    const SecureBytes oracle =
        EncryptionService::derive_key(MASTER, Base64::decode(vault.db().get_user()->salt).value());
    const QByteArray key(reinterpret_cast<const char*>(oracle.data()), qsizetype(oracle.size()));
    QList<QPair<quintptr, QStringList>> held = copies_in_undumped_pages(key, oracle.data());
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.front().second.contains(QStringLiteral("lo")), may_lock_a_page());
    // Its pages go with the lock: no page left out of core dumps holds it any more.
    vault.vault().lock();
    held = copies_in_undumped_pages(key, oracle.data());
    QVERIFY2(held.isEmpty(), qPrintable(QString::number(held.size())));

    // With no memory-lock allowance the key is still made, still kept out of core files.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_MEMLOCK, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    QCOMPARE(::setrlimit(RLIMIT_MEMLOCK, &none), 0);
    const SecureBytes derived = EncryptionService::derive_key(MASTER, QByteArray(16, 's'));
    const bool may_lock = may_lock_a_page();
    QCOMPARE(::setrlimit(RLIMIT_MEMLOCK, &saved), 0);
    QCOMPARE(derived.size(), std::size_t(32));
    QStringList flags = page_flags(derived.data());
    QVERIFY2(flags.contains(QStringLiteral("dd")), qPrintable(flags.join(' ')));
    QCOMPARE(flags.contains(QStringLiteral("lo")), may_lock);

    // Ordinary secret buffers stay on the heap, which core files include.
    const SecureBytes heap(32);
    QVERIFY(!page_flags(heap.data()).contains(QStringLiteral("dd")));
}

void TestHardening::every_connection_is_hardened() {
    std::vector<ConnectionSeen> statements;
    g_statements = &statements;
    QCOMPARE(sqlite3_auto_extension(reinterpret_cast<EntryPoint>(permissive_engine)), SQLITE_OK);
    const auto stop = qScopeGuard([] {
        sqlite3_cancel_auto_extension(reinterpret_cast<EntryPoint>(permissive_engine));
        g_statements = nullptr;
    });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vault.db"));
    DatabaseService db(path);
    const std::string control = "Control-Title-Marigold-5512";
    {
        // An engine set up like this leaves a deleted text in the file: the test can tell.
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("INSERT INTO vault_items (user_id, title, password_encrypted) VALUES (9, '" + control + "', 'x')");
        raw.exec("DELETE FROM vault_items WHERE user_id = 9");
    }
    QVERIFY(bytes_of(path).contains(control.c_str()));
    statements.clear();

    // Every operation of the service, each on a connection of its own.
    const QString deleted = QStringLiteral("Deleted-Title-Quartermaster-7781");
    const qint64 user = db.create_user(QStringLiteral("hash"), QStringLiteral("salt"));
    db.update_last_login(user);
    const qint64 kept = db.add_vault_item(user, {QStringLiteral("Kept"), QStringLiteral("a"), "p", "n"});
    const qint64 gone = db.add_vault_item(user, {deleted, QStringLiteral("b"), "p", "n"});
    QVERIFY(db.update_vault_item(user, db.get_vault_item(user, kept).value(),
                                 {QStringLiteral("Kept"), QStringLiteral("a2"), "p", "n"}));
    QVERIFY(db.delete_vault_item(user, db.get_vault_item(user, gone).value()));
    QCOMPARE(db.get_vault_items(user).size(), std::size_t(1));
    QVERIFY(db.get_user());
    QVERIFY(db.update_settings(user, 15, 45, QStringLiteral("light")));
    QVERIFY(db.get_settings(user));

    QVERIFY(statements.size() >= 10);
    for (const ConnectionSeen& seen : statements) {
        const QString what = QStringLiteral("%1: defensive %2, trusted_schema %3, triggers %4, views %5")
                                 .arg(seen.sql)
                                 .arg(seen.defensive)
                                 .arg(seen.trusted_schema)
                                 .arg(seen.triggers)
                                 .arg(seen.views);
        QVERIFY2(seen.defensive == 1 && seen.trusted_schema == 0 && seen.triggers == 0 && seen.views == 0,
                 qPrintable(what));
    }
    QVERIFY(!bytes_of(path).contains(deleted.toUtf8()));
}

namespace {

// The settings screen of a new vault at path. Nothing on it is decrypted here: the vault is
// handed an arbitrary key.
struct SettingsScreen {
    DatabaseService db;
    qint64 user = db.create_user(QStringLiteral("hash"), QStringLiteral("salt"));
    std::shared_ptr<Vault> vault =
        std::make_shared<Vault>(std::make_unique<DatabaseService>(db.db_path(), DatabaseService::EXISTING), user,
                                SecureBytes(EncryptionService::KEY_LENGTH));
    SettingsService settings{db, user};
    SettingsView view{vault, settings};

    explicit SettingsScreen(const QString& path) : db(path) {}
};

// Where outside text reaches a message box.
enum class Route { StartUpPath, StartUpPlantedName, EngineMessage, HandlerException, FactoryResetPath };
} // namespace

void TestHardening::hostile_text_in_every_error_box_shows_literally_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("title");
    QTest::newRow("the vault's path at start-up") << Route::StartUpPath << "Vault Error";
    QTest::newRow("a name planted in the file") << Route::StartUpPlantedName << "Vault Error";
    QTest::newRow("the engine's message after an action") << Route::EngineMessage << "Vault Error";
    QTest::newRow("an exception from an event handler") << Route::HandlerException << "Vault Error";
    QTest::newRow("a path the factory reset cannot remove") << Route::FactoryResetPath << "Factory Reset Failed";
}

void TestHardening::hostile_text_in_every_error_box_shows_literally() {
    QFETCH(Route, route);
    QFETCH(QString, title);
    QTemporaryDir top;
    const QString dir = top.filePath(HOSTILE);
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/vault.db");

    // The factory reset's first question is confirmed, then the box that says it failed; every
    // other box gets its default button.
    Modal::BoxLog log({QMessageBox::Yes, QMessageBox::Ok});
    switch (route) {
    case Route::StartUpPath:
        write_file(path, QByteArray("not a database at all\n").repeated(200), 0600);
        QVERIFY(QDir::setCurrent(dir));
        QCOMPARE(CorvaneApp::run_program(g_argc, g_argv), 1);
        break;
    case Route::StartUpPlantedName: {
        {
            DatabaseService made(path);
        }
        SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE)
            .exec(QStringLiteral("CREATE TRIGGER \"%1\" BEFORE UPDATE ON users BEGIN SELECT RAISE(ABORT, 'x'); END")
                      .arg(HOSTILE)
                      .toStdString());
        QVERIFY(QDir::setCurrent(dir));
        QCOMPARE(CorvaneApp::run_program(g_argc, g_argv), 1);
        break;
    }
    case Route::EngineMessage: {
        SettingsScreen screen(path);
        const RefusingTable refusing(path, QStringLiteral("settings"), HOSTILE);
        Person::button_with_text(&screen.view, QStringLiteral("Apply Configuration Changes"))->click();
        break;
    }
    case Route::HandlerException:
        QTimer::singleShot(0, [] { throw std::runtime_error(HOSTILE.toStdString()); });
        QTRY_COMPARE(log.count(), 1);
        break;
    case Route::FactoryResetPath: {
        SettingsScreen screen(path);
        // A directory in the vault's place cannot be unlinked, by root neither.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        // The last question asks for the word before its button can be pressed.
        QTimer typist;
        typist.setInterval(10);
        QObject::connect(&typist, &QTimer::timeout, [] {
            if (auto* last = qobject_cast<WipeConfirmDialog*>(QApplication::activeModalWidget())) {
                last->field()->setText(WipeConfirmDialog::WORD);
                last->wipe_button()->click();
            }
        });
        typist.start();
        screen.view.factory_reset();
        break;
    }
    }

    QVERIFY(log.count() >= 1);
    const Modal::BoxSeen box = log.last();
    QCOMPARE(box.title, title);
    QVERIFY2(box.text.contains(HOSTILE), qPrintable(box.text));
    // The whole text would pass for markup, and the box shows it as the characters it holds.
    QVERIFY(Qt::mightBeRichText(box.text));
    QCOMPARE(box.text_format, int(Qt::PlainText));
}

int main(int argc, char** argv) {
    // The program's own application object, so that its last-resort handler is under test.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    TestHardening test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hardening.moc"
