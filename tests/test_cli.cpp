#include "support/unlocked_vault.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString MASTER = QStringLiteral("master pässword");

struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

Run run_cli(const QStringList& arguments, const QByteArray& input, const QString& working_dir) {
    QProcess cli;
    cli.setWorkingDirectory(working_dir);
    // The test's vault in the working folder, unless the row names one: never the person's own.
    const QStringList named = arguments.contains(QStringLiteral("--vault"))
                                  ? arguments
                                  : QStringList{QStringLiteral("--vault"), QStringLiteral("vault.db")} + arguments;
    cli.start(QStringLiteral(CORVANE_CLI_PATH), named);
    cli.write(input);
    cli.closeWriteChannel();
    Run run;
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// A vault with two credentials of one service, so that naming it alone is ambiguous.
void fill(const UnlockedVault& vault) {
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice-1"),
              QStringLiteral("recovery code 77"));
    vault.add(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("pw-bob-2"));
    vault.add(QStringLiteral("Bank"), QStringLiteral("carol"), QStringLiteral("Str0ng!Passw0rd#"));
}

const QStringList FILLED{"Mail|alice|pw-alice-1|recovery code 77", "Mail|bob|pw-bob-2|",
                         "Bank|carol|Str0ng!Passw0rd#|"};
const QStringList SECRETS{"pw-alice-1", "pw-bob-2", "Str0ng!Passw0rd#", "recovery code 77", MASTER};

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void listings_as_json();
    void add_generates_without_printing();
    void export_backup_and_import_round_trip();
    void passwd_changes_the_key_and_merge_reads_the_second_password();
    void the_terminal_does_not_echo_the_password();
};

void TestCli::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");
    QTest::addColumn<QStringList>("err_has");
    // Secrets the run may print; every other one must appear on neither channel.
    QTest::addColumn<QStringList>("may_print");
    QTest::addColumn<QStringList>("after");

    const QByteArray pw = MASTER.toUtf8() + '\n';
    const QStringList none;
    QTest::newRow("ls") << QStringList{"--pw-stdin", "ls"} << pw << 0
                        << QStringList{"1  Mail  alice\n2  Mail  bob\n3  Bank  carol\n"} << none << none << FILLED;
    QTest::newRow("vault and pw-stdin after the command") << QStringList{"ls", "--vault", "vault.db", "--pw-stdin"}
                                                          << pw << 0 << QStringList{"Bank"} << none << none << FILLED;
    QTest::newRow("wrong master password") << QStringList{"--pw-stdin", "ls"} << QByteArray("nope\n") << 1 << none
                                           << QStringList{"wrong master password"} << none << FILLED;
    QTest::newRow("no password on standard input")
        << QStringList{"--pw-stdin", "ls"} << QByteArray() << 1 << none
        << QStringList{"standard input ended before the master password was read"} << none << FILLED;
    QTest::newRow("no vault file") << QStringList{"--vault", "missing.db", "--pw-stdin", "ls"} << pw << 1 << none
                                   << QStringList{"no vault file at \"missing.db\""} << none << FILLED;
    QTest::newRow("search finds notes too") << QStringList{"--pw-stdin", "search", "RECOVERY"} << pw << 0
                                            << QStringList{"1  Mail  alice"} << none << none << FILLED;
    QTest::newRow("show hides the password")
        << QStringList{"--pw-stdin", "show", "bank"} << pw << 0
        << QStringList{"Service:  Bank", "Username: carol", "(hidden; add --show-password)"} << none << none << FILLED;
    QTest::newRow("show --show-password")
        << QStringList{"--pw-stdin", "show", "Bank", "--show-password"} << pw << 0
        << QStringList{"Password: Str0ng!Passw0rd#"} << none << QStringList{"Str0ng!Passw0rd#"} << FILLED;
    QTest::newRow("show of an ambiguous service lists the matches")
        << QStringList{"--pw-stdin", "show", "Mail", "--show-password"} << pw << 1 << none
        << QStringList{"\"Mail\" matches 2 credentials", "#1 Mail (alice)", "#2 Mail (bob)"} << none << FILLED;
    QTest::newRow("show narrowed by --username")
        << QStringList{"--pw-stdin", "show", "Mail", "--username", "alice"} << pw << 0
        << QStringList{"Notes:    recovery code 77"} << QStringList{} << QStringList{"recovery code 77"} << FILLED;
    QTest::newRow("show of nothing") << QStringList{"--pw-stdin", "show", "Shop"} << pw << 1 << none
                                     << QStringList{"no credential matches \"Shop\""} << none << FILLED;
    QTest::newRow("rm of an ambiguous service changes nothing")
        << QStringList{"--pw-stdin", "rm", "mail"} << pw << 1 << none << QStringList{"matches 2 credentials"} << none
        << FILLED;
    QTest::newRow("rm") << QStringList{"--pw-stdin", "rm", "Mail", "--username", "bob"} << pw << 0
                        << QStringList{"Removed \"Mail\"."} << none << none << QStringList{FILLED[0], FILLED[2]};
    QTest::newRow("add reads the password as the next line")
        << QStringList{"--pw-stdin", "add", "Shop", "--username", "dave"} << pw + "shop pw ü\n"
        << 0 << QStringList{"Added \"Shop\" as #4."} << none << none << (QStringList(FILLED) << "Shop|dave|shop pw ü|");
    QTest::newRow("add --length without --generate")
        << QStringList{"--pw-stdin", "add", "Shop", "--length", "20"} << pw << 2 << none
        << QStringList{"--length and --words go with --generate"} << none << FILLED;
    QTest::newRow("audit") << QStringList{"--pw-stdin", "audit"} << pw << 0
                           << QStringList{"Credentials: 3", "Weak passwords: 3", "Reused passwords: 0"} << none << none
                           << FILLED;
    QTest::newRow("generate with digits only")
        << QStringList{"generate", "--length", "64", "--no-upper", "--no-lower", "--no-symbols"} << QByteArray() << 0
        << none << none << none << FILLED;
    QTest::newRow("generate too short") << QStringList{"generate", "--length", "7"} << QByteArray() << 2 << none
                                        << QStringList{"--length takes a whole number from 8 to 64"} << none << FILLED;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << QByteArray() << 2 << none
                                     << QStringList{"unknown command \"frobnicate\""} << none << FILLED;
    QTest::newRow("unknown option") << QStringList{"ls", "--colour"} << QByteArray() << 2 << none
                                    << QStringList{"Unknown option 'colour'"} << none << FILLED;
    QTest::newRow("missing argument") << QStringList{"show"} << QByteArray() << 2 << none
                                      << QStringList{"usage: corvane-cli show ENTRY"} << none << FILLED;
    QTest::newRow("no command") << QStringList{} << QByteArray() << 2 << none << QStringList{"no command given"} << none
                                << FILLED;
    QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0
                          << QStringList{"Commands:", "passwd", "Exit status: 0 on success"} << none << none << FILLED;
}

void TestCli::commands() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_has);
    QFETCH(QStringList, err_has);
    QFETCH(QStringList, may_print);
    QFETCH(QStringList, after);

    UnlockedVault vault(MASTER);
    fill(vault);
    const Run run = run_cli(arguments, input, vault.dir_path(QString()));
    QVERIFY2(run.exit_code == exit_code, qPrintable(run.out + run.err));
    for (const QString& text : out_has)
        QVERIFY2(run.out.contains(text), qPrintable(run.out));
    for (const QString& text : err_has)
        QVERIFY2(run.err.contains(text), qPrintable(run.err));
    if (err_has.isEmpty())
        QCOMPARE(run.err, QString());
    for (const QString& secret : SECRETS) {
        if (!may_print.contains(secret))
            QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret), qPrintable(secret));
    }
    if (QTest::currentDataTag() == QLatin1String("generate with digits only")) {
        const QString password = run.out.trimmed();
        QCOMPARE(password.size(), 64);
        QVERIFY(std::all_of(password.begin(), password.end(), [](QChar c) { return c.isDigit(); }));
    }
    QCOMPARE(describe(vault.credentials()), after);
}

void TestCli::listings_as_json() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const Run listed = run_cli({"--pw-stdin", "ls", "--json"}, pw, vault.dir_path(QString()));
    QCOMPARE(listed.exit_code, 0);
    const QJsonArray items = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[1].toObject()[QStringLiteral("username")].toString(), QStringLiteral("bob"));
    QVERIFY(!items[1].toObject().contains(QStringLiteral("password")));

    const Run audit = run_cli({"--pw-stdin", "audit", "--json"}, pw, vault.dir_path(QString()));
    const QJsonObject counts = QJsonDocument::fromJson(audit.out.toUtf8()).object();
    // "Str0ng!Passw0rd#" has every kind of character, yet it is among the first guesses.
    QCOMPARE(counts[QStringLiteral("weak")].toInt(), 3);
    QCOMPARE(counts[QStringLiteral("guessable")].toInt(), 1);
    QCOMPARE(counts[QStringLiteral("reused")].toInt(), 0);

    const Run shown = run_cli({"--pw-stdin", "show", "Mail", "--username", "bob", "--json", "--show-password"}, pw,
                              vault.dir_path({}));
    QCOMPARE(QJsonDocument::fromJson(shown.out.toUtf8()).object()[QStringLiteral("password")].toString(),
             QStringLiteral("pw-bob-2"));
}

void TestCli::add_generates_without_printing() {
    UnlockedVault vault(MASTER);
    const Run run = run_cli({"--pw-stdin", "add", "Gen", "--generate", "--length", "40"}, MASTER.toUtf8() + '\n',
                            vault.dir_path(QString()));
    QCOMPARE(run.exit_code, 0);
    const std::vector<PlainCredential> stored = vault.credentials();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored[0].password.size(), 40);
    QVERIFY(!run.out.contains(stored[0].password.text()));
}

void TestCli::export_backup_and_import_round_trip() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const Run exported = run_cli({"--pw-stdin", "export", "out.csv"}, pw, vault.dir_path(QString()));
    QCOMPARE(exported.exit_code, 0);
    QVERIFY(exported.err.contains(QStringLiteral("Warning: The exported file holds every password")));
    QVERIFY(exported.out.contains(QStringLiteral("Exported 3 credentials")));
    QCOMPARE(file_mode(vault.dir_path(QStringLiteral("out.csv"))), 0600u);

    const Run backed = run_cli({"--pw-stdin", "backup", "copy.db"}, pw, vault.dir_path(QString()));
    QCOMPARE(backed.exit_code, 0);
    QCOMPARE(file_mode(vault.dir_path(QStringLiteral("copy.db"))), 0600u);

    UnlockedVault target(MASTER);
    const Run imported =
        run_cli({"--pw-stdin", "import", vault.dir_path(QStringLiteral("out.csv"))}, pw, target.dir_path(QString()));
    QCOMPARE(imported.exit_code, 0);
    QVERIFY(imported.out.contains(QStringLiteral("Imported 3 credentials; skipped 0")));
    QCOMPARE(describe(target.credentials()), FILLED);

    // The backup opens with the same password and lists the same credentials.
    const Run listed = run_cli({"--vault", "copy.db", "--pw-stdin", "ls"}, pw, vault.dir_path(QString()));
    QCOMPARE(listed.exit_code, 0);
    QVERIFY(listed.out.contains(QStringLiteral("Bank")));

    const Run refused = run_cli({"--pw-stdin", "import", vault.dir_path(QStringLiteral("copy.db"))}, pw + "wrong\n",
                                target.dir_path(QString()));
    QCOMPARE(refused.exit_code, 1);
    QVERIFY(refused.err.contains(QStringLiteral("is not correct. Nothing was imported.")));
}

void TestCli::passwd_changes_the_key_and_merge_reads_the_second_password() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const Run mismatch = run_cli({"--pw-stdin", "passwd"}, pw + "new one\nnew two\n", vault.dir_path(QString()));
    QCOMPARE(mismatch.exit_code, 1);
    QVERIFY(mismatch.err.contains(QStringLiteral("do not match")));

    // A new master password that weak is refused unless the person insists.
    const Run weak = run_cli({"--pw-stdin", "passwd"}, pw + "password1\npassword1\n", vault.dir_path(QString()));
    QCOMPARE(weak.exit_code, 1);
    QVERIFY2(weak.err.contains(QStringLiteral("--force")), qPrintable(weak.err));
    const Run changed = run_cli({"--pw-stdin", "passwd"}, pw + "new 🔑\nnew 🔑\n", vault.dir_path(QString()));
    QCOMPARE(changed.exit_code, 0);
    QVERIFY(changed.out.contains(QStringLiteral("6 fields re-sealed")));
    QCOMPARE(run_cli({"--pw-stdin", "ls"}, pw, vault.dir_path(QString())).exit_code, 1);
    QCOMPARE(run_cli({"--pw-stdin", "ls"}, QStringLiteral("new 🔑\n").toUtf8(), vault.dir_path(QString())).exit_code, 0);

    // Merged into another vault: this vault's password first, the merged one's second.
    UnlockedVault target(QStringLiteral("target"));
    // The merged file has the full cost, the cheap test target a tiny one: the difference is asked about.
    const Run costly = run_cli({"--pw-stdin", "import", vault.path()}, QStringLiteral("target\n").toUtf8(),
                               target.dir_path(QString()));
    QCOMPARE(costly.exit_code, 1);
    QVERIFY2(costly.err.contains(QStringLiteral("--accept-cost")), qPrintable(costly.err));
    const Run merged = run_cli({"--pw-stdin", "import", "--accept-cost", vault.path()},
                               QStringLiteral("target\nnew 🔑\n").toUtf8(), target.dir_path(QString()));
    QVERIFY2(merged.exit_code == 0, qPrintable(merged.err));
    QCOMPARE(describe(target.credentials()), FILLED);
}

void TestCli::the_terminal_does_not_echo_the_password() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray dir = QFile::encodeName(vault.dir_path(QString()));
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::chdir(dir.constData()) == 0)
            ::execl(CORVANE_CLI_PATH, CORVANE_CLI_PATH, "--vault", "vault.db", "ls", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Everything the terminal shows, until the program has ended.
    QByteArray shown;
    const auto read_until = [&](const QByteArray& marker) {
        char buffer[256];
        ssize_t got = 0;
        while (!shown.contains(marker) && (got = ::read(terminal, buffer, sizeof buffer)) > 0)
            shown.append(buffer, got);
    };
    read_until("Master password: ");
    const QByteArray typed = MASTER.toUtf8() + '\n';
    QCOMPARE(::write(terminal, typed.constData(), typed.size()), ssize_t(typed.size()));
    read_until("Bank  carol");
    read_until("\x04"); // reads to the end: the terminal reports an error once the program is gone
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY2(shown.contains("Bank  carol"), shown.constData());
    QVERIFY2(!shown.contains(MASTER.toUtf8()), shown.constData());
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
