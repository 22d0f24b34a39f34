// What comes in and goes out of the vault under hostile files and kills: the bounds of an
// imported or merged record, the size limit of a CSV file and the memory an import takes, the
// vault's journal files refused as export targets, formula-like cells, merging the open vault
// into itself, the question before a foreign file's costly hash, and kills during exports and
// backups. Real vault files throughout; the command line and the kills in processes of their own.

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/storage/private_file.h"
#include "core/transfer/csv.h"
#include "core/transfer/export_service.h"
#include "core/transfer/import_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process's peak memory tells something only without AddressSanitizer, whose shadow memory and
// quarantine take several times what the program itself holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool PEAKS_TELL = false;
#else
// The two import tests still print their peak when this is false; only the comparisons of a peak
// with a file's size are left out.
constexpr bool PEAKS_TELL = true;
#endif

// The child mode of this same binary unlocks with this constant too, so the password never has to
// be handed to the child.
const QString MASTER = QStringLiteral("transfer master");
const QString OTHER_MASTER = QStringLiteral("the other vault's master");

// TransferChild sets these three variables and main() reads them. A non-empty operation is what
// turns a start of this binary into the child instead of a test run.
const char* const CHILD_OPERATION = "CORVANE_TRANSFER_CHILD";
const char* const CHILD_VAULT = "CORVANE_TRANSFER_VAULT";
const char* const CHILD_TARGET = "CORVANE_TRANSFER_TARGET";
// Printed by the child once the vault is unlocked and before it writes anything. Timing and kills
// count from this line, so neither the start of the process nor the password hash is part of the
// measured work.
const QByteArray CHILD_READY = "transfer-child: ready\n";

// ---- Files to import.

QString quoted(const QString& field) {
    // Inner quotes are doubled and the whole is wrapped, so commas, quotes and line breaks stay
    // inside one cell: say "hi" becomes "say ""hi""". An empty or null field becomes a pair of
    // quotes.
    return u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A KeePassXC export of the credentials, its header on line 1.
QByteArray keepass_csv(const std::vector<PlainCredential>& credentials) {
    // Ten columns, in the order in which the fields are listed below; a column added here needs
    // its field there at the same position.
    QString text = QStringLiteral("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                                  "\"Last Modified\",\"Created\"\r\n");
    for (const PlainCredential& credential : credentials) {
        // Title, username and password stand at positions 1 to 3 and the notes at 5, counted from
        // 0; the other six cells stay empty.
        const QStringList fields{QString(),           credential.title,
                                 credential.username, credential.password.text(),
                                 QString(),           credential.notes.text(),
                                 QString(),           QString(),
                                 QString(),           QString()};
        QStringList cells;
        for (const QString& field : fields)
            cells << quoted(field);
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// Puts the probe between two ordinary credentials, so that a test sees both that a refused row
// leaves its neighbours alone and that the message counts to the right row.
std::vector<PlainCredential> around(PlainCredential probe) {
    std::vector<PlainCredential> credentials;
    credentials.push_back(plain(QStringLiteral("Before"), QStringLiteral("a"), QStringLiteral("pw-a")));
    credentials.push_back(std::move(probe));
    credentials.push_back(plain(QStringLiteral("After"), QStringLiteral("b"), QStringLiteral("pw-b")));
    return credentials;
}

// Another vault file of this program beside the test's vault, holding the credentials.
std::unique_ptr<UnlockedVault> other_vault(const std::vector<PlainCredential>& credentials) {
    // Its password differs from MASTER, so a merge of this file has to be given OTHER_MASTER and
    // cannot get by with the open vault's own.
    auto other = std::make_unique<UnlockedVault>(OTHER_MASTER, QStringLiteral("other.db"));
    other->vault().add(credentials);
    return other;
}

// ---- The command line, measured.

struct Run {
    // Stays -1 when the pipes could not be made or the program ended by a signal. The tests expect
    // 0 or 1, so such a run fails them instead of passing with empty output.
    int exit_code = -1;
    QString out;
    QString err;
    // The process's peak resident memory, as the kernel counted it.
    qint64 peak_kib = 0;
};

// Runs corvane-cli on the vault in dir, feeding input, and reads its peak memory from wait4(),
// which reports it for that one child however long it ran.
Run run_cli(const QString& dir, const QStringList& arguments, const QByteArray& input = MASTER.toUtf8() + '\n') {
    // The folder, the arguments and the pointer array are all made before the fork. Between fork
    // and exec the child then makes system calls only; an allocation there could wait for ever on
    // a lock that another thread held at the moment of the fork.
    const QByteArray folder = QFile::encodeName(dir);
    // The vault is named relative to the folder the child changes into, and so are targets such as
    // out.csv that the tests pass along.
    QList<QByteArray> argument_bytes{QByteArrayLiteral(CORVANE_CLI_PATH), "--vault", "vault.db", "--pw-stdin"};
    for (const QString& argument : arguments)
        argument_bytes << argument.toUtf8();
    // These pointers borrow the buffers of argument_bytes, which must neither change nor go away
    // before execv(). The null pointer added at the end is how execv() finds the end of the list.
    std::vector<char*> argv;
    for (QByteArray& argument : argument_bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    int err[2];
    Run run;
    // Close-on-exec keeps the original pipe ends out of the program, while the copies dup2() makes
    // stay open. If the program inherited the write end of its own input, it would never see that
    // input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        // A child that cannot set up its streams, enter the folder or start the program ends with
        // 127, which no test here accepts. It leaves by _exit(), so that it neither runs the
        // parent's exit handlers nor flushes the parent's buffered output a second time.
        if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0 ||
            ::chdir(folder.constData()) != 0)
            ::_exit(127);
        ::execv(CORVANE_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Written before any output is read, which works because callers pass one or two password
    // lines that fit a pipe's buffer. An input larger than that buffer could block here while the
    // program blocks on its own output. Closing the pipe afterwards is what lets the program see
    // the end of its input.
    if (::write(in[1], input.constData(), std::size_t(input.size())) != input.size())
        qWarning("the input was not written whole");
    ::close(in[1]);
    // Index 0 collects standard output and index 1 standard error, matching the order of fds.
    QByteArray streams[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    // Both pipes are watched together: read one after the other, the program could fill the pipe
    // not being read and wait on it for ever. There is no time limit; the loop ends when both
    // streams have reached their end.
    while (open_streams > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer is gone and which holds no more data reports POLLHUP without
            // POLLIN. It still has to be read once, because the 0 that read() returns is what
            // closes it and counts it off.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                streams[i].append(buffer, got);
            } else {
                ::close(fds[i].fd);
                // poll() passes over an entry with a negative descriptor, so the other stream can
                // go on alone without rearranging the array.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    rusage usage{};
    // Waited for only after both streams have ended, so the output is complete by now. A program
    // ended by a signal leaves run as it was made, with exit code -1 and no output.
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return run;
    run.exit_code = WEXITSTATUS(status);
    run.out = QString::fromUtf8(streams[0]);
    run.err = QString::fromUtf8(streams[1]);
    // Linux gives ru_maxrss in KiB, so the tests compare it with a file's size divided by 1024.
    run.peak_kib = usage.ru_maxrss;
    return run;
}

// Hidden and System are included so that dot files and dangling links show up as well; without
// them something left behind could go unseen. The names come sorted, and lists they are compared
// with must be in that order too.
QStringList names_in(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Looks for the mark anywhere in the name and not just at its end, since further characters may
// follow it.
bool is_partial(const QString& name) {
    return name.contains(PrivateFile::PARTIAL_SUFFIX);
}

// ---- The child that is killed during an export or a backup.

int run_child(const QByteArray& operation, const QString& vault_path, const QString& target) {
    // The child's exit code tells how it went: 0 for a finished write, 3 when the vault did not
    // unlock, 4 for an exception, whose text goes to standard error where TransferChild::errors()
    // picks it up.
    try {
        DatabaseService db(vault_path, DatabaseService::EXISTING);
        AuthService auth(db);
        const std::unique_ptr<Vault> vault = auth.unlock(MASTER);
        if (!vault)
            return 3;
        // Standard output is a pipe here and so is buffered in full. Without the flush the line
        // would reach the parent only when the child ends, too late for a kill during the write.
        std::fputs(CHILD_READY.constData(), stdout);
        std::fflush(stdout);
        // Anything other than "export" means a backup; the callers pass "export" or "backup".
        if (operation == "export")
            vault->export_csv(target);
        else
            vault->back_up(target);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "transfer-child: %s\n", error.what());
        return 4;
    }
}

// A child that exports or backs up the vault at vault_path to target. Without unnamed files it
// runs with O_TMPFILE refused, as on a file system that has none; with stall_at it stops for good
// in the first call of that name (see support/file_calls.cpp).
class TransferChild {
public:
    // The target is a name inside dir, beside the vault.db that the caller must have put there
    // already. The child starts right away; call wait_until_ready() before timing or killing it.
    TransferChild(const QString& operation, const QString& dir, const QString& target, bool no_unnamed_files,
                  const QString& stall_at = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CHILD_OPERATION), operation);
        env.insert(QString::fromLatin1(CHILD_VAULT), dir + QStringLiteral("/vault.db"));
        env.insert(QString::fromLatin1(CHILD_TARGET), dir + u'/' + target);
        // The library is loaded only for runs that need it, so an ordinary run goes through the
        // system's own file calls.
        if (no_unnamed_files || !stall_at.isEmpty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FILE_CALLS_LIBRARY));
            // Under AddressSanitizer its runtime must come first; this library uses nothing of it.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
            // Both variables are written whenever the library is loaded, even if one is empty, so
            // a value inherited from the environment of the test run cannot slip into the child.
            env.insert(QStringLiteral("CORVANE_NO_TMPFILE"), no_unnamed_files ? QStringLiteral("1") : QString());
            env.insert(QStringLiteral("CORVANE_STALL_AT"), stall_at);
        }
        process_.setProcessEnvironment(env);
        // Starts this test binary again without arguments; main() sees the operation in the
        // environment. Finding the binary's path needs the QCoreApplication that main() makes for
        // the test run.
        process_.start(QCoreApplication::applicationFilePath(), {});
    }
    ~TransferChild() {
        // A failed check returns from the test function at once, so the child may still be
        // running, or stalled for good, when this object goes away. It must not outlive the test
        // and write into a folder being removed.
        process_.kill();
        process_.waitForFinished(60000);
    }
    TransferChild(const TransferChild&) = delete;
    TransferChild& operator=(const TransferChild&) = delete;

    bool wait_until_ready() {
        // The output is gathered over several reads, as the line may arrive in pieces. The loop
        // also ends when no output comes for 60 seconds or the child ends, and the result is then
        // false unless the line had arrived.
        QByteArray out;
        while (!out.contains(CHILD_READY) && process_.waitForReadyRead(60000))
            out += process_.readAllStandardOutput();
        return out.contains(CHILD_READY);
    }
    // Waits until the child says it stalled (on standard error); false when it ended first.
    bool wait_until_stalled() {
        // waitForReadyRead() answers to the current read channel alone, which is standard output
        // until changed. Without the switch, the message on standard error would not wake it.
        process_.setReadChannel(QProcess::StandardError);
        while (!errors_.contains("stalled at ") && process_.waitForReadyRead(60000))
            errors_ += process_.readAllStandardError();
        return errors_.contains("stalled at ");
    }
    // Kills it and waits for the end: nothing of it runs on afterwards.
    void kill() {
        // This is SIGKILL, so no destructor or handler in the child gets to tidy up. Once the wait
        // is over, what lies in the folder is exactly what the kill left.
        process_.kill();
        process_.waitForFinished(60000);
    }
    // True once it ended by itself with success.
    bool finished_well() {
        // A run past two minutes, an end by a signal and an exit code other than 0 all count as
        // failure.
        return process_.waitForFinished(120000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    // Joins what wait_until_stalled() already took with what has come since. The later part is not
    // kept, so a second call would not give it again.
    QByteArray errors() { return errors_ + process_.readAllStandardError(); }

private:
    QProcess process_;
    // Standard error read while waiting for the stall, kept so that errors() can still show it in
    // a failure message.
    QByteArray errors_;
};

} // namespace

// Every test makes vault files of its own, so none depends on another having run. Qt Test pairs
// each function ending in _data with the test of the same name and runs that test once for each
// row.
class TestTransferSafety : public QObject {
    Q_OBJECT

private slots:
    void bounds_refuse_the_row_and_name_it_data();
    void bounds_refuse_the_row_and_name_it();
    void a_hundred_megabyte_title_in_a_merged_vault_is_refused();
    void a_huge_title_in_a_csv_is_refused_and_the_rest_goes_in();
    void a_csv_above_the_limit_is_refused_before_it_is_read_data();
    void a_csv_above_the_limit_is_refused_before_it_is_read();
    void a_large_allowed_csv_is_imported_within_bounded_memory();
    void the_vaults_journal_files_are_refused_as_targets_data();
    void the_vaults_journal_files_are_refused_as_targets();
    void the_command_line_refuses_the_journal_as_it_was_found();
    void formula_cells_are_counted_and_prefixed_on_request_data();
    void formula_cells_are_counted_and_prefixed_on_request();
    void the_command_line_tells_of_formula_cells();
    void merging_the_open_vault_into_itself_is_refused_data();
    void merging_the_open_vault_into_itself_is_refused();
    void a_foreign_files_costly_hash_is_asked_about_data();
    void a_foreign_files_costly_hash_is_asked_about();
    void the_command_line_needs_accept_cost_for_a_costly_file();
    void kills_leave_no_copy_behind_data();
    void kills_leave_no_copy_behind();
    void leftovers_of_ours_go_at_the_next_write_data();
    void leftovers_of_ours_go_at_the_next_write();
};

// ---- 1. Bounds.

void TestTransferSafety::bounds_refuse_the_row_and_name_it_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("unit");
    // How often the unit is repeated. The size that matters is this times the unit's length in
    // UTF-8: 2048 times the two bytes of "é" is 4096 bytes, exactly 4 KB, and one more makes 4098.
    QTest::addColumn<int>("count");
    // The reason the row is refused with, or empty when it goes in.
    QTest::addColumn<QString>("reason");
    const QString name_reason = QStringLiteral("the service name is longer than 4 KB");
    QTest::newRow("service at 4 KB") << "service"
                                     << "a" << 4096 << QString();
    QTest::newRow("service a byte over") << "service"
                                         << "a" << 4097 << name_reason;
    // Bounds count UTF-8 bytes, not characters.
    QTest::newRow("service at 4 KB of two-byte characters") << "service"
                                                            << "é" << 2048 << QString();
    QTest::newRow("service over in two-byte characters") << "service"
                                                         << "é" << 2049 << name_reason;
    QTest::newRow("account a byte over") << "account"
                                         << "a" << 4097 << QStringLiteral("the account name is longer than 4 KB");
    QTest::newRow("password at 64 KB") << "password"
                                       << "a" << 64 * 1024 << QString();
    // 16,385 characters of four bytes are 65,540 bytes, four more than 64 KB. Counted in
    // characters the password would look far below the bound.
    QTest::newRow("password over in four-byte characters")
        << "password"
        << "🔑" << 16 * 1024 + 1 << QStringLiteral("the password is longer than 64 KB");
    // 1,048,576 characters of four bytes make exactly 4 MB, which still goes in: the bounds are
    // inclusive.
    QTest::newRow("notes at 4 MB of four-byte characters") << "notes"
                                                           << "🔑" << 1024 * 1024 << QString();
    QTest::newRow("notes a byte over") << "notes"
                                       << "a" << 4 * 1024 * 1024 + 1
                                       << QStringLiteral("the notes are longer than 4 MB");
}

void TestTransferSafety::bounds_refuse_the_row_and_name_it() {
    QFETCH(QString, field);
    QFETCH(QString, unit);
    QFETCH(int, count);
    QFETCH(QString, reason);
    const QString big = unit.repeated(count);
    // Only the field under test gets the big text and the others stay short, so the reason given
    // can be about that field alone. The probe is made afresh on each call because around() takes
    // its own.
    const auto probe = [&] {
        return plain(field == QLatin1String("service") ? big : QStringLiteral("Probe"),
                     field == QLatin1String("account") ? big : QStringLiteral("p"),
                     field == QLatin1String("password") ? big : QStringLiteral("pw-p"),
                     field == QLatin1String("notes") ? big : QString());
    };
    // A refusal names the row by its title, cut to 40 characters and an ellipsis. Rows that test
    // another field keep the short title and show it whole.
    const QString shown_title =
        field == QLatin1String("service") ? unit.repeated(40) + QStringLiteral("…") : QStringLiteral("Probe");

    // The same bound whichever way the row comes: a CSV file or another vault file.
    for (const bool merged : {false, true}) {
        // A new vault for each way in, so that credentials from the first pass cannot change what
        // the second one adds.
        UnlockedVault vault(MASTER);
        ImportSummary summary;
        std::unique_ptr<UnlockedVault> other;
        if (merged) {
            other = other_vault(around(probe()));
            summary = vault.vault().merge_vault(other->path(), OTHER_MASTER);
        } else {
            const QString csv = vault.write_file(QStringLiteral("rows.csv"), keepass_csv(around(probe())));
            summary = vault.vault().import_csv(csv);
        }
        const QString origin = merged ? QStringLiteral("Record 2") : QStringLiteral("Line 3");
        if (reason.isEmpty()) {
            QCOMPARE(summary.refused, QStringList());
            QCOMPARE(summary.added, 3);
            QCOMPARE(vault.credentials()[1].title, probe().title);
            QCOMPARE(describe(vault.credentials()[1]), describe(probe()));
        } else {
            // Exactly one message, for the probe, while both neighbours are stored. The texts
            // compared below read title, account, password and notes with bars between them.
            QCOMPARE(summary.refused,
                     QStringList{origin + QStringLiteral(" (\"") + shown_title + QStringLiteral("\"): ") + reason});
            QCOMPARE(summary.added, 2);
            QCOMPARE(describe(vault.credentials()), (QStringList{"Before|a|pw-a|", "After|b|pw-b|"}));
        }
    }
}

void TestTransferSafety::a_hundred_megabyte_title_in_a_merged_vault_is_refused() {
    // One byte each in UTF-8, so the title is 100 MB against a bound of 4 KB.
    constexpr int HUGE_CHARACTERS = 100 * 1000 * 1000;
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Own"), QStringLiteral("me"), QStringLiteral("pw"));
    // Planted by whoever wrote the other file: nothing bounds what it holds.
    std::unique_ptr<UnlockedVault> other =
        other_vault(around(plain(QString(HUGE_CHARACTERS, u'W'), QStringLiteral("x"), QStringLiteral("pw-x"))));

    const ImportSummary summary = vault.vault().merge_vault(other->path(), OTHER_MASTER);
    // The message carries 40 characters of the title and not the title itself, so a refusal stays
    // short however large the refused name was.
    QCOMPARE(summary.refused, QStringList{QStringLiteral("Record 2 (\"") + QString(40, u'W') +
                                          QStringLiteral("…\"): the service name is longer than 4 KB")});
    QCOMPARE(summary.added, 2);
    // The vault's own record comes first, then the two accepted ones in the order of the other
    // file.
    QCOMPARE(describe(vault.credentials()), (QStringList{"Own|me|pw|", "Before|a|pw-a|", "After|b|pw-b|"}));
    // Nothing of it reached the file.
    QVERIFY2(QFileInfo(vault.path()).size() < 1024 * 1024, qPrintable(QString::number(QFileInfo(vault.path()).size())));
}

void TestTransferSafety::a_huge_title_in_a_csv_is_refused_and_the_rest_goes_in() {
    // As large as a CSV file may be, about: the file limit comes first for anything larger.
    constexpr int HUGE_CHARACTERS = 60 * 1000 * 1000;
    UnlockedVault vault(MASTER);
    const QString csv = vault.write_file(
        QStringLiteral("huge.csv"),
        keepass_csv(around(plain(QString(HUGE_CHARACTERS, u'W'), QStringLiteral("x"), QStringLiteral("pw-x")))));
    // If the file were over the size limit it would be refused as a whole, and the refusal of the
    // single row would never be reached.
    QVERIFY(QFileInfo(csv).size() <= ImportService::MAX_CSV_BYTES);

    // Through the command line, as the review planted it.
    const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), csv});
    // Leaving out a row is no failure of the command: it exits with 0, counts what went in on
    // standard output and names what did not on standard error.
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("Imported 2 credentials")), qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("left out, too large: Line 3 (\"") + QString(40, u'W') +
                              QStringLiteral("…\"): the service name is longer than 4 KB")),
             qPrintable(run.err.left(500)));
    QCOMPARE(describe(vault.credentials()), (QStringList{"Before|a|pw-a|", "After|b|pw-b|"}));
    // A bounded multiple of the file: before, an import held about 21 times it.
    const qint64 file_kib = QFileInfo(csv).size() / 1024;
    qInfo("import of a %lld KiB CSV holding one huge title: peak %lld KiB (%.1f times the file)", file_kib,
          run.peak_kib, double(run.peak_kib) / double(file_kib));
    // 60 million characters make a file of about 58,600 KiB, so the peak has to stay below roughly
    // 469,000 KiB.
    if (PEAKS_TELL)
        QVERIFY2(run.peak_kib < 8 * file_kib, qPrintable(QString::number(run.peak_kib)));
}

void TestTransferSafety::a_csv_above_the_limit_is_refused_before_it_is_read_data() {
    QTest::addColumn<qint64>("size");
    // Tells which of two refusals to expect, as no row is imported: the size limit, or the
    // complaint about the header that comes only after reading.
    QTest::addColumn<bool>("refused_unread");
    // The limit is inclusive, so this file passes the size check and fails later on its content.
    // That shows the limit is not applied one byte too early.
    QTest::newRow("at the limit: read") << ImportService::MAX_CSV_BYTES << false;
    QTest::newRow("a byte over: refused unread") << ImportService::MAX_CSV_BYTES + 1 << true;
    QTest::newRow("500 MB: refused unread") << qint64(500) * 1000 * 1000 << true;
}

void TestTransferSafety::a_csv_above_the_limit_is_refused_before_it_is_read() {
    QFETCH(qint64, size);
    QFETCH(bool, refused_unread);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Own"), QStringLiteral("me"), QStringLiteral("pw"));
    // A sparse file of NUL bytes: read, its header row is no known export.
    const QString csv = vault.dir_path(QStringLiteral("big.csv"));
    {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    // Compared byte for byte after the attempt, since a refused import must not write to the vault
    // file at all.
    const QByteArray before = read_file(vault.path());

    QString message;
    // The two refusals may come as different exception types, so both are caught and the message
    // decides which check stopped the import. An import that goes through fails the test on the
    // spot.
    try {
        vault.vault().import_csv(csv);
        QFAIL("the import went through");
    } catch (const ImportError& error) {
        message = QString::fromStdString(error.what());
    } catch (const CsvError& error) {
        message = QString::fromStdString(error.what());
    }
    if (refused_unread)
        QVERIFY2(message.contains(QStringLiteral("CSV files larger than 64 MB are not imported")), qPrintable(message));
    else
        QVERIFY2(message.contains(QStringLiteral("header row")), qPrintable(message));
    QCOMPARE(read_file(vault.path()), before);

    // The command line says the limit, and never held the file: its peak stays below the file's size.
    const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), csv});
    QCOMPARE(run.exit_code, 1);
    // The file at the limit is really read, so only the refused sizes are held to a peak below the
    // limit itself.
    if (refused_unread) {
        QVERIFY2(run.err.contains(QStringLiteral("64 MB")), qPrintable(run.err));
        if (PEAKS_TELL)
            QVERIFY2(run.peak_kib < ImportService::MAX_CSV_BYTES / 1024, qPrintable(QString::number(run.peak_kib)));
    }
    QCOMPARE(describe(vault.credentials()), QStringList{"Own|me|pw|"});
}

void TestTransferSafety::a_large_allowed_csv_is_imported_within_bounded_memory() {
    // 20,000 rows with a kilobyte of notes each: about 21 MB.
    constexpr int ROWS = 20000;
    // Service, account and password all carry the row number, so no two rows are alike and all
    // 20,000 should arrive as separate entries.
    std::vector<PlainCredential> rows;
    rows.reserve(ROWS);
    // The sentence with its closing space has 29 characters; 35 of them make 1,015 for each row,
    // or about 20 MB for the whole file before the other columns.
    const QString notes = QStringLiteral("Recovery code and questions. ").repeated(35);
    for (int i = 0; i < ROWS; ++i)
        rows.push_back(plain(QStringLiteral("Service %1").arg(i), QStringLiteral("user%1@example.com").arg(i),
                             QStringLiteral("password-%1").arg(i), notes));
    UnlockedVault vault(MASTER);
    const QString csv = vault.write_file(QStringLiteral("large.csv"), keepass_csv(rows));
    const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), csv});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("Imported %1 credentials").arg(ROWS)), qPrintable(run.out));
    // Counted in the vault itself, so the number the command printed is not taken on its word.
    QCOMPARE(vault.vault().entries().size(), std::size_t(ROWS));
    const qint64 file_kib = QFileInfo(csv).size() / 1024;
    qInfo("import of a %lld KiB CSV of %d rows: peak %lld KiB (%.1f times the file)", file_kib, ROWS, run.peak_kib,
          double(run.peak_kib) / double(file_kib));
    if (PEAKS_TELL)
        QVERIFY2(run.peak_kib < 10 * file_kib, qPrintable(QString::number(run.peak_kib)));
}

// ---- 5. The vault's journal files.

void TestTransferSafety::the_vaults_journal_files_are_refused_as_targets_data() {
    QTest::addColumn<QString>("target");
    // How the target is made to lead there: "" as named, "folder" through a link to the vault's
    // folder, "link" a symbolic link elsewhere to the name.
    QTest::addColumn<QString>("via");
    QTest::newRow("rollback journal of a write in progress") << "vault.db-journal"
                                                             << "";
    // SQLite looks for its log under this very name beside the database, so a file put there would
    // be taken for part of the vault. The refusal therefore has to go by the name, whether or not
    // the file exists.
    QTest::newRow("write-ahead log, not there yet") << "vault.db-wal"
                                                    << "";
    QTest::newRow("shared memory, not there yet") << "vault.db-shm"
                                                  << "";
    QTest::newRow("journal, spelled with ./") << "./vault.db-journal"
                                              << "";
    QTest::newRow("journal, through a linked folder") << "vault.db-journal"
                                                      << "folder";
    QTest::newRow("write-ahead log, through a linked folder") << "vault.db-wal"
                                                              << "folder";
    QTest::newRow("a link to the journal") << "vault.db-journal"
                                           << "link";
    // The link leads to a file that does not exist, so a check that looks only at existing files
    // would not recognise it.
    QTest::newRow("a link to where the log would be") << "vault.db-wal"
                                                      << "link";
}

void TestTransferSafety::the_vaults_journal_files_are_refused_as_targets() {
    QFETCH(QString, target);
    QFETCH(QString, via);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("n"));
    QTemporaryDir elsewhere;
    QString path = vault.dir_path(target);
    if (via == QLatin1String("folder")) {
        // The path now runs through another folder and does not contain the vault's own at all;
        // only following the folder link shows where it ends.
        path = elsewhere.filePath(QStringLiteral("linked")) + u'/' + target;
        QVERIFY(QFile::link(vault.dir_path(QString()), elsewhere.filePath(QStringLiteral("linked"))));
    } else if (via == QLatin1String("link")) {
        // Here the name says nothing of a journal either. Only the place the link points to gives
        // it away.
        path = elsewhere.filePath(QStringLiteral("export.csv"));
        QVERIFY(QFile::link(vault.dir_path(target), path));
    }

    for (const bool backup : {false, true}) {
        // Another program's write, under way: its rollback journal holds the pages to restore.
        SQLite::Database writer(vault.path().toStdString(), SQLite::OPEN_READWRITE);
        // Takes the write lock at once. The update that follows makes SQLite save the old pages in
        // the rollback journal before they may change in the file, and it stays there until the
        // transaction ends.
        writer.exec("BEGIN IMMEDIATE");
        writer.exec("UPDATE vault_items SET title = 'Changed'");
        const QString journal = vault.dir_path(QStringLiteral("vault.db-journal"));
        const QByteArray journal_before = read_file(journal);
        // An empty or missing journal would make the comparison after the refusal pass without
        // showing anything.
        QVERIFY(!journal_before.isEmpty());
        // Taken while the journal exists, so the later comparison also notices a partial file or a
        // new log left by the refused write.
        const QStringList names_before = names_in(vault.dir_path(QString()));

        // The casts to void give both branches of the conditional one type, which it needs because
        // the operations need not return the same.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 backup ? (void)vault.vault().back_up(path) : (void)vault.vault().export_csv(path));
        QCOMPARE(read_file(journal), journal_before);
        QCOMPARE(names_in(vault.dir_path(QString())), names_before);

        // The interrupted write is rolled back from the journal as it was.
        writer.exec("ROLLBACK");
        // The title reads Mail and not Changed, which shows that the journal could still do its
        // work after the refusal.
        QCOMPARE(describe(vault.credentials()), QStringList{"Mail|a|pw|n"});
    }
}

void TestTransferSafety::the_command_line_refuses_the_journal_as_it_was_found() {
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("n"));
    // No write is under way here, so none of the three files exists beforehand. The command must
    // refuse the name and must not create the file while doing so.
    for (const QString& command : {QStringLiteral("export"), QStringLiteral("backup")}) {
        for (const QString& name :
             {QStringLiteral("vault.db-journal"), QStringLiteral("vault.db-wal"), QStringLiteral("vault.db-shm")}) {
            const Run run = run_cli(vault.dir_path(QString()), {command, name});
            QCOMPARE(run.exit_code, 1);
            QVERIFY2(run.err.contains(QStringLiteral("belongs to the open vault file")), qPrintable(run.err));
            QVERIFY2(!QFileInfo::exists(vault.dir_path(name)), qPrintable(name));
        }
    }
    QCOMPARE(describe(vault.credentials()), QStringList{"Mail|a|pw|n"});
}

// ---- 8. Formula-like cells.

void TestTransferSafety::formula_cells_are_counted_and_prefixed_on_request_data() {
    QTest::addColumn<QString>("value");
    // Whether the value counts as a formula, which its first character alone decides.
    QTest::addColumn<bool>("formula");
    QTest::newRow("=") << "=HYPERLINK(\"http://x\",\"y\")" << true;
    QTest::newRow("+") << "+1-2" << true;
    QTest::newRow("-") << "-2+3" << true;
    QTest::newRow("@") << "@SUM(A1:A2)" << true;
    QTest::newRow("tab") << "\t=1" << true;
    QTest::newRow("carriage return") << "\r=1" << true;
    QTest::newRow("= inside") << "a=b" << false;
    QTest::newRow("space first") << " =1" << false;
    // The first character is the apostrophe, so the value is not counted and does not get a second
    // one.
    QTest::newRow("already quoted") << "'=1" << false;
}

void TestTransferSafety::formula_cells_are_counted_and_prefixed_on_request() {
    QFETCH(QString, value);
    QFETCH(bool, formula);
    UnlockedVault vault(MASTER);
    // The value in each of the four fields a person types.
    vault.add(value, value, value, value);
    // A record without formula cells: it must add nothing to the count and come out unchanged in
    // both files.
    vault.add(QStringLiteral("Plain"), QStringLiteral("u"), QStringLiteral("pw"));

    for (const bool escape : {false, true}) {
        const QString path = vault.dir_path(escape ? QStringLiteral("escaped.csv") : QStringLiteral("exact.csv"));
        const ExportResult result = vault.vault().export_csv(path, escape);
        QCOMPARE(result.written, 2);
        // The count is the same whether or not the cells are prefixed: four for the one record
        // that holds the value in four fields, none for the header or the plain record.
        QCOMPARE(result.formula_cells, formula ? 4 : 0);
        // Read back through the program's own parser, which undoes the quoting, so that bare
        // values are compared. The three records are the header and the two credentials.
        const std::vector<CsvRecord> records = Csv::parse(Csv::decode(read_file(path)));
        QCOMPARE(records.size(), std::size_t(3));
        const QStringList& fields = records[1].fields;
        // For the value +1-2 the escaped file must hold '+1-2 and the exact file +1-2; a value
        // that is no formula is the same in both.
        const QString expected = escape && formula ? u'\'' + value : value;
        // Title, username, password and notes, counted from 0.
        for (const int column : {1, 2, 3, 5})
            QCOMPARE(fields[column], expected);
        QCOMPARE(records[2].fields[1], QStringLiteral("Plain"));
    }
    // Exact values come back exactly, as other managers read them.
    UnlockedVault again(MASTER, QStringLiteral("again.db"));
    // Only the exact file is brought back: in the escaped one the apostrophe has become part of
    // the value, and the comparison would fail for formula cells.
    again.vault().import_csv(vault.dir_path(QStringLiteral("exact.csv")));
    QCOMPARE(describe(again.credentials()), describe(vault.credentials()));
}

void TestTransferSafety::the_command_line_tells_of_formula_cells() {
    UnlockedVault vault(MASTER);
    // The title starts with = and the account with @, while the password starts with neither,
    // which makes the two cells that both messages speak of.
    vault.add(QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("@x"), QStringLiteral("pw"));
    const Run exact = run_cli(vault.dir_path(QString()), {QStringLiteral("export"), QStringLiteral("out.csv")});
    QVERIFY2(exact.exit_code == 0, qPrintable(exact.err));
    QVERIFY2(exact.err.contains(QStringLiteral("2 cells start with =, +, - or @ and were written exactly")),
             qPrintable(exact.err));
    // Checked in the raw bytes, with the quotes around each cell, so a prefix put before the
    // opening quote or between the cells would be noticed.
    QVERIFY(read_file(vault.dir_path(QStringLiteral("out.csv"))).contains("\"=cmd|' /C calc'!A0\",\"@x\""));
    // Writes to the same out.csv again, so the check at the end reads the file that replaced the
    // exact one.
    const Run escaped =
        run_cli(vault.dir_path(QString()),
                {QStringLiteral("export"), QStringLiteral("--escape-formulas"), QStringLiteral("out.csv")});
    QVERIFY2(escaped.exit_code == 0, qPrintable(escaped.err));
    QVERIFY2(escaped.err.contains(QStringLiteral("2 cells that start with =, +, - or @ were prefixed with '")),
             qPrintable(escaped.err));
    QVERIFY(read_file(vault.dir_path(QStringLiteral("out.csv"))).contains("\"'=cmd|' /C calc'!A0\",\"'@x\""));
}

// ---- 13. Merging the open vault into itself.

void TestTransferSafety::merging_the_open_vault_into_itself_is_refused_data() {
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same path") << "same" << true;
    QTest::newRow("./ in front") << "dot" << true;
    QTest::newRow("a symbolic link") << "symlink" << true;
    QTest::newRow("a hard link") << "hardlink" << true;
    QTest::newRow("through a linked folder") << "folder" << true;
    // A copy is another file: merged by the credentials' identities, it brings nothing new.
    QTest::newRow("a copy") << "copy" << false;
}

void TestTransferSafety::merging_the_open_vault_into_itself_is_refused() {
    QFETCH(QString, spelling);
    QFETCH(bool, refused);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    vault.add(QStringLiteral("Bank"), QStringLiteral("b"), QStringLiteral("pw2"));
    QTemporaryDir elsewhere;
    QString path = vault.path();
    if (spelling == QLatin1String("dot")) {
        path = vault.dir_path(QStringLiteral("./vault.db"));
    } else if (spelling == QLatin1String("symlink")) {
        path = elsewhere.filePath(QStringLiteral("vault-link.db"));
        QVERIFY(QFile::link(vault.path(), path));
    } else if (spelling == QLatin1String("hardlink")) {
        // A hard link is a second name of equal standing, and no path resolves from one to the
        // other; just the file's identity, its device and inode, tells they are one. It is made in
        // the vault's own folder because hard links cannot cross file systems.
        path = vault.dir_path(QStringLiteral("hard.db"));
        QCOMPARE(::link(QFile::encodeName(vault.path()).constData(), QFile::encodeName(path).constData()), 0);
    } else if (spelling == QLatin1String("folder")) {
        QVERIFY(QFile::link(vault.dir_path(QString()), elsewhere.filePath(QStringLiteral("linked"))));
        path = elsewhere.filePath(QStringLiteral("linked/vault.db"));
    } else if (spelling == QLatin1String("copy")) {
        // The same bytes under another identity, so a check that went by content would wrongly
        // refuse it.
        path = elsewhere.filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(vault.path(), path));
    }
    const QStringList before = describe(vault.credentials());

    if (refused) {
        // The password given is the right one for this file, so the refusal cannot be a failed
        // unlock in disguise.
        QVERIFY_THROWS_EXCEPTION(ImportError, vault.vault().merge_vault(path, MASTER));
    } else {
        // The copy opens with the vault's own password. Both its records are already in the vault,
        // hence nothing is added.
        const ImportSummary summary = vault.vault().merge_vault(path, MASTER);
        QCOMPARE(summary.added, 0);
    }
    QCOMPARE(describe(vault.credentials()), before);

    // The command line, as the review ran it: it exited 0 with "skipped 2 already present".
    const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), path},
                            MASTER.toUtf8() + '\n' + MASTER.toUtf8() + '\n');
    // The copy has to succeed on the command line as well, so the second password line is given in
    // every case.
    QCOMPARE(run.exit_code, refused ? 1 : 0);
    if (refused)
        QVERIFY2(run.err.contains(QStringLiteral("is the open vault file itself")), qPrintable(run.err));
    QCOMPARE(describe(vault.credentials()), before);
}

// ---- 9. A foreign file's key-derivation cost.

void TestTransferSafety::a_foreign_files_costly_hash_is_asked_about_data() {
    // The test's own vault checks its password with one pass over 1 MiB.
    QTest::addColumn<int>("memory_kib");
    QTest::addColumn<int>("passes");
    // What the question says of the work, or empty when nothing is asked.
    QTest::addColumn<QString>("asked");
    // The work compared is memory times passes, measured against the vault's own 1024 KiB and one
    // pass.
    QTest::newRow("the same cost") << 1024 << 1 << QString();
    // Sixteen times the work is still accepted without a question; the row with 17 passes is the
    // first step beyond it.
    QTest::newRow("16 times the memory") << 16 * 1024 << 1 << QString();
    QTest::newRow("16 times the passes") << 1024 << 16 << QString();
    QTest::newRow("17 times the passes") << 1024 << 17 << "m=1024 KiB, t=17, p=1: about 17 times the work";
    QTest::newRow("32 times the memory") << 32 * 1024 << 1 << "m=32768 KiB, t=1, p=1: about 32 times the work";
    // 8 times the memory and 4 times the passes make 32 times the work. Either factor alone would
    // stay below 16 and go unasked, so the two have to be multiplied.
    QTest::newRow("memory and passes together") << 8 * 1024 << 4 << "m=8192 KiB, t=4, p=1: about 32 times the work";
}

void TestTransferSafety::a_foreign_files_costly_hash_is_asked_about() {
    QFETCH(int, memory_kib);
    QFETCH(int, passes);
    QFETCH(QString, asked);
    UnlockedVault vault(MASTER);
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("foreign.db"));
    {
        // The inner scope closes the foreign database before its cost is looked up, as it would be
        // for a file received from elsewhere.
        DatabaseService foreign(path);
        CheapOwner::create(foreign, OTHER_MASTER, unsigned(memory_kib), unsigned(passes));
    }
    // The call gets a path and no password, so the question can be answered before anything is
    // typed for the other file and before its hash is run.
    const std::optional<QString> question = ImportService(vault.vault()).merge_cost_question(path);
    if (asked.isEmpty()) {
        QVERIFY2(!question, qPrintable(question.value_or(QString())));
        return;
    }
    QVERIFY(question);
    QVERIFY2(question->contains(asked), qPrintable(*question));
    // The estimate of time and memory is part of what the person reads.
    QVERIFY2(question->contains(QStringLiteral("times as long as your own unlock")), qPrintable(*question));
    QVERIFY2(question->contains(QStringLiteral(" MiB")) || question->contains(QStringLiteral(" GiB")),
             qPrintable(*question));
}

void TestTransferSafety::the_command_line_needs_accept_cost_for_a_costly_file() {
    UnlockedVault vault(MASTER);
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("foreign.db"));
    {
        DatabaseService foreign(path);
        // 32 MiB and one pass against the vault's 1 MiB and one pass gives the factor of 32 that
        // the refusal must state.
        CheapOwner::create(foreign, OTHER_MASTER, 32 * 1024, 1);
        AuthService auth(foreign);
        auth.unlock(OTHER_MASTER)->add(plain(QStringLiteral("Theirs"), QStringLiteral("t"), QStringLiteral("pw-t")));
    }
    // Refused before the other password is even read: no second line is given.
    const Run refused = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), path});
    QCOMPARE(refused.exit_code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("about 32 times the work")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("--accept-cost")), qPrintable(refused.err));
    // A message about standard input would show that the program had gone on to ask for the second
    // password.
    QVERIFY2(!refused.err.contains(QStringLiteral("standard input")), qPrintable(refused.err));
    QVERIFY(vault.credentials().empty());

    // With the flag the import goes on, so the input needs both lines in this order: the open
    // vault's password first, then the other file's.
    const Run accepted =
        run_cli(vault.dir_path(QString()), {QStringLiteral("import"), QStringLiteral("--accept-cost"), path},
                MASTER.toUtf8() + '\n' + OTHER_MASTER.toUtf8() + '\n');
    QVERIFY2(accepted.exit_code == 0, qPrintable(accepted.err));
    QCOMPARE(describe(vault.credentials()), QStringList{"Theirs|t|pw-t|"});
}

// ---- 12. Kills during exports and backups.

void TestTransferSafety::kills_leave_no_copy_behind_data() {
    QTest::addColumn<QString>("operation");
    // Whether a file already lies at the target. It decides what an interrupted write must leave
    // there: that older file untouched, or no file.
    QTest::addColumn<bool>("older_target");
    QTest::addColumn<bool>("no_unnamed_files");
    QTest::newRow("export to a new file") << "export" << false << false;
    QTest::newRow("export over an older file") << "export" << true << false;
    QTest::newRow("backup to a new file") << "backup" << false << false;
    QTest::newRow("backup over an older file") << "backup" << true << false;
    QTest::newRow("export, no unnamed files") << "export" << true << true;
    QTest::newRow("backup, no unnamed files") << "backup" << false << true;
}

void TestTransferSafety::kills_leave_no_copy_behind() {
    QFETCH(QString, operation);
    QFETCH(bool, older_target);
    QFETCH(bool, no_unnamed_files);
    // Enough rows that writing takes a good part of the child's run, so kills land inside it.
    constexpr int ROWS = 20000;
    // Filled once and then copied for each run, so every child starts from the same bytes and no
    // run sees what another one did.
    UnlockedVault pristine(MASTER);
    {
        std::vector<PlainCredential> rows;
        for (int i = 0; i < ROWS; ++i)
            rows.push_back(plain(QStringLiteral("site %1").arg(i), QStringLiteral("user"),
                                 QStringLiteral("password %1").arg(i), QStringLiteral("notes of row %1").arg(i)));
        pristine.vault().add(rows);
    }
    const QByteArray OLDER = "an older file, kept until the new one is whole\n";
    const QString target = operation == QLatin1String("export") ? QStringLiteral("out.csv") : QStringLiteral("copy.db");
    QTemporaryDir work;
    int runs = 0;
    // Each call makes a new numbered folder holding a copy of the vault and, where the row asks
    // for it, the older target. A leftover found there can come from that one run only.
    const auto fresh_folder = [&] {
        const QString dir = work.filePath(QString::number(runs++));
        QDir().mkpath(dir);
        // QVERIFY returns without a value and so does not fit a lambda that returns a path; qFatal
        // ends the whole test program instead.
        if (!QFile::copy(pristine.path(), dir + QStringLiteral("/vault.db")))
            qFatal("copy failed");
        if (older_target) {
            QFile older(dir + u'/' + target);
            if (!older.open(QIODevice::WriteOnly) || older.write(OLDER) != OLDER.size())
                qFatal("cannot write the older file");
        }
        return dir;
    };
    // In sorted order, as names_in() returns them: both copy.db and out.csv come before vault.db.
    const QStringList only_ours{target, QStringLiteral("vault.db")};

    // One whole run: what a complete target holds, and how long the work takes.
    const QString whole_dir = fresh_folder();
    qint64 whole_ms = 0;
    {
        TransferChild child(operation, whole_dir, target, no_unnamed_files);
        QVERIFY(child.wait_until_ready());
        // The clock starts at the ready line, the same point from which the delays of the kills
        // are counted.
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(child.finished_well(), child.errors().constData());
        whole_ms = clock.elapsed();
    }
    const QByteArray complete = read_file(whole_dir + u'/' + target);
    // Guards the reference itself: an empty or stunted file here would let equally broken results
    // pass as whole later on.
    QVERIFY(complete.size() > 100000);
    QCOMPARE(names_in(whole_dir), only_ours);
    // An export is the same bytes each time; a backup carries the time of its own unlock, so it
    // is whole when it opens intact with every row.
    const auto whole = [&](const QString& path) {
        if (operation == QLatin1String("export"))
            return read_file(path) == complete;
        // SQLite throws on a copy that is missing, cut short or no database, and such a copy
        // simply counts as not whole.
        try {
            SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);
            return copy.execAndGet("PRAGMA integrity_check").getString() == "ok" &&
                   copy.execAndGet("SELECT count(*) FROM vault_items").getInt() == ROWS;
        } catch (const std::exception&) {
            return false;
        }
    };
    QVERIFY(whole(whole_dir + u'/' + target));

    // What a kill left in dir: the target as it was or whole, and beside it nothing but partial
    // files of ours, whose number is returned. Those the next write into the folder removes.
    const auto check_after_kill = [&](const QString& dir, const QString& when) -> qsizetype {
        const QString held_path = dir + u'/' + target;
        const QByteArray held = read_file(held_path);
        // With an older target, its bytes must be exactly as planted; without one, the name must
        // not exist at all. Anything in between has to pass as whole.
        const bool as_before = older_target ? held == OLDER : !QFileInfo::exists(held_path);
        if (!as_before && !whole(held_path)) {
            qWarning("%s: the target holds %lld bytes", qPrintable(when), static_cast<long long>(held.size()));
            return -1;
        }
        QStringList others = names_in(dir);
        for (const QString& name : only_ours)
            others.removeAll(name);
        // Once the target and the vault are taken out, each remaining name must be one of the
        // partial files. An empty list passes, as 0 equals 0.
        if (std::count_if(others.cbegin(), others.cend(), is_partial) != others.size()) {
            qWarning("%s left %s", qPrintable(when), qPrintable(others.join(u' ')));
            return -1;
        }
        if (!others.isEmpty()) {
            // The same write is run again to its end in the folder the kill left. Afterwards there
            // may be just the vault and a whole target.
            TransferChild next(operation, dir, target, no_unnamed_files);
            if (!next.wait_until_ready() || !next.finished_well() || names_in(dir) != only_ours || !whole(held_path)) {
                qWarning("%s: the next write left %s", qPrintable(when), qPrintable(names_in(dir).join(u' ')));
                return -1;
            }
        }
        // The number of leftovers found before the second write cleared them, which the callers
        // compare with what the moment of the kill allows.
        return others.size();
    };

    // Kill moments spread over the whole work, each shifted at random within its slot.
    constexpr int KILLS = 12;
    qsizetype left_by_kills = 0;
    for (int i = 0; i < KILLS; ++i) {
        const QString dir = fresh_folder();
        {
            TransferChild child(operation, dir, target, no_unnamed_files);
            QVERIFY(child.wait_until_ready());
            // Twelve slots cover 110 percent of the measured time. If the whole run took 1200 ms,
            // a slot is 110 ms and kill 3 falls between 330 and 439 ms; the last slots reach past
            // the end, so a kill may also come just after the work. The lower bound of 1 keeps
            // bounded() from being given 0.
            const qint64 slot = std::max<qint64>(whole_ms * 11 / 10 / KILLS, 1);
            // The sum is in milliseconds and usleep() takes microseconds.
            QThread::usleep(static_cast<unsigned long>((slot * i + QRandomGenerator::global()->bounded(slot)) * 1000));
            child.kill();
        }
        const qsizetype left = check_after_kill(dir, QStringLiteral("kill %1").arg(i));
        QVERIFY(left >= 0);
        // With unnamed files, nothing of a new target is ever named before it is whole.
        if (!no_unnamed_files && !older_target)
            QCOMPARE(left, 0);
        left_by_kills += left;
    }

    // And at the two moments where a copy is whole but not yet in place: the content on disk,
    // before the file is named or renamed. Unnamed, it vanishes with the process.
    for (const QString& moment : {QStringLiteral("fsync"), QStringLiteral("rename")}) {
        // A new target made from an unnamed file is never renamed: linked, it is in place.
        if (moment == QLatin1String("rename") && !no_unnamed_files && !older_target)
            continue;
        const QString dir = fresh_folder();
        {
            TransferChild child(operation, dir, target, no_unnamed_files, moment);
            QVERIFY(child.wait_until_ready());
            // The child stands still inside the named call, so unlike the random kills this one
            // strikes at a known step, however fast the machine is.
            QVERIFY2(child.wait_until_stalled(), child.errors().constData());
            child.kill();
        }
        // Without unnamed files the copy has a partial name from the start, and a rename needs a
        // name to start from in any case, so one file is left. An unnamed file stopped at fsync
        // has no name and leaves none.
        const bool named_by_now = no_unnamed_files || moment == QLatin1String("rename");
        QCOMPARE(check_after_kill(dir, QStringLiteral("a kill at ") + moment), named_by_now ? 1 : 0);
    }
    // How many files the random kills left depends on timing, so the sum is reported and not
    // checked.
    qInfo("%s took %lld ms; %d kills at random moments left %lld partial files of ours, each removed by the next "
          "write",
          qPrintable(operation), static_cast<long long>(whole_ms), KILLS, static_cast<long long>(left_by_kills));
}

void TestTransferSafety::leftovers_of_ours_go_at_the_next_write_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("removed");
    QTest::newRow("ours, beside the target") << "out.csv.corvane-partial-Ab12Cd"
                                             << "file" << 0600 << true;
    // The tidying covers the whole folder and not just leftovers of the target now being written:
    // the export goes to out.csv, yet this file must go.
    QTest::newRow("ours, beside another target") << "old.db.corvane-partial-x9Y8z7"
                                                 << "file" << 0600 << true;
    // The name fits, but the permissions differ from those of the removed files, so it is kept.
    // The rows after it each change one other trait in the same way.
    QTest::newRow("readable by others") << "out.csv.corvane-partial-Ab12Cd"
                                        << "file" << 0644 << false;
    // The removed names have six characters after the mark; one fewer or one more is enough for a
    // file to be kept.
    QTest::newRow("five characters") << "out.csv.corvane-partial-Ab12C"
                                     << "file" << 0600 << false;
    QTest::newRow("seven characters") << "out.csv.corvane-partial-Ab12Cde"
                                      << "file" << 0600 << false;
    QTest::newRow("a symbolic link named like ours") << "out.csv.corvane-partial-Ab12Cd"
                                                     << "link" << 0600 << false;
    QTest::newRow("a folder named like ours") << "out.csv.corvane-partial-Ab12Cd"
                                              << "folder" << 0700 << false;
    QTest::newRow("another user's") << "out.csv.corvane-partial-Ab12Cd"
                                    << "foreign" << 0600 << false;
    QTest::newRow("a name of the person's") << "out.csv.backup"
                                            << "file" << 0600 << false;
}

void TestTransferSafety::leftovers_of_ours_go_at_the_next_write() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, removed);
    // The row is skipped, not failed, when the tests run as an ordinary user, since only a
    // privileged process may give a file away.
    if (kind == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("handing a file to another user needs root");
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    QTemporaryDir folder;
    const QString planted = folder.filePath(name);
    const QString pointed = folder.filePath(QStringLiteral("pointed-at"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(planted));
    } else if (kind == QLatin1String("link")) {
        QFile target(pointed);
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write("kept") == 4);
        target.close();
        QVERIFY(QFile::link(pointed, planted));
    } else {
        QFile file(planted);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Mail,a,pw") == 9);
    }
    // chmod() follows a symbolic link and would change the file it points to. For the other kinds
    // the mode is set outright, because the one a new file gets depends on the umask.
    if (kind != QLatin1String("link"))
        QCOMPARE(::chmod(QFile::encodeName(planted).constData(), mode_t(mode)), 0);
    if (kind == QLatin1String("foreign"))
        QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);

    // Both writes look after the folder they write into.
    vault.vault().export_csv(folder.filePath(QStringLiteral("out.csv")));
    // exists() follows links and says no for a dangling one, so the link itself is asked about as
    // well; otherwise a link that lost its target would count as removed.
    QCOMPARE(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink(), !removed);
    // Neither the link nor what it points to may be touched.
    if (kind == QLatin1String("link"))
        QCOMPARE(read_file(pointed), QByteArray("kept"));
    // A backup into the same folder has to come to the same result: what the export kept must
    // still be there.
    vault.vault().back_up(folder.filePath(QStringLiteral("copy.db")));
    QCOMPARE(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink(), !removed);
}

int main(int argc, char** argv) {
    // Looked at before anything of Qt Test starts, since the child is this same binary and must do
    // its one write and exit rather than run the tests again.
    const QByteArray operation = qgetenv(CHILD_OPERATION);
    if (!operation.isEmpty())
        return run_child(operation, qEnvironmentVariable(CHILD_VAULT), qEnvironmentVariable(CHILD_TARGET));
    // Needed by the tests that start children, which ask it for the path of this binary.
    QCoreApplication app(argc, argv);
    TestTransferSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_transfer_safety.moc"
