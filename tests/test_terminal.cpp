// What the command line leaves on a terminal: stored text that a terminal would take for
// commands is printed escaped, one huge name does not widen every line, and the hidden password
// prompt gives the terminal its echo back however the program ends or stops. Every case runs the
// real corvane-cli; the prompt cases run it as a shell's foreground job on a pseudo-terminal.

#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString MASTER = QStringLiteral("terminal master");

struct Run {
    int exit_code = -1;
    QByteArray out;
    QString err;
};

Run run_cli(const QString& dir, const QStringList& arguments, const QByteArray& input = MASTER.toUtf8() + '\n') {
    QProcess cli;
    cli.setWorkingDirectory(dir);
    cli.start(QStringLiteral(CORVANE_CLI_PATH),
              QStringList{QStringLiteral("--vault"), QStringLiteral("vault.db"), QStringLiteral("--pw-stdin")} +
                  arguments);
    cli.write(input);
    cli.closeWriteChannel();
    Run run;
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = cli.exitCode();
    run.out = cli.readAllStandardOutput();
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

QString quoted(const QString& field) {
    return u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A KeePassXC export of one credential.
QByteArray keepass_csv(const QString& title, const QString& username, const QString& notes) {
    const QString header = QStringLiteral(
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
        "\"Created\"\r\n");
    const QStringList fields{QString(), title,     username, QStringLiteral("pw"), QString(), notes, QString(),
                             QString(), QString(), QString()};
    QStringList cells;
    for (const QString& field : fields)
        cells << quoted(field);
    return (header + cells.join(u',') + QStringLiteral("\r\n")).toUtf8();
}

// The first character of text that a terminal acts on rather than shows: a C0 control other than
// those allowed, DEL, a C1 control, or a character that reorders the text around it. -1 if none.
qsizetype first_command(const QString& text, const QString& allowed) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool control = (c < 0x20 || (c >= 0x7F && c < 0xA0)) && !allowed.contains(QChar(c));
        const bool reorders =
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
        if (control || reorders)
            return i;
    }
    return -1;
}

// ---- The hidden prompt on a pseudo-terminal.

// corvane-cli started the way a job-control shell starts a job: a session on a new terminal
// whose leader (the "shell") puts the program into a process group of its own, makes that the
// terminal's foreground group and waits for it. Only then do Ctrl+C and Ctrl+Z typed at the
// terminal reach the program as they do for a person; a stop in a group without a shell to
// continue it would be dropped by the kernel.
class PromptJob {
public:
    PromptJob(const QString& dir, const QStringList& arguments) {
        int report_pipe[2];
        int go_pipe[2];
        if (::pipe2(report_pipe, O_CLOEXEC) != 0 || ::pipe2(go_pipe, O_CLOEXEC) != 0)
            return;
        const QByteArray folder = QFile::encodeName(dir);
        QList<QByteArray> argument_bytes{QByteArrayLiteral(CORVANE_CLI_PATH)};
        for (const QString& argument : arguments)
            argument_bytes << argument.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& argument : argument_bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        shell_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (shell_ == 0) {
            // Only async-signal-safe calls from here to exec: the test process has threads.
            ::close(report_pipe[0]);
            const pid_t job = ::fork();
            if (job == 0) {
                ::close(go_pipe[1]);
                ::setpgid(0, 0);
                char go = 0;
                if (::read(go_pipe[0], &go, 1) == 1 && ::chdir(folder.constData()) == 0)
                    ::execv(CORVANE_CLI_PATH, argv.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            ::signal(SIGTTOU, SIG_IGN); // the shell hands the terminal over from the background
            if (::tcsetpgrp(STDIN_FILENO, job) != 0 || ::write(go_pipe[1], "g", 1) != 1 ||
                ::write(report_pipe[1], &job, sizeof job) != sizeof job)
                ::_exit(126);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(::write(report_pipe[1], &status, sizeof status) == sizeof status ? 0 : 126);
        }
        ::close(report_pipe[1]);
        ::close(go_pipe[0]);
        ::close(go_pipe[1]);
        report_ = report_pipe[0];
        if (shell_ < 0)
            return;
        // Held open so the terminal's settings can still be read once the program has ended.
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (::read(report_, &job_, sizeof job_) != sizeof job_)
            job_ = -1;
    }

    ~PromptJob() {
        if (job_ > 0 && !ended_)
            ::kill(job_, SIGKILL);
        if (shell_ > 0)
            ::waitpid(shell_, nullptr, 0);
        for (const int fd : {master_, slave_, report_})
            if (fd >= 0)
                ::close(fd);
    }
    PromptJob(const PromptJob&) = delete;
    PromptJob& operator=(const PromptJob&) = delete;

    bool started() const { return slave_ >= 0 && job_ > 0; }
    pid_t job() const { return job_; }
    const QByteArray& shown() const { return shown_; }

    // Reads what the terminal shows until it holds marker (or the program is gone).
    bool read_until(const QByteArray& marker, int timeout_ms = 60000) {
        QDeadlineTimer deadline(timeout_ms);
        while (!shown_.contains(marker) && !deadline.hasExpired()) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            shown_.append(buffer, got);
        }
        return shown_.contains(marker);
    }

    // Takes what the terminal shows without waiting, so the program never blocks writing it.
    void drain() {
        pollfd fd{master_, POLLIN, 0};
        char buffer[512];
        while (::poll(&fd, 1, 0) > 0) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            shown_.append(buffer, got);
        }
    }

    // Keys typed at the terminal; the line discipline turns ^C, ^\ and ^Z into signals.
    bool type(const QByteArray& keys) const {
        return ::write(master_, keys.constData(), std::size_t(keys.size())) == keys.size();
    }

    bool echo() const {
        termios settings{};
        return ::tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // The job's state letter in /proc: 'T' while it is stopped.
    char state() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(job_));
        if (!stat.open(QIODevice::ReadOnly))
            return '?';
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
    }

    // The job's wait status once it has ended, as its shell saw it; -1 when it did not end.
    int wait_for_end(int timeout_ms = 60000) {
        QDeadlineTimer deadline(timeout_ms);
        while (!deadline.hasExpired()) {
            drain();
            pollfd fd{report_, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            int status = 0;
            if (::read(report_, &status, sizeof status) != sizeof status)
                return -1;
            ended_ = true;
            return status;
        }
        return -1;
    }

private:
    pid_t shell_ = -1;
    pid_t job_ = -1;
    int master_ = -1;
    int slave_ = -1;
    int report_ = -1;
    bool ended_ = false;
    QByteArray shown_;
};

} // namespace

class TestTerminal : public QObject {
    Q_OBJECT

private slots:
    void stored_commands_are_printed_escaped_data();
    void stored_commands_are_printed_escaped();
    void a_huge_name_does_not_widen_the_listing();
    void stored_names_are_listed_as_their_text_data();
    void stored_names_are_listed_as_their_text();
    void a_name_that_is_no_utf8_is_refused_data();
    void a_name_that_is_no_utf8_is_refused();
    void a_signal_at_the_prompt_leaves_the_echo_on_data();
    void a_signal_at_the_prompt_leaves_the_echo_on();
    void a_stop_at_the_prompt_gives_the_echo_back_until_continued();
};

void TestTerminal::stored_commands_are_printed_escaped_data() {
    QTest::addColumn<QString>("text");
    // What the escaped text shows instead, in ls and show.
    QTest::addColumn<QString>("shown");
    QTest::newRow("window title (OSC 0)")
        << QStringLiteral("\x1b]0;owned\x07Mail") << QStringLiteral("\\e]0;owned\\x07Mail");
    QTest::newRow("clear screen (CSI 2J)") << QStringLiteral("\x1b[2J\x1b[HBank") << QStringLiteral("\\e[2J\\e[HBank");
    QTest::newRow("write the clipboard (OSC 52)")
        << QStringLiteral("\x1b]52;c;b3duZWQ=\x1b\\Shop") << QStringLiteral("\\e]52;c;b3duZWQ=\\e\\Shop");
    QTest::newRow("C1 control sequence introducer")
        << QStringLiteral("\u009b2JForum") << QStringLiteral("\\x9b2JForum");
    QTest::newRow("carriage return over the line") << QStringLiteral("Real\rFake") << QStringLiteral("Real\\rFake");
    QTest::newRow("right-to-left override")
        << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoice\\u{202e}fdp.exe");
    QTest::newRow("DEL and backspace") << QStringLiteral("Net\x7f\bflix") << QStringLiteral("Net\\x7f\\x08flix");
}

void TestTerminal::stored_commands_are_printed_escaped() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    UnlockedVault vault(MASTER);
    // Brought in as the review found it: from another program's export.
    const QString csv =
        vault.write_file(QStringLiteral("hostile.csv"), keepass_csv(text, text, QStringLiteral("line one\n") + text));
    const Run imported = run_cli(vault.dir_path(QString()), {QStringLiteral("import"), csv});
    QVERIFY2(imported.exit_code == 0, qPrintable(imported.err));
    QCOMPARE(vault.vault().entries().size(), std::size_t(1));

    for (const QStringList& command :
         {QStringList{QStringLiteral("ls")}, QStringList{QStringLiteral("show"), QStringLiteral("1")},
          QStringList{QStringLiteral("search"), QStringLiteral("line one")}}) {
        const Run run = run_cli(vault.dir_path(QString()), command);
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        const QString out = QString::fromUtf8(run.out);
        const qsizetype at = first_command(out, QStringLiteral("\n"));
        QVERIFY2(at < 0, qPrintable(command.join(u' ') + QStringLiteral(": raw control at %1 in ").arg(at) +
                                    out.toUtf8().toPercentEncoding(" \n")));
        QVERIFY2(out.contains(shown), qPrintable(command.join(u' ') + QStringLiteral(": ") + out));
    }
    // Line breaks of the notes stay line breaks in show; nothing else of theirs is raw.
    const Run show = run_cli(vault.dir_path(QString()), {QStringLiteral("show"), QStringLiteral("1")});
    QVERIFY2(QString::fromUtf8(show.out).contains(QStringLiteral("line one\n") + shown), show.out.constData());

    // Programs reading JSON get the exact text; its encoder escapes the controls.
    const Run listing = run_cli(vault.dir_path(QString()), {QStringLiteral("ls"), QStringLiteral("--json")});
    QVERIFY2(listing.exit_code == 0, qPrintable(listing.err));
    QVERIFY(!listing.out.contains('\x1b'));
    const QJsonArray rows = QJsonDocument::fromJson(listing.out).array();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].toObject()[QStringLiteral("service")].toString(), text);
    QCOMPARE(rows[0].toObject()[QStringLiteral("username")].toString(), text);
    const Run record =
        run_cli(vault.dir_path(QString()), {QStringLiteral("show"), QStringLiteral("1"), QStringLiteral("--json")});
    const QJsonObject object = QJsonDocument::fromJson(record.out).object();
    QCOMPARE(object[QStringLiteral("service")].toString(), text);
    QCOMPARE(object[QStringLiteral("notes")].toString(), QStringLiteral("line one\n") + text);
}

void TestTerminal::a_huge_name_does_not_widen_the_listing() {
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw1"));
    const QString wide = QStringLiteral("A service name well beyond the forty characters padded");
    QVERIFY(wide.size() > 40);
    vault.add(wide, QStringLiteral("bob"), QStringLiteral("pw2"));
    vault.add(QStringLiteral("Huge"), QStringLiteral("carol"), QStringLiteral("pw3"));
    vault.add(QStringLiteral("Bank"), QStringLiteral("dave"), QStringLiteral("pw4"));
    // Written by other means than an import, which would refuse it: 100 MB in one title.
    constexpr int HUGE_BYTES = 100 * 1000 * 1000;
    {
        SQLite::Database file(vault.path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(file, "UPDATE vault_items SET title = ? WHERE username = 'carol'");
        update.bind(1, std::string(HUGE_BYTES, 'W'));
        QCOMPARE(update.exec(), 1);
    }

    const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("ls")});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // The service column is padded to the widest service up to 40 characters: the short names'
    // accounts line up right after it, and the wider one pushes only its own account.
    const auto account_column = [&](int line, const QString& account) { return lines[line].indexOf(account); };
    QCOMPARE(account_column(0, QStringLiteral("alice")), 1 + 2 + 40 + 2);
    QCOMPARE(account_column(3, QStringLiteral("dave")), 1 + 2 + 40 + 2);
    QCOMPARE(account_column(1, QStringLiteral("bob")), 1 + 2 + wide.size() + 2);
    // The huge one shows its first thousand characters and an ellipsis, then its account.
    QCOMPARE(lines[2], QStringLiteral("3  ") + QString(1000, u'W') + QStringLiteral("…  carol"));
    QVERIFY2(run.out.size() < 2000, qPrintable(QString::number(run.out.size())));
}

namespace {

// Stores a record's names as bytes, as another program may write them: the import and the
// screens would not let most of these through.
void store_names(const QString& path, const QByteArray& title, const std::optional<QByteArray>& username) {
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(file, "INSERT INTO vault_items (user_id, title, username, password_encrypted) "
                                   "SELECT id, ?, ?, 'not sealed' FROM users");
    insert.bind(1, title.constData(), int(title.size()));
    if (username)
        insert.bind(2, username->constData(), int(username->size()));
    else
        insert.bind(2);
    QCOMPARE(insert.exec(), 1);
}

} // namespace

void TestTerminal::stored_names_are_listed_as_their_text_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<std::optional<QByteArray>>("username");
    // The two lines ls prints: a record "Mail" of alice first, whose account shows where the
    // service column ends, then the one stored.
    QTest::addColumn<QByteArray>("listed");
    const QByteArray wide(1500, 'W');
    const QByteArray pad40 = QByteArray(36, ' ');
    QTest::newRow("combining accent counts as a character of its own") << QByteArray("e\xcc\x81"
                                                                                     "cole")
                                                                       << std::optional<QByteArray>("bob")
                                                                       << QByteArray("1  Mail    alice\n2  e\xcc\x81"
                                                                                     "cole  bob\n");
    QTest::newRow("wide CJK counts one a character")
        << QByteArray("\xe6\x9d\xb1\xe4\xba\xac") << std::optional<QByteArray>("\xe5\xa4\xaa\xe9\x83\x8e")
        << QByteArray("1  Mail  alice\n2  \xe6\x9d\xb1\xe4\xba\xac    \xe5\xa4\xaa\xe9\x83\x8e\n");
    QTest::newRow("a character beyond the first plane counts two") << QByteArray("\xf0\x9f\x94\x91"
                                                                                 "Key")
                                                                   << std::optional<QByteArray>("bob")
                                                                   << QByteArray("1  Mail   alice\n2  \xf0\x9f\x94\x91"
                                                                                 "Key  bob\n");
    QTest::newRow("controls and DEL escaped, counted as their escapes")
        << QByteArray("A\x1b[2J\x7f\x00"
                      "B",
                      8)
        << std::optional<QByteArray>("b\to\nb")
        << QByteArray("1  Mail" + QByteArray(11, ' ') + "  alice\n2  A\\e[2J\\x7f\\x00B  b\\to\\nb\n");
    QTest::newRow("C1 control and reordering mark escaped")
        << QByteArray("\xc2\x9b"
                      "2J\xe2\x80\xae"
                      "x")
        << std::optional<QByteArray>("\xe2\x80\xae")
        << QByteArray("1  Mail             alice\n2  \\x9b2J\\u{202e}x  \\u{202e}\n");
    QTest::newRow("leading byte order mark kept") << QByteArray("\xef\xbb\xbfName") << std::optional<QByteArray>("bob")
                                                  << QByteArray("1  Mail   alice\n2  \xef\xbb\xbfName  bob\n");
    QTest::newRow("over-long ASCII title hits both caps")
        << wide << std::optional<QByteArray>("bob")
        << QByteArray("1  Mail" + pad40 + "  alice\n2  " + wide.first(1000) + "\xe2\x80\xa6  bob\n");
    QTest::newRow("over-long title, ASCII for the part shown")
        << QByteArray(QByteArray(1000, 'W') + "\xc3\xa9") << std::optional<QByteArray>("bob")
        << QByteArray("1  Mail" + pad40 + "  alice\n2  " + QByteArray(1000, 'W') + "\xe2\x80\xa6  bob\n");
    QTest::newRow("over-long title, a character beyond ASCII in the part shown")
        << QByteArray(QByteArray(999, 'W') + "\xc3\xa9" + wide) << std::optional<QByteArray>("bob")
        << QByteArray("1  Mail" + pad40 + "  alice\n2  " + QByteArray(999, 'W') + "\xc3\xa9\xe2\x80\xa6  bob\n");
    QTest::newRow("over-long title cut before a surrogate pair")
        << QByteArray(QByteArray(999, 'W') + "\xf0\x9f\x94\x91" + wide) << std::optional<QByteArray>("bob")
        << QByteArray("1  Mail" + pad40 + "  alice\n2  " + QByteArray(999, 'W') + "\xe2\x80\xa6  bob\n");
    QTest::newRow("empty account shows none")
        << QByteArray("Bank") << std::optional<QByteArray>("") << QByteArray("1  Mail  alice\n2  Bank\n");
    QTest::newRow("NULL account shows none")
        << QByteArray("Bank") << std::optional<QByteArray>() << QByteArray("1  Mail  alice\n2  Bank\n");
    QTest::newRow("empty title") << QByteArray("") << std::optional<QByteArray>("bob")
                                 << QByteArray("1  Mail  alice\n2        bob\n");
}

void TestTerminal::stored_names_are_listed_as_their_text() {
    QFETCH(QByteArray, title);
    QFETCH(std::optional<QByteArray>, username);
    QFETCH(QByteArray, listed);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw1"));
    store_names(vault.path(), title, username);

    const Run ls = run_cli(vault.dir_path(QString()), {QStringLiteral("ls")});
    QVERIFY2(ls.exit_code == 0, qPrintable(ls.err));
    QCOMPARE(ls.out, listed);
    // The search prints what it finds the same way; the empty text finds every record.
    const Run search = run_cli(vault.dir_path(QString()), {QStringLiteral("search"), QString()});
    QVERIFY2(search.exit_code == 0, qPrintable(search.err));
    QCOMPARE(search.out, listed);
}

void TestTerminal::a_name_that_is_no_utf8_is_refused_data() {
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<QString>("column");
    QTest::newRow("stray continuation byte in the service") << QByteArray("Ma\x80il") << QByteArray("bob") << "title";
    QTest::newRow("truncated sequence in the account") << QByteArray("Bank") << QByteArray("bo\xe2\x82") << "username";
    QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << QByteArray("bob") << "title";
    QTest::newRow("encoded surrogate") << QByteArray("Bank") << QByteArray("\xed\xa0\x80") << "username";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray("bob") << "title";
}

void TestTerminal::a_name_that_is_no_utf8_is_refused() {
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, username);
    QFETCH(QString, column);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw1"));
    store_names(vault.path(), title, username);
    // Refused as every read of a stored name refuses it, rather than shown with a character
    // replaced; nothing is printed.
    for (const QStringList& command :
         {QStringList{QStringLiteral("ls")}, QStringList{QStringLiteral("search"), QStringLiteral("mail")}}) {
        const Run run = run_cli(vault.dir_path(QString()), command);
        QCOMPARE(run.exit_code, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(QStringLiteral("stored text in column %1 is not valid UTF-8").arg(column)),
                 qPrintable(run.err));
    }
}

void TestTerminal::a_signal_at_the_prompt_leaves_the_echo_on_data() {
    QTest::addColumn<int>("signal");
    // Typed at the terminal, or empty for a signal sent by another process.
    QTest::addColumn<QByteArray>("keys");
    QTest::newRow("Ctrl+C") << int(SIGINT) << QByteArray("\x03");
    QTest::newRow("Ctrl+\\") << int(SIGQUIT) << QByteArray("\x1c");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray();
    QTest::newRow("SIGHUP") << int(SIGHUP) << QByteArray();
}

void TestTerminal::a_signal_at_the_prompt_leaves_the_echo_on() {
    QFETCH(int, signal);
    QFETCH(QByteArray, keys);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw1"));
    PromptJob job(vault.dir_path(QString()),
                  {QStringLiteral("--vault"), QStringLiteral("vault.db"), QStringLiteral("ls")});
    QVERIFY(job.started());
    QVERIFY(job.echo());
    QVERIFY2(job.read_until("Master password: "), job.shown().constData());
    // The prompt is written once the echo is off.
    QVERIFY(!job.echo());
    // Half a password typed, then the signal.
    QVERIFY(job.type("terminal"));
    if (keys.isEmpty())
        QCOMPARE(::kill(job.job(), signal), 0);
    else
        QVERIFY(job.type(keys));
    const int status = job.wait_for_end();
    QVERIFY2(status != -1, "the program did not end");
    // It ended by the signal, as it would have without a prompt, and the echo is back.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("status %1").arg(status)));
    QCOMPARE(WTERMSIG(status), signal);
    QVERIFY(job.echo());
    QVERIFY(!job.shown().contains("terminal"));
}

void TestTerminal::a_stop_at_the_prompt_gives_the_echo_back_until_continued() {
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw1"));
    PromptJob job(vault.dir_path(QString()),
                  {QStringLiteral("--vault"), QStringLiteral("vault.db"), QStringLiteral("ls")});
    QVERIFY(job.started());
    QVERIFY2(job.read_until("Master password: "), job.shown().constData());
    QVERIFY(!job.echo());

    // Ctrl+Z: the program stops, and the person's shell gets a terminal that echoes.
    QVERIFY(job.type("\x1a"));
    QTRY_COMPARE_WITH_TIMEOUT(job.state(), 'T', 30000);
    QVERIFY(job.echo());

    // fg: it continues at its prompt, and the echo is off again before anything is typed.
    QCOMPARE(::kill(job.job(), SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!job.echo(), 30000);
    QVERIFY(job.type(MASTER.toUtf8() + '\n'));
    QVERIFY2(job.read_until("Mail  alice"), job.shown().constData());
    const int status = job.wait_for_end();
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("status %1").arg(status)));
    QVERIFY(job.echo());
    QVERIFY(!job.shown().contains(MASTER.toUtf8()));
}

QTEST_GUILESS_MAIN(TestTerminal)
#include "test_terminal.moc"
