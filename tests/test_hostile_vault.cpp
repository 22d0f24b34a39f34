// Vault files prepared by someone else, opened by the whole program as the person starts it and
// unlocks it with the right password: what the person sees, and that nothing of the file's
// making ran (the file is byte for byte as it was, no attempt was counted).

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_vault.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/vault_view.h"

#include <argon2.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

namespace {

// Static storage keeps these alive for every CorvaneApp the tests build. The name is a writable
// array because argv holds plain char pointers, and the list ends in null as main's does.
int g_argc = 1;
char g_name[] = "test_hostile_vault";
char* g_argv[] = {g_name, nullptr};

const QString MASTER = QStringLiteral("hostile files master");
constexpr int FIVE_MB = 5 * 1000 * 1000;

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A real Argon2id hash of MASTER with the given cost: a cheap stand-in keeps a recommended set's
// passes and lanes and takes less memory.
QString argon2id_of_master(uint32_t passes, uint32_t memory_kib, uint32_t lanes) {
    const QByteArray password = MASTER.toUtf8();
    // A fixed salt gives the same hash string on every run.
    const QByteArray salt(16, 'h');
    std::string encoded(argon2_encodedlen(passes, memory_kib, lanes, 16, 32, Argon2_id), '\0');
    if (argon2id_hash_encoded(passes, memory_kib, lanes, password.constData(), std::size_t(password.size()),
                              salt.constData(), std::size_t(salt.size()), 32, encoded.data(),
                              encoded.size()) != ARGON2_OK)
        return {};
    // argon2_encodedlen counts the terminating null, so going through c_str() drops it and
    // whatever padding follows; converting the whole buffer would put null characters into the
    // stored hash.
    return QString::fromLatin1(encoded.c_str());
}

// The controller as main() builds it, in the working directory; null when the start-up refused
// the file, which ends the program with status 1 once the person has seen why.
std::unique_ptr<CorvaneApp> start_program(int* status) {
    *status = 0;
    try {
        // The vault is found through the current directory, so init() must have switched to the
        // test's own directory before this runs.
        return std::make_unique<CorvaneApp>(g_argc, g_argv);
    } catch (const std::exception&) {
        *status = 1;
    }
    return nullptr;
}

// The unlock runs beside the window: over once the vault is open or the screen is idle again,
// after any box it showed.
bool attempt_over(const CorvaneApp& app) {
    // With the vault still locked and no login view, this is false and the caller keeps polling;
    // the null check must come before busy().
    return app.is_unlocked() || (app.login_view() && !app.login_view()->busy());
}

QString a_five_mb_title() {
    QString title;
    // The loop overshoots by part of a sentence and truncate() then cuts to exactly 5,000,000
    // characters. The sentence has no quote mark, which lets a data row paste the title into an
    // SQL literal.
    while (title.size() < FIVE_MB)
        title += QStringLiteral("A service name pasted from a log file by mistake. ");
    title.truncate(FIVE_MB);
    return title;
}

} // namespace

// One genuine vault is made once and copied afresh for every test and data row. A test alters its
// copy directly through SQLite, then starts the program on it and enters the right password, so a
// refusal can come only from what was altered.
class TestHostileVault : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opening_a_prepared_file_data();
    void opening_a_prepared_file();
    void huge_title_is_saved_exactly_as_it_was();

private:
    // The connection is a temporary that closes when the statement ends, so the change is in the
    // file before the program opens it. exec() accepts several statements separated by semicolons,
    // which the planted-view rows rely on.
    void execute(const QString& sql) const {
        SQLite::Database(path_.toStdString(), SQLite::OPEN_READWRITE).exec(sql.toStdString());
    }

    QString root_;
    QTemporaryDir template_dir_;
    // The hash the program made for MASTER, kept so that rows can change its cost and leave its
    // salt and digest alone.
    QString template_hash_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

void TestHostileVault::initTestCase() {
    root_ = QDir::currentPath();
    // The service is local to this function, so the database is closed again before init() copies
    // the file.
    DatabaseService db(template_dir_.filePath(QStringLiteral("vault.db")));
    AuthService auth(db);
    auth.initialize_master_password(MASTER);
    const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
    QVERIFY(vault);
    vault->add(plain(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("mail-pass"),
                     QStringLiteral("mail notes")));
    template_hash_ = db.get_user()->master_password_hash;
}

void TestHostileVault::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("vault.db"));
    QVERIFY(QFile::copy(template_dir_.filePath(QStringLiteral("vault.db")), path_));
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TestHostileVault::cleanup() {
    // Widgets handed to deleteLater() would otherwise linger into the next test, since no event
    // loop returns here to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Leave the directory before removing it; some platforms refuse to delete the current one.
    QDir::setCurrent(root_);
    dir_.reset();
}

namespace {
// StartUp means that constructing the controller throws; Unlock means that the program runs but
// stays locked. Rows with an empty box_text return before this is looked at.
enum class Stage { StartUp, Unlock };
} // namespace

void TestHostileVault::opening_a_prepared_file_data() {
    // An empty sql or hash leaves that part of the copied vault as it is.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<Stage>("refused_at");
    // What the box says; {path} is the vault's absolute path, {GiB} any amount in GiB.
    QTest::addColumn<QString>("box_text");

    // {path} stays a placeholder because the data function runs before init() has made the row's
    // directory.
    const QString opening = QStringLiteral("Opening the vault file \"{path}\" failed: The vault file holds ");
    const QString not_run = QStringLiteral(", which no vault of this program has. It was not opened, and nothing it "
                                           "holds was run.");
    QTest::newRow("trigger raising an error")
        << "CREATE TRIGGER refuse_unlock BEFORE UPDATE ON users "
           "BEGIN SELECT RAISE(ABORT, '<img src=x.png>Your vault is damaged, call this number'); END"
        << QString() << Stage::StartUp << opening + "a trigger named \"refuse_unlock\"" + not_run;
    // Reading the credentials would list the master-password hash and its salt as a record.
    QTest::newRow("view in place of a table")
        << "DROP TABLE vault_items; CREATE VIEW vault_items AS SELECT id, id AS user_id, master_password_hash AS "
           "title, salt AS username, '' AS password_encrypted, '' AS notes_encrypted, created_at, last_login AS "
           "updated_at FROM users"
        << QString() << Stage::StartUp << opening + "a view named \"vault_items\"" + not_run;
    // The box names five objects and counts the rest, so six views give five names and "1 more".
    QTest::newRow("several planted objects")
        << "CREATE VIEW v1 AS SELECT 1; CREATE VIEW v2 AS SELECT 2; CREATE VIEW v3 AS SELECT 3; "
           "CREATE VIEW v4 AS SELECT 4; CREATE VIEW v5 AS SELECT 5; CREATE VIEW v6 AS SELECT 6"
        << QString() << Stage::StartUp
        << opening +
               "a view named \"v1\", a view named \"v2\", a view named \"v3\", a view named \"v4\", a view named "
               "\"v5\", 1 more" +
               not_run;

    const QString refused = QStringLiteral("Unlocking the vault failed: The stored master-password hash asks for ");
    // The text replaced must be exactly the cost the program gives new vaults. If that default
    // changes, the replacement finds nothing and these rows open normally instead of being
    // refused.
    const auto with_cost = [&](const QString& cost) {
        return QString(template_hash_).replace(QStringLiteral("m=65536,t=3,p=4"), cost);
    };
    // 4294967295 KiB divided by 1048576 is just under 4096 GiB and rounds to 4096.0. The machine's
    // own limit varies, hence {GiB}.
    QTest::newRow("memory beyond the machine") << QString() << with_cost("m=4294967295,t=3,p=4") << Stage::Unlock
                                               << refused + "4096.0 GiB of memory (m=4294967295 KiB); this machine "
                                                            "allows at most {GiB}.";
    QTest::newRow("passes beyond the bound") << QString() << with_cost("m=65536,t=4294967295,p=4") << Stage::Unlock
                                             << refused + "4294967295 passes (t=4294967295); at most 64 are allowed.";
    QTest::newRow("lanes beyond the bound") << QString() << with_cost("m=65536,t=3,p=16777215") << Stage::Unlock
                                            << refused + "16777215 lanes (p=16777215); at most 64 are allowed.";
    // 16 passes and 4 lanes are each within 64, but 16 times 2 GiB is 32 GiB of hashing, over the
    // 16 GiB total.
    QTest::newRow("each bound kept, their product not")
        << QString() << with_cost("m=2097152,t=16,p=4") << Stage::Unlock
        << refused + "16 passes over 2.0 GiB (t=16, m=2097152 KiB), 32.0 GiB of hashing in all; at most 16.0 GiB "
                     "are allowed.";

    // Vaults that open: no box at all.
    QTest::newRow("RFC 9106 first set (1 pass, 4 lanes), cheap stand-in")
        << QString() << argon2id_of_master(1, 8192, 4) << Stage::Unlock << QString();
    QTest::newRow("RFC 9106 second set (3 passes, 64 MiB, 4 lanes), as made here")
        << QString() << QString() << Stage::Unlock << QString();
    QTest::newRow("5 MB title") << QStringLiteral("UPDATE vault_items SET title = '%1'").arg(a_five_mb_title())
                                << QString() << Stage::Unlock << QString();
}

void TestHostileVault::opening_a_prepared_file() {
    QFETCH(QString, sql);
    QFETCH(QString, hash);
    QFETCH(Stage, refused_at);
    QFETCH(QString, box_text);
    if (!sql.isEmpty())
        execute(sql);
    if (!hash.isEmpty()) {
        SQLite::Database file(path_.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(file, "UPDATE users SET master_password_hash = ?");
        update.bind(1, hash.toStdString());
        update.exec();
    }
    // Taken after the row's own changes, so a later difference can only come from the program.
    const QByteArray before = bytes_of(path_);

    // The log must exist before the start, because a refusal at start-up shows its box inside the
    // constructor.
    Modal::BoxLog log;
    int status = 0;
    std::unique_ptr<CorvaneApp> app = start_program(&status);
    if (app) {
        app->login_view()->pass_input()->setText(MASTER);
        app->login_view()->btn_action()->click();
        // The wait keeps processing events, which the unlock needs to report back to the window.
        QTRY_VERIFY_WITH_TIMEOUT(attempt_over(*app), 60000);
    }

    QStringList seen;
    for (const Modal::BoxSeen& box : log.boxes())
        seen << box.title + QStringLiteral(": ") + box.text;
    if (box_text.isEmpty()) {
        QCOMPARE(seen, QStringList());
        QVERIFY(app && app->is_unlocked());
        QCOMPARE(app->main_stack()->currentWidget(), app->main_window());
        return;
    }

    QCOMPARE(seen.size(), 1);
    // The path goes in before escaping, so its dots and slashes match literally. {GiB} is replaced
    // afterwards, in its escaped form, so that its number pattern still works as one: "7.5 GiB"
    // matches.
    QString pattern = QRegularExpression::escape(
        QStringLiteral("Vault Error: ") +
        QString(box_text).replace(QStringLiteral("{path}"), QDir(dir_->path()).absoluteFilePath("vault.db")));
    pattern.replace(QRegularExpression::escape(QStringLiteral("{GiB}")), QStringLiteral("[0-9]+\\.[0-9] GiB"));
    // Anchored at both ends, so extra text in the box, such as the trigger's own message, fails
    // the row.
    QVERIFY2(QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(seen[0]).hasMatch(),
             qPrintable(seen[0]));
    QCOMPARE(log.last().icon, int(QMessageBox::Critical));
    if (refused_at == Stage::StartUp) {
        QCOMPARE(status, 1);
        QVERIFY(!app);
    } else {
        QVERIFY(app && !app->is_unlocked());
        // A refused hash cost is not a wrong password, so it must not count as a failed attempt.
        QCOMPARE(app->auth().failed_attempts(), 0);
        QVERIFY(app->login_view()->btn_action()->isEnabled());
    }
    // Nothing ran and nothing was written: no trigger fired, no last login was recorded.
    QVERIFY(bytes_of(path_) == before);
}

void TestHostileVault::huge_title_is_saved_exactly_as_it_was() {
    const QString title = a_five_mb_title();
    {
        SQLite::Database file(path_.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(file, "UPDATE vault_items SET title = ?");
        update.bind(1, title.toStdString());
        update.exec();
    }
    Modal::BoxLog log;
    int status = 0;
    std::unique_ptr<CorvaneApp> app = start_program(&status);
    QVERIFY(app);
    app->login_view()->pass_input()->setText(MASTER);
    app->login_view()->btn_action()->click();
    QTRY_VERIFY_WITH_TIMEOUT(attempt_over(*app), 60000);
    QVERIFY(app->is_unlocked());

    // The cell shows the start of the name, elided.
    QTableView* table = app->vault_view()->table();
    const QString shown = table->model()->index(0, 0).data().toString();
    QVERIFY(shown.size() < 10000);
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    // chopped(1) removes the ellipsis, leaving what must be a plain prefix of the title.
    QVERIFY(title.startsWith(shown.chopped(1)));

    // The dialog shows the start too and cannot change it; the account is changed and saved.
    bool read_only = false;
    QString in_field;
    // Registered before the click that opens the dialog. The values are carried out and checked
    // later, because a QVERIFY in the lambda would return only from the lambda; read_only starts
    // false, so an unanswered dialog fails too.
    Person::answer_next_dialog(QStringLiteral("Save Record"), [&](QDialog* dialog) {
        auto* item = qobject_cast<ItemDialog*>(dialog);
        read_only = item->t_in()->isReadOnly();
        in_field = item->t_in()->text();
        item->u_in()->setText(QStringLiteral("alice2"));
    });
    Person::click_row_button(table, 0, QStringLiteral("Edit"));
    QVERIFY(read_only);
    QVERIFY(in_field.size() < title.size() && title.startsWith(in_field.chopped(1)));
    QCOMPARE(log.count(), 0);

    const VaultItem stored = app->vault()->records().at(0);
    // The field held only a shortened title, so this fails if saving writes the field's text back.
    QVERIFY(stored.title == title);
    QCOMPARE(stored.username, QStringLiteral("alice2"));
    QCOMPARE(app->vault()->password_of(stored)->text(), QStringLiteral("mail-pass"));
}

// Used in place of QTEST_MAIN so the application object comes from the program's own factory. It
// is declared before the test and so outlives it.
int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    TestHostileVault test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hostile_vault.moc"
