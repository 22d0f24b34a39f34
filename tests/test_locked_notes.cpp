// Where the search's lower-cased notes live: pages of their own, left out of core dumps, and
// locked in memory (never swapped out) as far as the memory-lock limit allows; beyond it they are
// still left out of dumps and the search works as before. The programs raise the soft limit to
// the hard one first. Read from the kernel's own account of this process (/proc/self/smaps);
// the case of a limit too low runs in a child process that has given up locking.

#include "core/crypto/process_guard.h"
#include "core/search/notes_index.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char* const CHILD_ENV = "CORVANE_LOCKED_NOTES_CHILD";

struct Mapping {
    quintptr low = 0;
    quintptr high = 0;
    QStringList flags;
    qint64 locked_kib = -1;
};

// The mapping of this process that holds address, from /proc/self/smaps.
Mapping mapping_of(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto where = reinterpret_cast<quintptr>(address);
    Mapping current;
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype blank = line.indexOf(' ');
        // A mapping's first line starts "low-high perms"; its detail lines start "Name:".
        if (dash > 0 && blank > dash && !line.left(blank).endsWith(':')) {
            if (inside)
                return current;
            current = Mapping{line.left(dash).toULongLong(nullptr, 16),
                              line.mid(dash + 1, blank - dash - 1).toULongLong(nullptr, 16),
                              {},
                              -1};
            inside = current.low <= where && where < current.high;
        } else if (inside && line.startsWith("Locked:")) {
            current.locked_kib = line.mid(7).trimmed().split(' ').front().toLongLong();
        } else if (inside && line.startsWith("VmFlags:")) {
            current.flags = QString::fromLatin1(line.mid(8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return inside ? current : Mapping{};
}

// Whether this process may lock bytes more: it has CAP_IPC_LOCK, or the limit leaves room.
bool may_lock(std::size_t bytes) {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's runtime turns mlock into a call that does nothing and succeeds.
    return false;
#endif
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_IPC_LOCK)))
        return true;
    rlimit limit{};
    return getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes);
}

// A vault of records with notes, opened for the search: the lowered notes of every row.
struct OpenedNotes {
    UnlockedVault vault;
    VaultRows rows;

    explicit OpenedNotes(int records) {
        std::vector<PlainCredential> credentials;
        for (int i = 0; i < records; ++i)
            credentials.push_back(plain(QStringLiteral("Site %1").arg(i), QStringLiteral("u"), QStringLiteral("pw"),
                                        QStringLiteral("Recovery Code ÄÖÜ %1").arg(i)));
        vault.vault().add(credentials);
        rows = vault.vault().list();
        vault.vault().align_notes(rows.rows);
    }
    const QByteArray* lowered(std::size_t i) { return vault.vault().lowered_notes(i, rows.rows[i]); }
};

// The child: without CAP_IPC_LOCK and with a memory-lock limit of nothing, as an ordinary user
// on a system that allows no locking. Prints what it found; the exit code says whether it held.
int run_child() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) == 0) {
        data[0].effective &= ~(1u << CAP_IPC_LOCK);
        data[0].permitted &= ~(1u << CAP_IPC_LOCK);
        if (syscall(SYS_capset, &header, data) != 0)
            return 10;
    }
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_MEMLOCK, &none) != 0 || may_lock(1))
        return 11;
    ProcessGuard::harden();
    OpenedNotes notes(50);
    const QByteArray* first = notes.lowered(7);
    if (!first || *first != QStringLiteral("recovery code äöü 7").toUtf8())
        return 12;
    const Mapping mapping = mapping_of(first->constData());
    std::printf("flags=%s locked_kib=%lld held=%zu locked=%zu\n", qPrintable(mapping.flags.join(u',')),
                static_cast<long long>(mapping.locked_kib), notes.vault.vault().notes_index().bytes_held(),
                notes.vault.vault().notes_index().bytes_locked());
#ifdef __SANITIZE_ADDRESS__
    // Its mlock succeeds without locking anything: only the pages themselves tell.
    const bool counted_unlocked = true;
#else
    const bool counted_unlocked = notes.vault.vault().notes_index().bytes_locked() == 0;
#endif
    const bool held = mapping.flags.contains(QStringLiteral("dd")) && !mapping.flags.contains(QStringLiteral("lo")) &&
                      mapping.locked_kib == 0 && counted_unlocked;
    return held ? 0 : 13;
}

} // namespace

class TestLockedNotes : public QObject {
    Q_OBJECT

private slots:
    void the_notes_are_in_locked_pages_left_out_of_dumps();
    void beyond_the_limit_they_are_left_out_of_dumps_still();
    void the_soft_limit_is_raised_to_the_hard_one();
};

void TestLockedNotes::the_notes_are_in_locked_pages_left_out_of_dumps() {
    ProcessGuard::harden();
    OpenedNotes notes(200);
    // Every note opened first: an entry may move while the index grows.
    for (std::size_t i = 0; i < 200; ++i)
        QVERIFY(notes.lowered(i));
    const QByteArray* first = notes.lowered(0);
    const QByteArray* last = notes.lowered(199);
    QVERIFY(first && last);
    QCOMPARE(*first, QStringLiteral("recovery code äöü 0").toUtf8());
    const NotesIndex& index = notes.vault.vault().notes_index();
    QVERIFY(index.bytes_held() > 0);
    for (const QByteArray* text : {first, last}) {
        const Mapping mapping = mapping_of(text->constData());
        QVERIFY2(mapping.high > mapping.low, "no mapping holds the notes");
        // A mapping of its own, not the heap's: the whole of it is the arena's.
        QVERIFY2(mapping.flags.contains(QStringLiteral("dd")), qPrintable(mapping.flags.join(u' ')));
        if (!may_lock(mapping.high - mapping.low)) {
            qInfo("this process may not lock memory; the locked half is shown by the child's case only");
            continue;
        }
        QVERIFY2(mapping.flags.contains(QStringLiteral("lo")), qPrintable(mapping.flags.join(u' ')));
        QCOMPARE(mapping.locked_kib, qint64(mapping.high - mapping.low) / 1024);
    }
    if (may_lock(index.bytes_held()))
        QCOMPARE(index.bytes_locked(), index.bytes_held());

    // The lock overwrites them where they were, or has given those pages back.
    const char* where = first->constData();
    const qsizetype size = first->size();
    notes.vault.vault().lock();
    QCOMPARE(index.bytes_held(), std::size_t(0));
    if (mapping_of(where).high > 0)
        QCOMPARE(QByteArray(where, size), QByteArray(size, '\0'));
}

void TestLockedNotes::beyond_the_limit_they_are_left_out_of_dumps_still() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_ENV), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1: %2 %3")
                            .arg(child.exitCode())
                            .arg(QString::fromUtf8(out), QString::fromUtf8(child.readAllStandardError()))));
    QVERIFY2(out.contains("flags=") && out.contains("dd"), out.constData());
}

void TestLockedNotes::the_soft_limit_is_raised_to_the_hard_one() {
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    if (limit.rlim_max < 128 * 1024)
        QSKIP("the hard limit leaves nothing to raise");
    // As a login session may start a program: the soft limit below the hard one.
    const rlimit lowered{64 * 1024, limit.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_MEMLOCK, &lowered), 0);
    ProcessGuard::harden();
    rlimit raised{};
    QCOMPARE(getrlimit(RLIMIT_MEMLOCK, &raised), 0);
    QCOMPARE(raised.rlim_cur, limit.rlim_max);
    QCOMPARE(raised.rlim_max, limit.rlim_max);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(CHILD_ENV))
        return run_child();
    QCoreApplication app(argc, argv);
    TestLockedNotes test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_locked_notes.moc"
