/*
 * Runs the command-line program as a child process against vaults in temporary folders and checks
 * its exit code, its two output channels and the files it leaves behind. Most tests fill a vault
 * in this process, hand its folder to run_cli as the working folder, feed the passwords line by
 * line on standard input, and then read the vault back through UnlockedVault to compare it with a
 * list of "service|username|password|notes" lines. Tests with a _data partner run once for each
 * row of its table and build their vault or folder afresh each time, so rows cannot affect one
 * another. The password prompt is tested on a pseudo-terminal instead, since pipes have no echo.
 */
#include "core/auth_service.h"
#include "core/vault.h"
#include "support/other_writer.h"
#include "support/unlocked_vault.h"

#include "core/quality/passphrase_service.h"
#include "core/storage/database_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// The "ä" makes this 15 characters but 16 bytes in UTF-8, so a program that read its input in
// another encoding would fail to open the vault.
const QString MASTER = QStringLiteral("master pässword");

// The result of one run. A process that exits normally reports 0 to 255, so the initial -1 matches
// no expected code: a run that timed out or crashed fails the caller's exit code check.
struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

// How a run differs from the usual one: its environment, the usual vault instead of the working
// folder's, and for a root test the unprivileged user "nobody", so that a file written where it
// must not be cannot replace anything of the system's.
struct How {
    // Without a value the child inherits this process's environment, including what a test has set
    // with qputenv.
    std::optional<QProcessEnvironment> env;
    // Stops run_cli from putting --vault in front, so the program has to find its vault by itself.
    bool usual_vault = false;
    // Without a value the child runs as the user who runs the test, and gid is not looked at.
    std::optional<uid_t> uid;
    gid_t gid = 0;
};

// Starts the program in working_dir, gives it the whole input at once, and returns what it printed
// once it has ended. Unless the arguments name a vault or how asks for the usual one, "--vault
// vault.db" goes in front: {"--pw-stdin", "ls"} becomes {"--vault", "vault.db", "--pw-stdin",
// "ls"}. The relative name is looked up in working_dir, which is why callers pass the folder of
// their test vault.
Run run_cli(const QStringList& arguments, const QByteArray& input, const QString& working_dir, const How& how = {}) {
    QProcess cli;
    cli.setWorkingDirectory(working_dir);
    // The environment is replaced as a whole, not added to, so how.env has to hold everything the
    // child needs.
    if (how.env)
        cli.setProcessEnvironment(*how.env);
    if (how.uid)
        cli.setChildProcessModifier([uid = *how.uid, gid = how.gid] {
            // This runs in the child between fork and exec. The order matters: once setuid has
            // given up root, the process may no longer change its groups. If a step fails, _exit
            // ends the child with 127 rather than letting the program run with root's rights.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
    // The test's vault in the working folder, unless the row names one: never the person's own.
    const QStringList named = arguments.contains(QStringLiteral("--vault")) || how.usual_vault
                                  ? arguments
                                  : QStringList{QStringLiteral("--vault"), QStringLiteral("vault.db")} + arguments;
    // A program that cannot be started is not reported here: waitForFinished then returns false
    // and the caller gets the untouched Run.
    cli.start(QStringLiteral(CORVANE_CLI_PATH), named);
    cli.write(input);
    // The channel closes only after the buffered input has been written. The program then sees the
    // end of its input, so a read beyond the lines supplied ends instead of waiting for the full
    // minute.
    cli.closeWriteChannel();
    Run run;
    // After 60 seconds the run counts as failed. The QProcess destructor kills a child that is
    // still running, so no process outlives the test.
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    // The exit code means something only after a normal exit, which the check above has made sure
    // of.
    run.exit_code = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// A vault with two credentials of one service, so that naming it alone is ambiguous.
void fill(const UnlockedVault& vault) {
    // The order of these calls sets the ids: alice is #1, bob #2 and carol #3. The expected
    // listings and messages spell these numbers out, so a new credential belongs at the end, and
    // FILLED has to change with it.
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice-1"),
              QStringLiteral("recovery code 77"));
    vault.add(QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("pw-bob-2"));
    vault.add(QStringLiteral("Bank"), QStringLiteral("carol"), QStringLiteral("Str0ng!Passw0rd#"));
}

// What fill stores, as describe writes it, in id order. Empty notes leave a bar at the end of the
// line.
const QStringList FILLED{"Mail|alice|pw-alice-1|recovery code 77", "Mail|bob|pw-bob-2|",
                         "Bank|carol|Str0ng!Passw0rd#|"};
// Texts that commands() looks for on both channels after each row. The notes count as a secret
// too, so a listing or search that printed them would fail.
const QStringList SECRETS{"pw-alice-1", "pw-bob-2", "Str0ng!Passw0rd#", "recovery code 77", MASTER};

// Two credentials of one service and account, which only their ids tell apart.
void fill_twins(const UnlockedVault& vault) {
    // The twins differ in password and notes, so the vault's content shows which of the two a
    // command touched.
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-a1"), QStringLiteral("first"));
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-a2"), QStringLiteral("second"));
    vault.add(QStringLiteral("Bank"), QStringLiteral("carol"), QStringLiteral("Str0ng!Passw0rd#"));
}

// What fill_twins stores, in id order, so the index is the id less one: TWINS[1] is credential #2.
const QStringList TWINS{"Mail|alice|pw-a1|first", "Mail|alice|pw-a2|second", "Bank|carol|Str0ng!Passw0rd#|"};

QString fixture(const QString& name) {
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/kdbx/") + name;
}

// Returns the file type together with the permission bits, so callers mask with 07777 or use the
// S_IS macros. lstat describes a symbolic link itself and not its target. A path that cannot be
// read gives 0, which matches none of the file types tested for.
mode_t mode_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
}

} // namespace

// Qt Test calls these slots in the order they are declared, and a slot named with _data fills the
// table for the slot of the same name without it.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void listings_as_json();
    void add_generates_without_printing();
    void export_backup_and_import_round_trip();
    void passwd_changes_the_key_and_merge_reads_the_second_password();
    void merge_copies_and_history_lists_versions();
    void the_terminal_does_not_echo_the_password();
    void handles_and_edits_data();
    void handles_and_edits();
    void new_passwords_are_generated_data();
    void new_passwords_are_generated();
    void db_create_data();
    void db_create();
    void db_info();
    void estimate_and_generate_data();
    void estimate_and_generate();
    void help_names_the_command_data();
    void help_names_the_command();
    void export_refuses_what_is_no_regular_file_data();
    void export_refuses_what_is_no_regular_file();
    void the_usual_vault_data();
    void the_usual_vault();
    void import_of_each_kind_data();
    void import_of_each_kind();
    void import_of_a_vault_another_program_writes();
};

// Each row is one command line run on a vault made by fill. Exit code 1 stands for a command that
// was understood but could not be carried out, 2 for a mistake in the command line itself. An
// empty err_has demands that standard error stay empty, not merely that nothing particular is
// looked for.
void TestCli::commands_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");
    QTest::addColumn<QStringList>("err_has");
    // Secrets the run may print; every other one must appear on neither channel.
    QTest::addColumn<QStringList>("may_print");
    // The vault's credentials after the run. FILLED here means that the command must leave the
    // vault as it was.
    QTest::addColumn<QStringList>("after");

    // With --pw-stdin each line is one answer, and the master password is the first.
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const QStringList none;
    // One text with its line breaks, so the ids, the order and the two blanks between the columns
    // are checked together.
    QTest::newRow("ls") << QStringList{"--pw-stdin", "ls"} << pw << 0
                        << QStringList{"1  Mail  alice\n2  Mail  bob\n3  Bank  carol\n"} << none << none << FILLED;
    // The row names its vault, so run_cli adds nothing and the program has to accept both options
    // behind the command.
    QTest::newRow("vault and pw-stdin after the command") << QStringList{"ls", "--vault", "vault.db", "--pw-stdin"}
                                                          << pw << 0 << QStringList{"Bank"} << none << none << FILLED;
    QTest::newRow("wrong master password") << QStringList{"--pw-stdin", "ls"} << QByteArray("nope\n") << 1 << none
                                           << QStringList{"wrong master password"} << none << FILLED;
    // The empty input closes standard input at once, which must be reported differently from a
    // wrong password.
    QTest::newRow("no password on standard input")
        << QStringList{"--pw-stdin", "ls"} << QByteArray() << 1 << none
        << QStringList{"standard input ended before the master password was read"} << none << FILLED;
    QTest::newRow("no vault file") << QStringList{"--vault", "missing.db", "--pw-stdin", "ls"} << pw << 1 << none
                                   << QStringList{"no vault file at \"missing.db\""} << none << FILLED;
    // The capitals find "recovery code 77" in alice's notes, so the search ignores case. The notes
    // are not in may_print, so the match may be listed but the text that matched may not.
    QTest::newRow("search finds notes too") << QStringList{"--pw-stdin", "search", "RECOVERY"} << pw << 0
                                            << QStringList{"1  Mail  alice"} << none << none << FILLED;
    QTest::newRow("show hides the password")
        << QStringList{"--pw-stdin", "show", "bank"} << pw << 0
        << QStringList{"Service:  Bank", "Username: carol", "(hidden; add --show-password)"} << none << none << FILLED;
    QTest::newRow("show --show-password")
        << QStringList{"--pw-stdin", "show", "Bank", "--show-password"} << pw << 0
        << QStringList{"Password: Str0ng!Passw0rd#"} << none << QStringList{"Str0ng!Passw0rd#"} << FILLED;
    // Even with --show-password an ambiguous name prints no password: the two matches go to
    // standard error with their ids, and the person has to choose.
    QTest::newRow("show of an ambiguous service lists the matches")
        << QStringList{"--pw-stdin", "show", "Mail", "--show-password"} << pw << 1 << none
        << QStringList{"\"Mail\" matches 2 credentials", "#1 Mail (alice)", "#2 Mail (bob)"} << none << FILLED;
    // The notes are shown without --show-password, hence their place in may_print. The password is
    // missing from that list, so it must stay hidden.
    QTest::newRow("show narrowed by --username")
        << QStringList{"--pw-stdin", "show", "Mail", "--username", "alice"} << pw << 0
        << QStringList{"Notes:    recovery code 77"} << QStringList{} << QStringList{"recovery code 77"} << FILLED;
    QTest::newRow("show of nothing") << QStringList{"--pw-stdin", "show", "Shop"} << pw << 1 << none
                                     << QStringList{"no credential matches \"Shop\""} << none << FILLED;
    QTest::newRow("rm of an ambiguous service changes nothing")
        << QStringList{"--pw-stdin", "rm", "mail"} << pw << 1 << none << QStringList{"matches 2 credentials"} << none
        << FILLED;
    // bob is FILLED[1], so only the first and third lines remain.
    QTest::newRow("rm") << QStringList{"--pw-stdin", "rm", "Mail", "--username", "bob"} << pw << 0
                        << QStringList{"Removed \"Mail\"."} << none << none << QStringList{FILLED[0], FILLED[2]};
    // The second line of input is the new credential's password, and its "ü" has to come back from
    // the vault unchanged. Three credentials exist, so the new one is #4.
    QTest::newRow("add reads the password as the next line")
        << QStringList{"--pw-stdin", "add", "Shop", "--username", "dave"} << pw + "shop pw ü\n"
        << 0 << QStringList{"Added \"Shop\" as #4."} << none << none << (QStringList(FILLED) << "Shop|dave|shop pw ü|");
    QTest::newRow("add --length without --generate")
        << QStringList{"--pw-stdin", "add", "Shop", "--length", "20"} << pw << 2 << none
        << QStringList{"--length and --words go with --generate"} << none << FILLED;
    QTest::newRow("audit") << QStringList{"--pw-stdin", "audit"} << pw << 0
                           << QStringList{"Credentials: 3", "Weak passwords: 3", "Reused passwords: 0"} << none << none
                           << FILLED;
    // The result is random, so no text can be expected here. commands() recognises this row by its
    // name and checks the length and the characters itself.
    QTest::newRow("generate with digits only")
        << QStringList{"generate", "--length", "64", "--no-upper", "--no-lower", "--no-symbols"} << QByteArray() << 0
        << none << none << none << FILLED;
    // 7 is one below the smallest length allowed.
    QTest::newRow("generate too short") << QStringList{"generate", "--length", "7"} << QByteArray() << 2 << none
                                        << QStringList{"--length takes a whole number from 8 to 64"} << none << FILLED;
    // This row and the next ones supply no password at all: the complaint has to be about the
    // command line, not about a missing password.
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

    // A fresh vault for each row, so what an rm or add row changes is not seen by the next one.
    UnlockedVault vault(MASTER);
    fill(vault);
    const Run run = run_cli(arguments, input, vault.dir_path(QString()));
    // The message holds both channels, because the reason for an unexpected code may stand on
    // either.
    QVERIFY2(run.exit_code == exit_code, qPrintable(run.out + run.err));
    for (const QString& text : out_has)
        QVERIFY2(run.out.contains(text), qPrintable(run.out));
    for (const QString& text : err_has)
        QVERIFY2(run.err.contains(text), qPrintable(run.err));
    if (err_has.isEmpty())
        QCOMPARE(run.err, QString());
    // Each secret the row does not allow is looked for on both channels. No row allows MASTER, so
    // the master password may not appear in any of them.
    for (const QString& secret : SECRETS) {
        if (!may_print.contains(secret))
            QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret), qPrintable(secret));
    }
    // The name must be the same as in commands_data. If the row is renamed there alone, these
    // checks are skipped without a failure.
    if (QTest::currentDataTag() == QLatin1String("generate with digits only")) {
        const QString password = run.out.trimmed();
        QCOMPARE(password.size(), 64);
        QVERIFY(std::all_of(password.begin(), password.end(), [](QChar c) { return c.isDigit(); }));
    }
    // Failing commands are checked here as well: a refused rm or add must leave all three
    // credentials as they were.
    QCOMPARE(describe(vault.credentials()), after);
}

void TestCli::listings_as_json() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const Run listed = run_cli({"--pw-stdin", "ls", "--json"}, pw, vault.dir_path(QString()));
    QCOMPARE(listed.exit_code, 0);
    // Output that is not valid JSON gives an empty array, so the size check below catches it.
    const QJsonArray items = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[1].toObject()[QStringLiteral("username")].toString(), QStringLiteral("bob"));
    // The key itself is left out, so a script that reads the listing does not find a placeholder
    // where it expects a password.
    QVERIFY(!items[1].toObject().contains(QStringLiteral("password")));

    const Run audit = run_cli({"--pw-stdin", "audit", "--json"}, pw, vault.dir_path(QString()));
    // The exit code needs no check of its own: without valid JSON the object is empty and "weak"
    // reads as 0 instead of 3.
    const QJsonObject counts = QJsonDocument::fromJson(audit.out.toUtf8()).object();
    // "Str0ng!Passw0rd#" has every kind of character, yet it is among the first guesses.
    QCOMPARE(counts[QStringLiteral("weak")].toInt(), 3);
    // The two counts are separate: all three passwords are weak, but only one is guessable.
    QCOMPARE(counts[QStringLiteral("guessable")].toInt(), 1);
    QCOMPARE(counts[QStringLiteral("reused")].toInt(), 0);

    // The same listing format with --show-password added, and now the password has to be there,
    // under its own key.
    const Run shown = run_cli({"--pw-stdin", "show", "Mail", "--username", "bob", "--json", "--show-password"}, pw,
                              vault.dir_path({}));
    QCOMPARE(QJsonDocument::fromJson(shown.out.toUtf8()).object()[QStringLiteral("password")].toString(),
             QStringLiteral("pw-bob-2"));
}

void TestCli::add_generates_without_printing() {
    UnlockedVault vault(MASTER);
    // Only the master password is on standard input, so the new password has to come from the
    // program.
    const Run run = run_cli({"--pw-stdin", "add", "Gen", "--generate", "--length", "40"}, MASTER.toUtf8() + '\n',
                            vault.dir_path(QString()));
    QCOMPARE(run.exit_code, 0);
    const std::vector<PlainCredential> stored = vault.credentials();
    // A failed QCOMPARE leaves the function, so stored[0] below is read only when there is exactly
    // one credential.
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored[0].password.size(), 40);
    QVERIFY(!run.out.contains(stored[0].password.text()));
}

void TestCli::export_backup_and_import_round_trip() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    // Three steps build on one another here: the vault is exported to CSV and copied by backup,
    // the CSV is imported into an empty second vault, and the backup is opened as a vault and then
    // offered for import with a wrong password.
    const Run exported = run_cli({"--pw-stdin", "export", "out.csv"}, pw, vault.dir_path(QString()));
    QCOMPARE(exported.exit_code, 0);
    // The warning goes to standard error and the report to standard output, so each is looked for
    // on its own channel.
    QVERIFY(exported.err.contains(QStringLiteral("Warning: The exported file holds every password")));
    QVERIFY(exported.out.contains(QStringLiteral("Exported 3 credentials")));
    // The CSV holds the passwords in plain text, so no one but its owner may read it.
    QCOMPARE(file_mode(vault.dir_path(QStringLiteral("out.csv"))), 0600u);

    const Run backed = run_cli({"--pw-stdin", "backup", "copy.db"}, pw, vault.dir_path(QString()));
    QCOMPARE(backed.exit_code, 0);
    QCOMPARE(file_mode(vault.dir_path(QStringLiteral("copy.db"))), 0600u);

    UnlockedVault target(MASTER);
    // The child works in the target's folder, so the CSV is named by its path in the first vault's
    // folder. Both vaults have the same master password, and pw opens this one too.
    const Run imported =
        run_cli({"--pw-stdin", "import", vault.dir_path(QStringLiteral("out.csv"))}, pw, target.dir_path(QString()));
    QCOMPARE(imported.exit_code, 0);
    QVERIFY(imported.out.contains(QStringLiteral("Imported 3 credentials; skipped 0")));
    // Equal lists mean that order, notes and the two accounts of one service all survived the trip
    // through CSV.
    QCOMPARE(describe(target.credentials()), FILLED);

    // The backup opens with the same password and lists the same credentials.
    const Run listed = run_cli({"--vault", "copy.db", "--pw-stdin", "ls"}, pw, vault.dir_path(QString()));
    QCOMPARE(listed.exit_code, 0);
    QVERIFY(listed.out.contains(QStringLiteral("Bank")));

    // The copy has the same master password as the target, yet import takes the file's password
    // from the next line and does not try the first one on it. The "wrong" line is therefore
    // refused. The merge command differs: it tries the password it already has first.
    const Run refused = run_cli({"--pw-stdin", "import", vault.dir_path(QStringLiteral("copy.db"))}, pw + "wrong\n",
                                target.dir_path(QString()));
    QCOMPARE(refused.exit_code, 1);
    QVERIFY(refused.err.contains(QStringLiteral("is not correct. Nothing was imported.")));
}

void TestCli::passwd_changes_the_key_and_merge_reads_the_second_password() {
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    // passwd reads three lines: the current password, the new one and its repetition. Here the
    // last two differ.
    const Run mismatch = run_cli({"--pw-stdin", "passwd"}, pw + "new one\nnew two\n", vault.dir_path(QString()));
    QCOMPARE(mismatch.exit_code, 1);
    QVERIFY(mismatch.err.contains(QStringLiteral("do not match")));

    // A new master password that weak is refused unless the person insists.
    const Run weak = run_cli({"--pw-stdin", "passwd"}, pw + "password1\npassword1\n", vault.dir_path(QString()));
    // The earlier refusals must not have changed the key, since the next call still opens the
    // vault with the old password.
    QCOMPARE(weak.exit_code, 1);
    QVERIFY2(weak.err.contains(QStringLiteral("--force")), qPrintable(weak.err));
    // The key sign lies outside the 16-bit range: it takes two QChars in memory and four bytes in
    // UTF-8, so a conversion that cut either form short would show up here.
    const Run changed = run_cli({"--pw-stdin", "passwd"}, pw + "new 🔑\nnew 🔑\n", vault.dir_path(QString()));
    QCOMPARE(changed.exit_code, 0);
    // The three credentials of fill give six sealed fields, two for each, so a credential added to
    // fill changes this number.
    QVERIFY(changed.out.contains(QStringLiteral("6 fields re-sealed")));
    // Both directions matter: the old password must no longer open the vault, and the new one
    // must.
    QCOMPARE(run_cli({"--pw-stdin", "ls"}, pw, vault.dir_path(QString())).exit_code, 1);
    QCOMPARE(run_cli({"--pw-stdin", "ls"}, QStringLiteral("new 🔑\n").toUtf8(), vault.dir_path(QString())).exit_code, 0);

    // Merged into another vault: this vault's password first, the merged one's second.
    UnlockedVault target(QStringLiteral("target"));
    // The merged file has the full cost, the cheap test target a tiny one: the difference is asked about.
    const Run costly = run_cli({"--pw-stdin", "import", vault.path()}, QStringLiteral("target\n").toUtf8(),
                               target.dir_path(QString()));
    // The input held the target's password alone, so the question of cost has to come before the
    // merged file's password is read.
    QCOMPARE(costly.exit_code, 1);
    QVERIFY2(costly.err.contains(QStringLiteral("--accept-cost")), qPrintable(costly.err));
    // With --accept-cost the second line is used: it opens the merged file, whose password was
    // changed above.
    const Run merged = run_cli({"--pw-stdin", "import", "--accept-cost", vault.path()},
                               QStringLiteral("target\nnew 🔑\n").toUtf8(), target.dir_path(QString()));
    QVERIFY2(merged.exit_code == 0, qPrintable(merged.err));
    QCOMPARE(describe(target.credentials()), FILLED);
}

void TestCli::merge_copies_and_history_lists_versions() {
    // The machine's id and the copies kept before a merge go to folders of the test's own.
    QTemporaryDir home;
    // These are set in the test's own process, and the children inherit them because run_cli gets
    // no environment here. The lines have to come before the first use of a vault in this test.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());
    UnlockedVault vault(MASTER);
    fill(vault);
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const QString dir = vault.dir_path(QString());
    // A copy edited elsewhere, under the same master password: merged without a second question.
    QVERIFY(QFile::copy(vault.path(), vault.dir_path("copy.db")));
    {
        // The copy is opened in this process. At the closing brace the vault, the service and the
        // database are destroyed in that order, so the file is closed before the program reads it.
        DatabaseService db(vault.dir_path("copy.db"));
        AuthService auth(db);
        std::unique_ptr<Vault> copy = auth.unlock(MASTER);
        // Only Bank is changed, so the merge has exactly one difference to report and both Mail
        // credentials must stay as they are.
        copy->update(copy->records_titled("Bank").front(), plain("Bank", "carol", "Newer!Passw0rd#"));
    }
    // The input is a single line. The merge can succeed only if the vault's own password is tried
    // on the copy too.
    const Run merged = run_cli({"--pw-stdin", "merge", "copy.db"}, pw, dir);
    QVERIFY2(merged.exit_code == 0, qPrintable(merged.err));
    QVERIFY2(merged.out.contains("0 added, 1 changed, 0 removed; 1 change, nothing lost."), qPrintable(merged.out));
    // "Passw0rd" is part of both the old and the new password, so one search covers the two.
    QVERIFY(!merged.out.contains("Passw0rd"));
    // The copy's later edit wins over the vault's older password, which moves into the history
    // checked next.
    QCOMPARE(describe(vault.credentials()), (QStringList{FILLED[0], FILLED[1], "Bank|carol|Newer!Passw0rd#|"}));

    const Run hidden = run_cli({"--pw-stdin", "history", "Bank"}, pw, dir);
    QCOMPARE(hidden.exit_code, 0);
    // The line break right after "carol" shows that no password column follows.
    QVERIFY2(hidden.out.contains("  Bank  carol\n"), qPrintable(hidden.out));
    QVERIFY(!hidden.out.contains("Passw0rd"));
    const Run shown = run_cli({"--pw-stdin", "history", "Bank", "--show"}, pw, dir);
    QCOMPARE(shown.exit_code, 0);
    QVERIFY2(shown.out.contains("  Bank  carol  Str0ng!Passw0rd#\n"), qPrintable(shown.out));
    // The history lists earlier versions only, so the password now in force must not appear even
    // with --show.
    QVERIFY(!shown.out.contains("Newer!Passw0rd#"));
    // Credential #1 was the same in the vault and the copy, so the merge gave it no earlier
    // version.
    const Run none = run_cli({"--pw-stdin", "history", "1"}, pw, dir);
    QVERIFY(none.out.contains("has no earlier versions"));

    // A copy under another master password: its password is the next line.
    {
        // MASTER still opens the copy, as merging from it did not change it. It then gets a new
        // credential and a master password of its own, which makes it the later of the two.
        DatabaseService db(vault.dir_path("copy.db"));
        AuthService auth(db);
        std::unique_ptr<Vault> copy = auth.unlock(MASTER);
        copy->add(plain("Shop", "dave", "shop pw"));
        copy->change_master_password(MASTER, "the copy's master");
    }
    // The vault's password does not open the copy any more, so the second line is read, and a
    // wrong one ends the command.
    const Run wrong = run_cli({"--pw-stdin", "merge", "copy.db"}, pw + "a guess\n", dir);
    QCOMPARE(wrong.exit_code, 1);
    QVERIFY2(wrong.err.contains("is not correct"), qPrintable(wrong.err));
    const Run other = run_cli({"--pw-stdin", "merge", "copy.db"}, pw + "the copy's master\n", dir);
    QVERIFY2(other.exit_code == 0, qPrintable(other.err));
    // A merge can replace the vault's own master password: the later change wins, whichever file
    // it was made in. The ls below proves it by opening vault.db with the copy's password.
    QVERIFY2(other.out.contains("The copy's master password, changed later, is now in force."), qPrintable(other.out));
    QCOMPARE(run_cli({"--pw-stdin", "ls"}, "the copy's master\n", dir).exit_code, 0);
}

void TestCli::the_terminal_does_not_echo_the_password() {
    UnlockedVault vault(MASTER);
    fill(vault);
    // The folder's name is converted before the fork, so the child has nothing left to do but
    // chdir and exec.
    const QByteArray dir = QFile::encodeName(vault.dir_path(QString()));
    int terminal = -1;
    // The child gets a new pseudo-terminal as its standard input, output and error, and this
    // process holds the other end. Whatever the terminal echoes comes back through that end
    // together with what the program prints.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        // The command line has no --pw-stdin, so the program has to ask at the terminal. _exit is
        // reached only if chdir or exec fails, and keeps the child from running on through the
        // rest of the tests as a second copy.
        if (::chdir(dir.constData()) == 0)
            ::execl(CORVANE_CLI_PATH, CORVANE_CLI_PATH, "--vault", "vault.db", "ls", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Everything the terminal shows, until the program has ended.
    QByteArray shown;
    // Reads in pieces of up to 256 bytes until marker stands anywhere in the text collected so
    // far, so a marker cut in two by a read is still found. It also stops when read returns 0 or
    // an error, and reads nothing when the marker is there already.
    const auto read_until = [&](const QByteArray& marker) {
        char buffer[256];
        ssize_t got = 0;
        while (!shown.contains(marker) && (got = ::read(terminal, buffer, sizeof buffer)) > 0)
            shown.append(buffer, got);
    };
    // The password is typed only after the prompt. Sent earlier, it could arrive while the
    // terminal still echoes, and the test would fail for its own haste.
    read_until("Master password: ");
    const QByteArray typed = MASTER.toUtf8() + '\n';
    QCOMPARE(::write(terminal, typed.constData(), typed.size()), ssize_t(typed.size()));
    read_until("Bank  carol");
    read_until("\x04"); // reads to the end: the terminal reports an error once the program is gone
    // The output has been read to its end before the wait, so the child cannot be stuck on a full
    // terminal buffer while this process waits for it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    // The exit status below can be read only from a child that ended by itself and not by a
    // signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // This check gives the next one its value: the vault was opened and its listing captured, so a
    // missing password is not just missing output.
    QVERIFY2(shown.contains("Bank  carol"), shown.constData());
    QVERIFY2(!shown.contains(MASTER.toUtf8()), shown.constData());
}

namespace {

// How many words of the EFF list text holds, joined by separator; -1 when it is not made of them.
// Four words hold a hyphen themselves, and none of them splits into two words of the list.
int word_count(const QString& text, const QString& separator) {
    // Built on the first call and kept, since several rows search the same list.
    static const QSet<QString> words(PassphraseService::words().begin(), PassphraseService::words().end());
    const QStringList pieces = text.split(separator);
    int count = 0;
    // A word with a hyphen covers two pieces but counts once. If the list holds "t-shirt", the
    // text "t-shirt" splits into "t" and "shirt": "t" is no word, the joined pair is, so i skips a
    // piece and count ends at 1. An empty text gives one empty piece and therefore -1.
    for (qsizetype i = 0; i < pieces.size(); ++i, ++count) {
        if (words.contains(pieces[i]))
            continue;
        // Only the separator "-" cuts such words apart. With " + " they stay whole and are found
        // by the test above. The bound keeps the last piece from being joined with one that does
        // not exist.
        if (separator == QLatin1String("-") && i + 1 < pieces.size() &&
            words.contains(pieces[i] + u'-' + pieces[i + 1]))
            ++i;
        else
            return -1;
    }
    return count;
}

// The user "nobody" when the test runs as root (as CI does): a file written where it must not be
// then cannot touch anything of the system's. folder and what lies in it become that user's.
// nullopt when that cannot be arranged.
std::optional<How> as_test_user(const QString& folder) {
    How how;
    // Without root there is no one to change to: the empty How runs the program as the present
    // user, and the folder stays as it is.
    if (::geteuid() != 0)
        return how;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    // getpwnam returns storage that a later call may overwrite, so the two ids the caller needs
    // are copied.
    how.uid = nobody->pw_uid;
    how.gid = nobody->pw_gid;
    QDir dir(folder);
    // QDir::System is needed for FIFOs and links that point nowhere, which entryList leaves out
    // otherwise. lchown changes a link itself and not its target. Only the folder's direct entries
    // are handed over, so a test has to create its files before it calls this.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden))
        if (::lchown(QFile::encodeName(dir.filePath(name)).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return std::nullopt;
    // The folder has to change hands too, because creating a file in it takes write permission on
    // the folder itself.
    if (::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        return std::nullopt;
    return how;
}

// Compares the exit code and looks for the given texts on each channel. A failed check here marks
// the test as failed but returns only from this function, so the caller's next lines still run. An
// empty err_has does not demand silence: callers that need it compare run.err themselves.
void check_run(const Run& run, int exit_code, const QStringList& out_has, const QStringList& err_has) {
    QVERIFY2(run.exit_code == exit_code, qPrintable(QString::number(run.exit_code) + u'\n' + run.out + run.err));
    for (const QString& text : out_has)
        QVERIFY2(run.out.contains(text), qPrintable(run.out));
    for (const QString& text : err_has)
        QVERIFY2(run.err.contains(text), qPrintable(run.err));
}

} // namespace

// Each row runs on the vault of fill_twins, where service and account together still match two
// credentials. The rows show that an id, with or without "#", picks one of them, and that a name
// that fits both changes nothing.
void TestCli::handles_and_edits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");
    QTest::addColumn<QStringList>("err_has");
    QTest::addColumn<QStringList>("after");
    const QByteArray pw = MASTER.toUtf8() + '\n';
    const QStringList none;
    // The list is taken by value, so the shared TWINS is not changed by the appended line.
    const auto with = [](QStringList list, const QString& last) { return list << last; };

    QTest::newRow("ls shows every id") << QStringList{"--pw-stdin", "ls"} << pw << 0
                                       << QStringList{"1  Mail  alice\n2  Mail  alice\n3  Bank  carol\n"} << none
                                       << TWINS;
    QTest::newRow("the pair by its names lists both ids")
        << QStringList{"--pw-stdin", "show", "Mail", "-u", "alice"} << pw << 1 << none
        << QStringList{"\"Mail\" matches 2 credentials", "#1 Mail (alice)", "#2 Mail (alice)"} << TWINS;
    QTest::newRow("show by id") << QStringList{"--pw-stdin", "show", "2", "-s"} << pw << 0
                                << QStringList{"Password: pw-a2", "Notes:    second"} << none << TWINS;
    QTest::newRow("show by #id") << QStringList{"--pw-stdin", "show", "#1"} << pw << 0
                                 << QStringList{"Notes:    first", "(hidden; add --show-password)"} << none << TWINS;
    QTest::newRow("an id of nothing") << QStringList{"--pw-stdin", "show", "9"} << pw << 1 << none
                                      << QStringList{"no credential matches \"9\""} << TWINS;
    // Credential 3 is Bank with carol. An id does not override --username: both have to fit.
    QTest::newRow("an id whose account does not fit")
        << QStringList{"--pw-stdin", "show", "3", "-u", "alice"} << pw << 1 << none
        << QStringList{"no credential matches \"3\""} << TWINS;
    // The twin with id 1 has the same service and account, and has to remain.
    QTest::newRow("rm by id removes that twin alone")
        << QStringList{"--pw-stdin", "rm", "2"} << pw << 0 << QStringList{"Removed \"Mail\"."} << none
        << QStringList{TWINS[0], TWINS[2]};
    QTest::newRow("rm of the pair by its names changes nothing")
        << QStringList{"--pw-stdin", "rm", "Mail", "--username", "alice"} << pw << 1 << none
        << QStringList{"matches 2 credentials"} << TWINS;
    // The new password is not on the command line: -p reads it from the line after the master
    // password. The report names the credential by its new service.
    QTest::newRow("edit by id, every field")
        << QStringList{"--pw-stdin",     "edit", "2",           "--set-service", "Shop",
                       "--set-username", "dave", "--set-notes", "new notes",     "-p"}
        << pw + "new pw ü\n"
        << 0 << QStringList{"Changed #2 \"Shop\"."} << none
        << QStringList{TWINS[0], "Shop|dave|new pw ü|new notes", TWINS[2]};
    // An empty value clears the notes, while an option that is not given leaves its field alone.
    QTest::newRow("edit of the notes alone keeps the rest")
        << QStringList{"--pw-stdin", "edit", "#1", "--set-notes", ""} << pw << 0 << none << none
        << QStringList{"Mail|alice|pw-a1|", TWINS[1], TWINS[2]};
    QTest::newRow("edit --password alone")
        << QStringList{"--pw-stdin", "edit", "Bank", "--password"} << pw + "N3w!pass\n"
        << 0 << none << none << QStringList{TWINS[0], TWINS[1], "Bank|carol|N3w!pass|"};
    QTest::newRow("edit with nothing to change")
        << QStringList{"--pw-stdin", "edit", "1"} << pw << 2 << none << QStringList{"nothing to change"} << TWINS;
    QTest::newRow("edit of the pair by its names changes nothing")
        << QStringList{"--pw-stdin", "edit", "Mail", "-u", "alice", "--set-notes", "x"} << pw << 1 << none
        << QStringList{"matches 2 credentials"} << TWINS;
    // Standard input is no person to answer the question: the answer is no.
    QTest::newRow("add of a pair that exists asks, and no one says yes")
        << QStringList{"--pw-stdin", "add", "Mail", "-u", "alice"} << pw + "pw-a3\n"
        << 1 << none
        << QStringList{"Mail (alice) is in the vault already (#1); nothing was added (--force adds another)"} << TWINS;
    // The third twin is stored beside the other two as #4 and replaces neither.
    QTest::newRow("add --force of a third twin")
        << QStringList{"--pw-stdin", "add", "Mail", "--username", "alice", "--force"} << pw + "pw-a3\n"
        << 0 << QStringList{"Added \"Mail\" as #4."} << none << with(TWINS, "Mail|alice|pw-a3|");
    QTest::newRow("add -f with notes") << QStringList{"--pw-stdin", "add", "Mail",    "-u",
                                                      "alice",      "-f",  "--notes", "3rd"}
                                       << pw + "pw-a3\n"
                                       << 0 << none << none << with(TWINS, "Mail|alice|pw-a3|3rd");
    // Service and account together make a duplicate, so a second account at Mail needs neither a
    // question nor --force.
    QTest::newRow("add of another account asks nothing")
        << QStringList{"--pw-stdin", "add", "Mail", "-u", "bob"} << pw + "pw-b\n"
        << 0 << QStringList{"as #4"} << none << with(TWINS, "Mail|bob|pw-b|");
}

void TestCli::handles_and_edits() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_has);
    QFETCH(QStringList, err_has);
    QFETCH(QStringList, after);
    UnlockedVault vault(MASTER);
    fill_twins(vault);
    const Run run = run_cli(arguments, input, vault.dir_path(QString()));
    check_run(run, exit_code, out_has, err_has);
    // check_run passes over unexpected text on standard error, so rows that expect none are
    // compared here.
    if (err_has.isEmpty())
        QCOMPARE(run.err, QString());
    QCOMPARE(describe(vault.credentials()), after);
}

// Every row makes the program generate a password, either as characters or as words. length and
// words exclude each other: the one that is 0 is not checked.
void TestCli::new_passwords_are_generated_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("index");  // of the credential that gets the password, in id order
    QTest::addColumn<int>("length"); // 0: a passphrase
    QTest::addColumn<int>("words");
    // The vault holds three credentials before the run, so an added one has index 3.
    QTest::newRow("add -g -L 30") << QStringList{"add", "Shop", "-u", "dave", "-g", "-L", "30"} << 3 << 30 << 0;
    QTest::newRow("add --generate --words 5")
        << QStringList{"add", "Shop", "--generate", "--words", "5"} << 3 << 0 << 5;
    // No length is given, so 16 is the default the program has to use.
    QTest::newRow("edit -g") << QStringList{"edit", "2", "-g"} << 1 << 16 << 0;
    QTest::newRow("edit --generate --length 64")
        << QStringList{"edit", "#1", "--generate", "--length", "64"} << 0 << 64 << 0;
    QTest::newRow("edit -g -w 4") << QStringList{"edit", "Bank", "-g", "-w", "4"} << 2 << 0 << 4;
}

void TestCli::new_passwords_are_generated() {
    QFETCH(QStringList, arguments);
    QFETCH(int, index);
    QFETCH(int, length);
    QFETCH(int, words);
    UnlockedVault vault(MASTER);
    fill_twins(vault);
    // Only the master password is supplied, as --generate must not read a password from standard
    // input.
    const Run run = run_cli(QStringList{"--pw-stdin"} + arguments, MASTER.toUtf8() + '\n', vault.dir_path(QString()));
    check_run(run, 0, {}, {});
    const std::vector<PlainCredential> stored = vault.credentials();
    QVERIFY(std::size_t(index) < stored.size());
    const QString password = stored[std::size_t(index)].password.text();
    if (length > 0) {
        QCOMPARE(password.size(), length);
    } else {
        // No separator can be given here, so the words have to be joined by a hyphen.
        QCOMPARE(word_count(password, QStringLiteral("-")), words);
    }
    // Made, stored and never shown.
    QVERIFY(!run.out.contains(password) && !run.err.contains(password));
    // An edit changes the password and nothing else.
    if (arguments.front() == QLatin1String("edit")) {
        // The expected list is TWINS with one field replaced. "Mail|alice|pw-a2|second" splits
        // into four fields, and index 2 is the password. The old line is split, never the new one,
        // so a bar in the generated password does no harm.
        QStringList expected = TWINS;
        QStringList fields = expected[index].split(u'|');
        fields[2] = password;
        expected[index] = fields.join(u'|');
        QCOMPARE(describe(stored), expected);
    }
}

// words is the text to look for: on standard output when exit_code is 0, on standard error
// otherwise. existing asks db_create to put a file at the vault's path first. Each row must begin
// with --vault and the path, since db_create takes the path from arguments[1].
void TestCli::db_create_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("existing");
    // The line break is part of it, so strong + strong is the password and its repetition, one
    // line each.
    const QByteArray strong = "correct horse battery staple 42\n";
    QTest::newRow("asks twice and creates") << QStringList{"--vault", "new.db", "--pw-stdin", "db-create"}
                                            << strong + strong << 0 << "Created the vault" << false;
    QTest::newRow("the two differ") << QStringList{"--vault", "new.db", "--pw-stdin", "db-create"}
                                    << strong + "correct horse battery staple 43\n"
                                    << 1 << "differ" << false;
    QTest::newRow("a weak one is refused") << QStringList{"--vault", "new.db", "--pw-stdin", "db-create"}
                                           << QByteArray("password1\npassword1\n") << 1 << "--force" << false;
    QTest::newRow("-f takes a weak one") << QStringList{"--vault", "new.db", "--pw-stdin", "db-create", "-f"}
                                         << QByteArray("password1\npassword1\n") << 0 << "Created the vault" << false;
    // Two empty lines agree with each other, so it is the emptiness and not a difference that must
    // be refused.
    QTest::newRow("an empty one is refused")
        << QStringList{"--vault", "new.db", "--pw-stdin", "db-create"} << QByteArray("\n\n") << 1 << "empty" << false;
    QTest::newRow("an existing file is left alone") << QStringList{"--vault", "new.db", "--pw-stdin", "db-create"}
                                                    << strong + strong << 1 << "exists already" << true;
    QTest::newRow("a missing folder") << QStringList{"--vault", "nowhere/new.db", "--pw-stdin", "db-create"}
                                      << strong + strong << 1 << "does not exist and cannot be made" << false;
}

void TestCli::db_create() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QString, words);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(arguments[1]);
    const QByteArray before = "someone else's file\n";
    if (existing) {
        // The file is closed at the end of this block, so its content is on disk before the
        // program looks at it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    const Run run = run_cli(arguments, input, dir.path());
    check_run(run, exit_code, exit_code == 0 ? QStringList{words} : QStringList{},
              exit_code == 0 ? QStringList{} : QStringList{words});
    // The file must keep its exact content. The test ends here because the check below takes a
    // file at this path as a sign of success.
    if (existing) {
        QCOMPARE(read_file(path), before);
        return;
    }
    // A refused creation must not leave a vault behind, not even an empty one.
    QCOMPARE(QFileInfo::exists(path), exit_code == 0);
    if (exit_code != 0)
        return;
    QCOMPARE(file_mode(path), 0600u);
    // The new vault opens with the password given, and holds nothing yet.
    const Run listed =
        run_cli({"--vault", arguments[1], "--pw-stdin", "ls"}, input.left(input.indexOf('\n') + 1), dir.path());
    // The password for this run was the first line of the input, line break included: for
    // "password1\npassword1\n" the break is at index 9, so the first 10 bytes are taken. The
    // second line is only the repetition.
    check_run(listed, 0, {}, {});
    QCOMPARE(listed.out, QString());
}

void TestCli::db_info() {
    UnlockedVault vault(MASTER);
    fill(vault);
    // No master password: nothing secret is read.
    const Run shown = run_cli({"db-info"}, QByteArray(), vault.dir_path(QString()));
    // The size is read from the file after the run and not written as a fixed number, as it
    // depends on how the database lays out its pages.
    check_run(shown, 0,
              {"Path:         " + QFileInfo(vault.path()).absoluteFilePath() + u'\n', "Credentials:  3\n",
               "Master hash:  argon2id m=1024,t=1,p=1\n",
               // Written by this program, so it keeps each credential's identity and history.
               "Side tables:  sync_credentials, sync_history, sync_owner, sync_removals\n",
               QStringLiteral("Size:         %1 bytes\n").arg(QFileInfo(vault.path()).size())},
              {});
    const Run json = run_cli({"db-info", "--json"}, QByteArray(), vault.dir_path(QString()));
    const QJsonObject info = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(info[QStringLiteral("credentials")].toInt(), 3);
    QCOMPARE(info[QStringLiteral("path")].toString(), QFileInfo(vault.path()).absoluteFilePath());
    // The same four tables that the text output names above, here as an array.
    QCOMPARE(info[QStringLiteral("side_tables")].toArray().size(), 4);
    const Run missing = run_cli({"--vault", "missing.db", "db-info"}, QByteArray(), vault.dir_path(QString()));
    check_run(missing, 1, {}, {"there is no vault file at \"missing.db\""});
}

// None of these commands works on a vault. words and separator describe an expected passphrase and
// length an expected password, and a 0 switches that check off.
void TestCli::estimate_and_generate_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");
    QTest::addColumn<QStringList>("err_has");
    QTest::addColumn<int>("words"); // of the generated passphrase; 0 for none
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("length"); // of the generated password; 0 for none
    const QStringList none;
    QTest::newRow("estimate of a weak one") << QStringList{"--pw-stdin", "estimate"} << QByteArray("password1\n") << 0
                                            << QStringList{"Length:              9\n", "Score:               0 of 4",
                                                           "As a master password: guessed in less than a second"}
                                            << none << 0 << "" << 0;
    // The phrase has 25 letters and 3 blanks, which gives the length 28: the blanks count as well.
    QTest::newRow("estimate --json") << QStringList{"--pw-stdin", "estimate", "--json"}
                                     << QByteArray("correct horse battery staple\n") << 0
                                     << QStringList{"\"score\": 4", "\"length\": 28", "\"as_master_password\""} << none
                                     << 0 << "" << 0;
    // No separator is given, so the hyphen is the default.
    QTest::newRow("generate --words 5") << QStringList{"generate", "--words", "5"} << QByteArray() << 0 << none << none
                                        << 5 << "-" << 0;
    QTest::newRow("generate -w 7 with a separator") << QStringList{"generate", "-w", "7", "--separator", " + "}
                                                    << QByteArray() << 0 << none << none << 7 << " + " << 0;
    QTest::newRow("generate -L 12") << QStringList{"generate", "-L", "12"} << QByteArray() << 0 << none << none << 0
                                    << "" << 12;
    // With no class left there is nothing to choose characters from, so this is a mistake in the
    // command line and ends with 2.
    QTest::newRow("generate with every class off")
        << QStringList{"generate", "--no-upper", "--no-lower", "--no-digits", "--no-symbols"} << QByteArray() << 2
        << none << QStringList{"every character class is turned off; keep at least one"} << 0 << "" << 0;
    QTest::newRow("generate --words with --length")
        << QStringList{"generate", "-w", "5", "-L", "20"} << QByteArray() << 2 << none
        << QStringList{"--words takes no --length"} << 0 << "" << 0;
    QTest::newRow("a separator with a letter") << QStringList{"generate", "-w", "5", "--separator", "x"} << QByteArray()
                                               << 2 << none << QStringList{"no letter"} << 0 << "" << 0;
    // 3 is one below the smallest number of words allowed.
    QTest::newRow("too few words") << QStringList{"generate", "--words", "3"} << QByteArray() << 2 << none
                                   << QStringList{"--words takes a whole number from 4 to 12"} << 0 << "" << 0;
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray() << 0
                               << QStringList{"corvane-cli " CORVANE_VERSION "\n"} << none << 0 << "" << 0;
}

void TestCli::estimate_and_generate() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_has);
    QFETCH(QStringList, err_has);
    QFETCH(int, words);
    QFETCH(QString, separator);
    QFETCH(int, length);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run = run_cli(arguments, input, dir.path());
    check_run(run, exit_code, out_has, err_has);
    // The password estimated is never printed back.
    if (!input.isEmpty())
        QVERIFY(!run.out.contains(QString::fromUtf8(input.trimmed())));
    // At most one line break is removed. Trimming all blanks would hide stray ones around the
    // generated text, which the exact length and the word check are meant to catch.
    const QString generated = run.out.chopped(run.out.endsWith(u'\n') ? 1 : 0);
    if (words > 0)
        QCOMPARE(word_count(generated, separator), words);
    if (length > 0)
        QCOMPARE(generated.size(), length);
    // Nothing here needs a vault, so none was made.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("vault.db"))));
}

void TestCli::help_names_the_command_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("out_has");
    QTest::newRow("show --help") << QStringList{"show", "--help"}
                                 << QStringList{"Usage: corvane-cli show [options] ENTRY\n", "-s, --show-password",
                                                "-u, --username <U>"};
    // Besides the option names, the help has to show the choices an option takes. The order inside
    // the brackets differs: skip comes first for the Recycle Bin and mark for expired entries.
    QTest::newRow("import -h") << QStringList{"import", "-h"}
                               << QStringList{"Usage: corvane-cli import [options] FILE\n", "-k, --key-file <KEY>",
                                              "--no-password", "--recycle-bin <skip|mark>", "--expired <mark|skip>"};
    QTest::newRow("edit --help") << QStringList{"edit", "--help"}
                                 << QStringList{"Usage: corvane-cli edit [options] ENTRY\n", "--set-service <NAME>",
                                                "-g, --generate", "-w, --words <N>"};
    QTest::newRow("the list") << QStringList{"--help"} << QStringList{"Usage: corvane-cli [--vault PATH]",
                                                                      "db-create",
                                                                      "db-info",
                                                                      "estimate",
                                                                      "edit ENTRY",
                                                                      "ENTRY is a credential's id as ls shows it"};
    QTest::newRow("help") << QStringList{"help"} << QStringList{"Commands:", "import FILE"};
}

void TestCli::help_names_the_command() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, out_has);
    QTemporaryDir dir;
    // The folder is empty and nothing is on standard input, so the help has to come without a
    // vault or a password. run_cli still puts --vault in front, and the option must not get in the
    // way.
    const Run run = run_cli(arguments, QByteArray(), dir.path());
    check_run(run, 0, out_has, {});
    // A person types the command, not the path the binary was built at.
    QVERIFY2(!run.out.contains(QStringLiteral(CORVANE_CLI_PATH)), qPrintable(run.out));
}

// words is looked for on standard error in each row, the successful one included: when the CSV
// goes to standard output, the report has to go elsewhere.
void TestCli::export_refuses_what_is_no_regular_file_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("words");
    QTest::newRow("- is standard output") << "-" << 0 << "Exported 3 credentials to standard output.";
    // The path is a symbolic link, and run_cli connects the child's standard output to a pipe, so
    // the link does not lead to a regular file. "-" is the way to ask for standard output.
    QTest::newRow("/dev/stdout") << "/dev/stdout" << 1 << "is a link to something that is not a regular file";
    // Opening a FIFO for writing waits for a reader, so a program that did not check first would
    // hang until run_cli gives up.
    QTest::newRow("a FIFO") << "fifo" << 1 << "\"fifo\" is not a regular file";
    QTest::newRow("a folder") << "folder" << 1 << "\"folder\" is not a regular file";
    QTest::newRow("a link to nothing") << "dangling" << 1 << "\"dangling\" is a link that points to no file";
}

void TestCli::export_refuses_what_is_no_regular_file() {
    QFETCH(QString, target);
    QFETCH(int, exit_code);
    QFETCH(QString, words);
    UnlockedVault vault(MASTER);
    fill(vault);
    const QString dir = vault.dir_path(QString());
    // All the targets are made for every row, not just the one it names, so each refused row also
    // shows that the others were left alone.
    QCOMPARE(::mkfifo(QFile::encodeName(vault.dir_path("fifo")).constData(), 0600), 0);
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder")));
    // Neither the folder "gone" nor the file in it exists. A program that followed the link and
    // made the missing folders would leave "gone" behind, which the last check looks for.
    QVERIFY(QFile::link(vault.dir_path("gone/nothing"), vault.dir_path("dangling")));
    const mode_t dev_stdout = mode_of(QStringLiteral("/dev/stdout"));
    // Called after the targets are made, so that they and the vault file change hands as well.
    // Otherwise the program could not open the vault as that user.
    const std::optional<How> user = as_test_user(dir);
    QVERIFY2(user, "the folder cannot be handed to the user nobody");
    const Run run = run_cli({"--pw-stdin", "export", target}, MASTER.toUtf8() + '\n', dir, *user);
    check_run(run, exit_code, {}, {words});
    if (exit_code == 0) {
        // The CSV alone on standard output, every report beside it.
        QVERIFY2(run.out.startsWith(QLatin1String("\"Group\",\"Title\"")), qPrintable(run.out));
        // This is the one place where a password on standard output is right: the CSV was asked
        // for there.
        QVERIFY(run.out.contains(QLatin1String("pw-bob-2")));
        QVERIFY(!run.out.contains(QLatin1String("Exported")));
        return;
    }
    // The passwords of both Mail credentials begin with "pw-", so this shows that no part of the
    // export slipped out before the refusal.
    QVERIFY2(!run.out.contains(QLatin1String("pw-")), qPrintable(run.out));
    // Each target is left exactly as it was.
    QCOMPARE(mode_of(QStringLiteral("/dev/stdout")), dev_stdout);
    QVERIFY(S_ISLNK(dev_stdout));
    QVERIFY(S_ISFIFO(mode_of(vault.dir_path("fifo"))));
    QVERIFY(S_ISDIR(mode_of(vault.dir_path("folder"))));
    // The folder must not only remain a folder: no file may have been put into it under a name of
    // the program's choosing.
    QVERIFY(QDir(vault.dir_path("folder")).isEmpty());
    QVERIFY(S_ISLNK(mode_of(vault.dir_path("dangling"))));
    QVERIFY(!QFileInfo::exists(vault.dir_path("gone")));
}

// The rows set XDG_DATA_HOME in different ways and name the place where the vault must then
// appear. A relative or an empty value has to give the same place as none at all.
void TestCli::the_usual_vault_data() {
    QTest::addColumn<QString>("data_home"); // "-" for unset; HOME stands for the test's home
    QTest::addColumn<QString>("vault");     // relative to the home
    QTest::newRow("no XDG_DATA_HOME") << "-"
                                      << ".local/share/corvane-pro/vault.db";
    QTest::newRow("XDG_DATA_HOME") << "HOME/data"
                                   << "data/corvane-pro/vault.db";
    QTest::newRow("a relative XDG_DATA_HOME is ignored") << "data"
                                                         << ".local/share/corvane-pro/vault.db";
    QTest::newRow("an empty XDG_DATA_HOME is ignored") << ""
                                                       << ".local/share/corvane-pro/vault.db";
}

void TestCli::the_usual_vault() {
    QFETCH(QString, data_home);
    QFETCH(QString, vault);
    QTemporaryDir home;
    QTemporaryDir work;
    QVERIFY(home.isValid() && work.isValid());
    How how;
    // With no --vault on the command line, only the environment below decides where the vault
    // lies.
    how.usual_vault = true;
    how.env = QProcessEnvironment::systemEnvironment();
    how.env->insert(QStringLiteral("HOME"), home.path());
    // The variable is removed first, since the person running the test may have it set. "-" leaves
    // it that way, while an empty data_home inserts an empty value, which is a different case for
    // the program.
    how.env->remove(QStringLiteral("XDG_DATA_HOME"));
    // "HOME/data" becomes the path of the temporary home followed by "/data". The value "data"
    // holds no "HOME" and stays relative.
    if (data_home != "-")
        how.env->insert(QStringLiteral("XDG_DATA_HOME"), QString(data_home).replace("HOME", home.path()));
    const QString expected = home.filePath(vault);
    const QByteArray pw = "correct horse battery staple 42\n";

    const Run created = run_cli({"--pw-stdin", "db-create"}, pw + pw, work.path(), how);
    check_run(created, 0, {"Created the vault \"" + expected + "\""}, {});
    // The home was empty, so the program had to make each folder on the way to the vault.
    QVERIFY(QFileInfo::exists(expected));
    // The folder is the person's alone, as the window's.
    QCOMPARE(mode_of(QFileInfo(expected).path()) & 07777, mode_t(0700));
    // This run and the next give no path either, so they work only if every command settles on the
    // same file as db-create did.
    const Run added = run_cli({"--pw-stdin", "add", "Harbour", "-u", "ana"}, pw + "pw\n", work.path(), how);
    check_run(added, 0, {"as #1"}, {});
    const Run listed = run_cli({"ls", "--pw-stdin"}, pw, work.path(), how);
    check_run(listed, 0, {"1  Harbour  ana\n"}, {});
    // The help has to show the path that holds for this environment and not a general one.
    const Run help = run_cli({"--help"}, QByteArray(), work.path(), how);
    check_run(help, 0, {expected}, {});
    // The working folder's vault.db only when named.
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("vault.db"))));
}

// Each row imports one file into an empty vault. input holds only what follows the master
// password, so it is empty where the file needs no password. stored is the number of credentials
// afterwards, and 0 in the refused rows means that nothing was taken over in part.
void TestCli::import_of_each_kind_data() {
    QTest::addColumn<QString>("file"); // a fixture, or a file this test writes
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input"); // after the master password
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_has");
    QTest::addColumn<QStringList>("err_has");
    QTest::addColumn<int>("stored");
    const QByteArray pw = "correct horse battery\n";
    const QStringList none;
    // The import succeeds with exit code 0 although standard error is not empty: what had to be
    // left behind is reported there.
    QTest::newRow("KDBX 4.1 with its password")
        << "cli4.kdbx" << none << pw << 0
        << QStringList{"Imported 3 credentials; skipped 0 already present.",
                       "Left out 1 entry of the Recycle Bin (--recycle-bin mark brings them in, marked)."}
        << QStringList{"1 attached files cannot be kept in the vault and were left behind:\n"
                       "  Internet/Mail/Webmail: notes.txt\n",
                       "2 earlier versions of entries came in as their history"}
        << 3;
    // The same file as above: its three entries and the one from the bin make four.
    QTest::newRow("the bin brought in, marked")
        << "cli4.kdbx" << QStringList{"--recycle-bin", "mark"} << pw << 0
        << QStringList{"Imported 4 credentials",
                       "Brought in 1 entry of the Recycle Bin, marked \"Recycle Bin: yes\" in the notes."}
        << QStringList{"notes.txt"} << 4;
    QTest::newRow("KDBX 3.1") << "cli3.kdbx" << none << pw << 0 << QStringList{"Imported 3 credentials"}
                              << QStringList{"1 earlier versions"} << 3;
    QTest::newRow("a wrong password") << "cli4.kdbx" << none << QByteArray("correct horse\n") << 1 << none
                                      << QStringList{"is not correct; nothing was imported"} << 0;
    // --no-password keeps the program from asking, so no second line is supplied.
    QTest::newRow("a key file alone") << "cli_key_v2.kdbx" << QStringList{"-k", "key_v2.keyx", "--no-password"}
                                      << QByteArray() << 0 << QStringList{"Imported 1 credentials"} << none << 1;
    QTest::newRow("a key file and the password") << "cli_key_v1.kdbx" << QStringList{"--key-file", "key_v1.keyx"} << pw
                                                 << 0 << QStringList{"Imported 1 credentials"} << none << 1;
    // The password is right and only the key file is wrong, yet the message is the same as for a
    // wrong password.
    QTest::newRow("the wrong key file") << "cli_key_raw.kdbx" << QStringList{"-k", "key_any.key"} << pw << 1 << none
                                        << QStringList{"is not correct; nothing was imported"} << 0;
    QTest::newRow("--no-password without a key file")
        << "cli_key_v2.kdbx" << QStringList{"--no-password"} << QByteArray() << 2 << none
        << QStringList{"--no-password needs --key-file"} << 0;
    QTest::newRow("a key file for an export") << "cli4.xml" << QStringList{"-k", "key_raw.key"} << QByteArray() << 2
                                              << none << QStringList{"go with a KeePass database"} << 0;
    QTest::newRow("expired entries marked, by default")
        << "cli_otp.kdbx" << none << pw << 0
        << QStringList{"Imported 5 credentials", "Brought in 1 entry past their expiry, marked \"Expired: …\""} << none
        << 5;
    // The same file gives five credentials by default, so leaving out its one expired entry gives
    // four.
    QTest::newRow("expired entries left out")
        << "cli_otp.kdbx" << QStringList{"--expired", "skip"} << pw << 0
        << QStringList{"Imported 4 credentials", "Left out 1 entry past their expiry (--expired mark"} << none << 4;
    QTest::newRow("an unknown choice") << "cli4.kdbx" << QStringList{"--recycle-bin", "keep"} << pw << 2 << none
                                       << QStringList{"--recycle-bin takes skip or mark"} << 0;
    QTest::newRow("the XML export") << "cli4.xml" << none << QByteArray() << 0
                                    << QStringList{"Imported 3 credentials", "Left out 1 entry of the Recycle Bin"}
                                    << QStringList{"notes.txt"} << 3;
    QTest::newRow("a picture") << "picture" << none << QByteArray() << 1 << none
                               << QStringList{"is a PNG image: not a vault, KDBX, XML or CSV file."} << 0;
    // The CSV is written by import_of_each_kind and has two rows, one of them in "Root/Recycle
    // Bin", so one credential is stored.
    QTest::newRow("the peer's CSV with its bin")
        << "peer.csv" << none << QByteArray() << 0
        << QStringList{"Imported 1 credentials", "Left out 1 entry of the Recycle Bin"} << none << 1;
}

void TestCli::import_of_each_kind() {
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_has);
    QFETCH(QStringList, err_has);
    QFETCH(int, stored);
    UnlockedVault vault(MASTER);
    // For "picture" and "peer.csv" this path is replaced below by a file written into the vault's
    // folder.
    QString path = fixture(file);
    if (file == QLatin1String("picture")) {
        // The name ends in .kdbx, so the program must judge the file by its content. The length 16
        // is given because the text holds NUL bytes, at the first of which it would otherwise end.
        path = vault.write_file(QStringLiteral("scan.kdbx"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    } else if (file == QLatin1String("peer.csv")) {
        path = vault.write_file(
            file, "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
                  "\"Created\"\n\"Root\",\"Mail\",\"ana\",\"pw1\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
                  "\"Root/Recycle Bin\",\"Gone\",\"ana\",\"pw2\",\"\",\"\",\"\",\"0\",\"\",\"\"\n");
    }
    // Key files are named without a folder in the table, but the child works in the vault's
    // folder, so they become full fixture paths. ".key" fits both key_raw.key and key_v2.keyx,
    // while "--key-file" has no dot before "key" and stays as it is.
    for (QString& option : options)
        if (option.contains(QLatin1String(".key")))
            option = fixture(option);
    // The master password of the receiving vault comes first, then whatever the imported file asks
    // for.
    const Run run = run_cli(QStringList{"--pw-stdin", "import"} + options + QStringList{path},
                            MASTER.toUtf8() + '\n' + input, vault.dir_path(QString()));
    check_run(run, exit_code, out_has, err_has);
    // The vault was empty before, so this counts exactly what the import stored.
    QCOMPARE(vault.credentials().size(), std::size_t(stored));
    // Nothing of the imported file's secrets is printed.
    for (const char* secret : {"second-pass", "mail-pass", "gh-pass", "keyed-pass", "pw2"})
        QVERIFY2(!run.out.contains(QLatin1String(secret)) && !run.err.contains(QLatin1String(secret)), secret);
}

void TestCli::import_of_a_vault_another_program_writes() {
    UnlockedVault target(MASTER);
    UnlockedVault other(QStringLiteral("other master"), QStringLiteral("other.db"));
    other.add(QStringLiteral("Harbour"), QStringLiteral("ana"), QStringLiteral("pw"));
    // Both runs below get the same two lines, so the writer is the only difference between them.
    const QByteArray input = MASTER.toUtf8() + "\nother master\n";
    {
        // The writer lives until the end of this block and keeps the file busy during the first
        // import. Its destruction lets the same command succeed below.
        OtherWriter writer(other.path());
        // Without this check a writer that failed to take hold of the file would make the test
        // blame the program.
        QVERIFY(writer.holding());
        const Run refused = run_cli({"--pw-stdin", "import", other.path()}, input, target.dir_path(QString()));
        check_run(refused, 1, {},
                  {"is a vault file that another program is writing just now. Nothing was imported; try again once "
                   "that program has finished."});
        // A refusal must not leave part of the other vault behind.
        QCOMPARE(target.credentials().size(), std::size_t(0));
    }
    const Run merged = run_cli({"--pw-stdin", "import", other.path()}, input, target.dir_path(QString()));
    check_run(merged, 0, {"Imported 1 credentials"}, {});
    QCOMPARE(describe(target.credentials()), QStringList{"Harbour|ana|pw|"});
}

// The application object made here has no GUI part, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
