#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/refusing_table.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString OLD_PASSWORD = QStringLiteral("old master ü");
const QString NEW_PASSWORD = QStringLiteral("new master 🔑");
const char* const CHILD_ENV = "CORVANE_REKEY_CHILD_VAULT";
const QByteArray CHILD_UNLOCKED = "rekey-child: unlocked\n";

// A row whose password was sealed under a key this vault never had; its notes are the vault's.
void add_foreign_row(const UnlockedVault& vault) {
    const qint64 id = vault.vault().add(
        plain(QStringLiteral("Foreign"), QStringLiteral("f"), QStringLiteral("lost"), QStringLiteral("notes")));
    const SecureBytes other_key = EncryptionService::derive_key(QStringLiteral("x"), QByteArray(16, 'y'));
    SQLite::Database file(vault.path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement reseal(file, "UPDATE vault_items SET password_encrypted = ? WHERE id = ?");
    reseal.bind(1, EncryptionService::encrypt(QStringLiteral("lost"), &other_key).toStdString());
    reseal.bind(2, static_cast<std::int64_t>(id));
    reseal.exec();
}

// The child: unlocks the vault, says so, and changes the master password, to be killed anywhere.
int run_child(const QString& path) {
    DatabaseService db(path);
    AuthService auth(db);
    const std::unique_ptr<Vault> vault = auth.unlock(OLD_PASSWORD);
    if (!vault)
        return 3;
    std::fputs(CHILD_UNLOCKED.constData(), stdout);
    std::fflush(stdout);
    vault->change_master_password(OLD_PASSWORD, NEW_PASSWORD);
    return 0;
}

// The engine has begun to change the file: its rollback journal (or write-ahead log) holds pages.
bool writing(const QString& path) {
    return QFileInfo(path + QStringLiteral("-journal")).size() > 0 ||
           QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}

// The password that opens the vault at path: exactly one of the candidates must, and under it
// every field must decrypt. Returns it, or an empty text after a failed check.
QString password_that_opens(const QString& path, int expected_items,
                            const QStringList& candidates = {OLD_PASSWORD, NEW_PASSWORD}) {
    DatabaseService db(path);
    QString opens;
    for (const QString& candidate : candidates) {
        AuthService auth(db);
        const std::unique_ptr<Vault> vault = auth.unlock(candidate);
        if (!vault)
            continue;
        if (!opens.isEmpty()) {
            qWarning("more than one password opens the vault");
            return {};
        }
        const std::vector<VaultItem> items = vault->records();
        if (int(items.size()) != expected_items)
            return {};
        for (const VaultItem& item : items) {
            if (!vault->password_of(item) || !vault->notes_of(item) || !item.notes_encrypted) {
                qWarning("item %lld does not decrypt", static_cast<long long>(item.id));
                return {};
            }
        }
        opens = candidate;
    }
    if (opens.isEmpty())
        qWarning("no password opens the vault");
    return opens;
}

} // namespace

class TestRekey : public QObject {
    Q_OBJECT

private slots:
    void opens_with_the_new_password_only_and_every_field_decrypts();
    void refusals_change_nothing_data();
    void refusals_change_nothing();
    void the_key_work_runs_beside_a_vault_in_use();
    void a_failed_apply_changes_nothing_data();
    void a_failed_apply_changes_nothing();
    void a_kill_at_any_moment_leaves_one_whole_vault();
};

void TestRekey::opens_with_the_new_password_only_and_every_field_decrypts() {
    UnlockedVault vault(OLD_PASSWORD);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("n1"));
    vault.add(QStringLiteral("Empty"), QString(), QString(), QString());
    vault.add(QStringLiteral("Ünïcode 🔐"), QStringLiteral("b"), QStringLiteral("ä\tß"), QStringLiteral("line\nline"));
    add_foreign_row(vault);
    const std::vector<VaultItem> before = vault.vault().records();
    const UserRecord owner_before = *vault.db().get_user();

    const RekeyResult result = vault.vault().change_master_password(OLD_PASSWORD, NEW_PASSWORD);
    QCOMPARE(result.resealed, 7);
    QCOMPARE(result.unreadable, 1);

    // The session goes on under the new key.
    QVERIFY(vault.vault().is_unlocked());
    QCOMPARE(describe(vault.credentials()),
             (QStringList{"Mail|a|p1|n1", "Empty|||", QStringLiteral("Ünïcode 🔐|b|ä\tß|line\nline"),
                          "Foreign|f|<undecryptable>|notes"}));

    const std::vector<VaultItem> after = vault.vault().records();
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].updated_at, before[i].updated_at);
        QVERIFY(after[i].notes_encrypted != before[i].notes_encrypted);
    }
    // The field that did not decrypt is left byte for byte.
    QCOMPARE(after.back().password_encrypted, before.back().password_encrypted);

    // Same parameters and text forms as a new vault's, with a new salt.
    const UserRecord owner = *vault.db().get_user();
    QVERIFY(owner.master_password_hash.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=3,p=4$")));
    QCOMPARE(owner.master_password_hash.size(), 97);
    QCOMPARE(owner.salt.size(), 24);
    QVERIFY(owner.salt != owner_before.salt);
    // The vault's key is the one the new password and salt give: what it seals now opens under it.
    const SecureBytes derived = EncryptionService::derive_key(NEW_PASSWORD, *Base64::decode(owner.salt));
    QCOMPARE(derived.size(), std::size_t{32});
    const qint64 added = vault.vault().add(plain(QStringLiteral("After"), QString(), QStringLiteral("p9")));
    QCOMPARE(EncryptionService::decrypt(vault.vault().record(added)->password_encrypted, &derived),
             QStringLiteral("p9"));

    DatabaseService reopened(vault.path());
    AuthService fresh(reopened);
    QVERIFY(!fresh.unlock(OLD_PASSWORD));
    QVERIFY(fresh.unlock(NEW_PASSWORD));
}

void TestRekey::refusals_change_nothing_data() {
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong current password") << false << "not the old one"
                                            << "The current master password is not correct.";
    QTest::newRow("locked vault") << true << OLD_PASSWORD << "The vault is locked.";
}

void TestRekey::refusals_change_nothing() {
    QFETCH(bool, locked);
    QFETCH(QString, current);
    QFETCH(QString, error);
    UnlockedVault vault(OLD_PASSWORD);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("n1"));
    if (locked)
        vault.vault().lock();
    const QByteArray before = read_file(vault.path());
    QString thrown;
    try {
        vault.vault().change_master_password(current, NEW_PASSWORD);
        QFAIL("changed");
    } catch (const WrongPasswordError& refused) {
        QVERIFY(!locked);
        thrown = QString::fromUtf8(refused.what());
    } catch (const VaultLockedError& refused) {
        QVERIFY(locked);
        thrown = QString::fromUtf8(refused.what());
    }
    QCOMPARE(thrown, error);
    QCOMPARE(read_file(vault.path()), before);
    QCOMPARE(vault.vault().is_unlocked(), !locked);
}

// The window does the key work on a thread of its own while it goes on using the vault: what is
// added meanwhile is re-sealed with the rest, and a wrong password comes back as the same refusal.
void TestRekey::the_key_work_runs_beside_a_vault_in_use() {
    UnlockedVault vault(OLD_PASSWORD);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("n1"));
    Vault& open = vault.vault();

    std::future<RekeyPlan> refused =
        std::async(std::launch::async, [&open] { return open.prepare_rekey(QStringLiteral("wrong"), NEW_PASSWORD); });
    std::future<RekeyPlan> plan =
        std::async(std::launch::async, [&open] { return open.prepare_rekey(OLD_PASSWORD, NEW_PASSWORD); });
    int added = 0;
    do {
        const QString n = QString::number(added++);
        const qint64 id = open.add(plain("Meanwhile " + n, "u" + n, "pw " + n, "notes " + n));
        const std::optional<SecretString> read = open.password_of(open.record(id).value());
        QVERIFY(read && read->text() == "pw " + n);
        QCOMPARE(open.list().rows.size(), std::size_t(added + 1));
    } while (plan.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    QVERIFY_THROWS_EXCEPTION(WrongPasswordError, refused.get());
    // Nothing is written before the plan is applied.
    QVERIFY(password_that_opens(vault.path(), added + 1) == OLD_PASSWORD);

    const RekeyResult result = open.apply_rekey(plan.get());
    QCOMPARE(result.resealed, 2 * (added + 1));
    QCOMPARE(result.unreadable, 0);
    QCOMPARE(vault.credentials().size(), std::size_t(added + 1));
    QCOMPARE(describe(vault.credentials()).back(), QStringLiteral("Meanwhile %1|u%1|pw %1|notes %1").arg(added - 1));
    QCOMPARE(password_that_opens(vault.path(), added + 1), NEW_PASSWORD);
}

namespace {
enum class ApplyFault { OwnerRowRefused, CredentialRefused, ChangedElsewhere, LockedMeanwhile };
} // namespace

// Between the key work and its application the file or the session can change, and the write
// can fail half way: the file then stays entirely as it was.
void TestRekey::a_failed_apply_changes_nothing_data() {
    QTest::addColumn<ApplyFault>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("the owner row refused, after every credential")
        << ApplyFault::OwnerRowRefused << "CHECK constraint failed: owner_refused";
    QTest::newRow("the third credential refused")
        << ApplyFault::CredentialRefused << "CHECK constraint failed: third_refused";
    QTest::newRow("the password changed by another program")
        << ApplyFault::ChangedElsewhere
        << "the master password was changed by another program meanwhile; nothing was changed";
    QTest::newRow("the vault locked meanwhile") << ApplyFault::LockedMeanwhile << "The vault is locked.";
}

void TestRekey::a_failed_apply_changes_nothing() {
    QFETCH(ApplyFault, fault);
    QFETCH(QString, error);
    const QString third = QStringLiteral("another program's password");
    UnlockedVault vault(OLD_PASSWORD);
    for (int i = 0; i < 5; ++i)
        vault.add(QStringLiteral("Site %1").arg(i), QStringLiteral("u"), QStringLiteral("p%1").arg(i),
                  QStringLiteral("n%1").arg(i));
    const QStringList readable = describe(vault.credentials());
    RekeyPlan plan = vault.vault().prepare_rekey(OLD_PASSWORD, NEW_PASSWORD);

    // The conditions name the columns the change writes; the engine judges an update by those alone
    // (and folds a test for NULL on a NOT NULL column away).
    std::optional<RefusingTable> refusing;
    if (fault == ApplyFault::OwnerRowRefused) {
        refusing.emplace(vault.path(), QStringLiteral("users"), QStringLiteral("owner_refused"),
                         QStringLiteral("typeof(master_password_hash) = 'text'"));
    } else if (fault == ApplyFault::CredentialRefused) {
        refusing.emplace(vault.path(), QStringLiteral("vault_items"), QStringLiteral("third_refused"),
                         QStringLiteral("id = 3 AND typeof(password_encrypted) = 'text'"));
    } else if (fault == ApplyFault::ChangedElsewhere) {
        DatabaseService other_db(vault.path());
        AuthService other(other_db);
        other.unlock(OLD_PASSWORD)->change_master_password(OLD_PASSWORD, third);
    } else {
        vault.vault().lock();
    }
    const QByteArray before = read_file(vault.path());
    QString thrown;
    try {
        vault.vault().apply_rekey(std::move(plan));
        QFAIL("applied");
    } catch (const std::exception& refused) {
        thrown = QString::fromUtf8(refused.what());
        QCOMPARE(dynamic_cast<const VaultLockedError*>(&refused) != nullptr, fault == ApplyFault::LockedMeanwhile);
    }
    QCOMPARE(thrown, error);
    QCOMPARE(read_file(vault.path()), before);
    refusing.reset();

    if (fault == ApplyFault::ChangedElsewhere) {
        QCOMPARE(password_that_opens(vault.path(), 5, {OLD_PASSWORD, NEW_PASSWORD, third}), third);
        return;
    }
    QCOMPARE(password_that_opens(vault.path(), 5), OLD_PASSWORD);
    // The session keeps the key the file is still sealed with.
    if (fault != ApplyFault::LockedMeanwhile)
        QCOMPARE(describe(vault.credentials()), readable);
}

void TestRekey::a_kill_at_any_moment_leaves_one_whole_vault() {
    // Enough rows that the writing takes a good part of the change, so kills land inside it too.
    constexpr int ITEMS = 3000;
    UnlockedVault pristine(OLD_PASSWORD);
    std::vector<PlainCredential> rows;
    for (int i = 0; i < ITEMS; ++i)
        rows.push_back(plain(QStringLiteral("site %1").arg(i), QStringLiteral("user"),
                             QStringLiteral("password %1").arg(i), QStringLiteral("notes %1").arg(i)));
    pristine.vault().add(rows);

    QTemporaryDir work;
    int run = 0;
    // Starts a child on a fresh copy, waits for its unlock (or, with after_first_write, for the
    // engine's journal to show that the transaction is writing) and kills it delay_ms later (never,
    // when negative). Returns the copy's path and the time from unlock to the end of the child.
    const auto run_child_on_copy = [&](qint64 delay_ms, qint64* elapsed_ms, bool after_first_write = false) {
        const QString dir = work.filePath(QString::number(run++));
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/vault.db");
        if (!QFile::copy(pristine.path(), path))
            qFatal("copy failed");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CHILD_ENV), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QByteArray out;
        while (!out.contains(CHILD_UNLOCKED) && child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        QElapsedTimer clock;
        clock.start();
        if (after_first_write) {
            while (!writing(path) && child.state() == QProcess::Running && clock.elapsed() < 30000)
                QThread::usleep(100);
        }
        if (delay_ms >= 0) {
            QThread::usleep(static_cast<unsigned long>(delay_ms * 1000));
            child.kill();
        }
        child.waitForFinished(60000);
        *elapsed_ms = clock.elapsed();
        if (!out.contains(CHILD_UNLOCKED))
            qFatal("the child never unlocked: %s", child.readAllStandardError().constData());
        return path;
    };

    qint64 whole = 0;
    const QString finished = run_child_on_copy(-1, &whole);
    QCOMPARE(password_that_opens(finished, ITEMS), NEW_PASSWORD);

    // Kill moments spread over the whole change, each shifted at random within its slot.
    constexpr int KILLS = 16;
    int old_count = 0;
    int new_count = 0;
    for (int i = 0; i < KILLS; ++i) {
        const qint64 slot = whole * 11 / 10 / KILLS;
        const qint64 delay = slot * i + QRandomGenerator::global()->bounded(qMax<qint64>(slot, 1));
        qint64 elapsed = 0;
        const QString path = run_child_on_copy(delay, &elapsed);
        const QString opened = password_that_opens(path, ITEMS);
        QVERIFY2(!opened.isEmpty(), qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
        (opened == OLD_PASSWORD ? old_count : new_count)++;
    }
    qInfo("change took %lld ms; after kills spread over it %d vaults opened with the old password, %d with the new",
          static_cast<long long>(whole), old_count, new_count);
    QVERIFY(old_count > 0);

    // Kills inside the writing itself, at random moments up to about its length.
    int interrupted = 0;
    for (int i = 0; i < 8; ++i) {
        qint64 elapsed = 0;
        const QString path = run_child_on_copy(QRandomGenerator::global()->bounded(40), &elapsed, true);
        if (writing(path))
            ++interrupted;
        const QString opened = password_that_opens(path, ITEMS);
        QVERIFY(!opened.isEmpty());
    }
    qInfo("%d of 8 kills during the writing left an unfinished transaction behind", interrupted);
    QVERIFY(interrupted > 0);
}

int main(int argc, char** argv) {
    const QString child_vault = qEnvironmentVariable(CHILD_ENV);
    if (!child_vault.isEmpty())
        return run_child(child_vault);
    QCoreApplication app(argc, argv);
    TestRekey test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_rekey.moc"
