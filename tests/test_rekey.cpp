#include "core/auth.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

const QString OLD_PASSWORD = QStringLiteral("old master ü");
const QString NEW_PASSWORD = QStringLiteral("new master 🔑");
const char* const CHILD_ENV = "CORVANE_REKEY_CHILD_VAULT";
const QByteArray CHILD_UNLOCKED = "rekey-child: unlocked\n";

// A row whose password was sealed under a key this vault never had.
void add_foreign_row(const UnlockedVault& vault) {
    const SecureBytes other_key = EncryptionService::derive_key(QStringLiteral("x"), QByteArray(16, 'y'));
    vault.db().add_vault_item(*vault.auth().current_user_id(), QStringLiteral("Foreign"), QStringLiteral("f"),
                              EncryptionService::encrypt(QStringLiteral("lost"), &other_key),
                              EncryptionService::encrypt(QStringLiteral("notes"), vault.auth().get_session_key()));
}

// The child: unlocks the vault, says so, and changes the master password, to be killed anywhere.
int run_child(const QString& path) {
    DatabaseService db(path);
    AuthService auth(db);
    if (!auth.login(OLD_PASSWORD))
        return 3;
    std::fputs(CHILD_UNLOCKED.constData(), stdout);
    std::fflush(stdout);
    auth.change_master_password(OLD_PASSWORD, NEW_PASSWORD);
    return 0;
}

// The engine has begun to change the file: its rollback journal (or write-ahead log) holds pages.
bool writing(const QString& path) {
    return QFileInfo(path + QStringLiteral("-journal")).size() > 0 ||
           QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}

// The password that opens the vault at path: exactly one of the two must, and under it every
// field must decrypt. Returns it, or an empty text after a failed check.
QString password_that_opens(const QString& path, int expected_items) {
    DatabaseService db(path);
    AuthService old_auth(db);
    AuthService new_auth(db);
    const bool old_opens = old_auth.login(OLD_PASSWORD);
    const bool new_opens = new_auth.login(NEW_PASSWORD);
    if (old_opens == new_opens) {
        qWarning("old opens: %d, new opens: %d", old_opens, new_opens);
        return {};
    }
    AuthService& auth = old_opens ? old_auth : new_auth;
    const std::vector<VaultItem> items = db.get_vault_items(*auth.current_user_id());
    if (int(items.size()) != expected_items)
        return {};
    for (const VaultItem& item : items) {
        if (!EncryptionService::decrypt(item.password_encrypted, auth.get_session_key()) ||
            !EncryptionService::decrypt(item.notes_encrypted, auth.get_session_key())) {
            qWarning("item %lld does not decrypt", static_cast<long long>(item.id));
            return {};
        }
    }
    return old_opens ? OLD_PASSWORD : NEW_PASSWORD;
}

} // namespace

class TestRekey : public QObject {
    Q_OBJECT

private slots:
    void opens_with_the_new_password_only_and_every_field_decrypts();
    void refusals_change_nothing_data();
    void refusals_change_nothing();
    void a_kill_at_any_moment_leaves_one_whole_vault();
};

void TestRekey::opens_with_the_new_password_only_and_every_field_decrypts() {
    UnlockedVault vault(OLD_PASSWORD);
    const std::vector<PlainCredential> credentials{
        {QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("n1")},
        {QStringLiteral("Empty"), QString(), QString(), QString()},
        {QStringLiteral("Ünïcode 🔐"), QStringLiteral("b"), QStringLiteral("ä\tß"), QStringLiteral("line\nline")},
    };
    for (const PlainCredential& credential : credentials)
        vault.add(credential);
    add_foreign_row(vault);
    const qint64 user_id = *vault.auth().current_user_id();
    const std::vector<VaultItem> before = vault.db().get_vault_items(user_id);
    const UserRecord owner_before = *vault.db().get_user();

    const RekeyResult result = vault.auth().change_master_password(OLD_PASSWORD, NEW_PASSWORD);
    QCOMPARE(result.resealed, 7);
    QCOMPARE(result.unreadable, 1);

    // The session goes on under the new key.
    QVERIFY(vault.auth().is_authenticated());
    std::vector<PlainCredential> expected = credentials;
    expected.push_back(
        {QStringLiteral("Foreign"), QStringLiteral("f"), QStringLiteral("<undecryptable>"), QStringLiteral("notes")});
    QCOMPARE(describe(vault.credentials()), describe(expected));

    const std::vector<VaultItem> after = vault.db().get_vault_items(user_id);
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
    const SecureBytes derived = EncryptionService::derive_key(NEW_PASSWORD, *Base64::decode(owner.salt));
    QCOMPARE(derived.size(), std::size_t{32});
    QCOMPARE(std::memcmp(derived.data(), vault.auth().get_session_key()->data(), 32), 0);

    DatabaseService reopened(vault.path());
    AuthService fresh(reopened);
    QVERIFY(!fresh.login(OLD_PASSWORD));
    QVERIFY(fresh.login(NEW_PASSWORD));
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
    vault.add({QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("n1")});
    if (locked)
        vault.auth().logout();
    const QByteArray before = read_file(vault.path());
    try {
        vault.auth().change_master_password(current, NEW_PASSWORD);
        QFAIL("changed");
    } catch (const AuthError& thrown) {
        QCOMPARE(QString::fromUtf8(thrown.what()), error);
    }
    QCOMPARE(read_file(vault.path()), before);
}

void TestRekey::a_kill_at_any_moment_leaves_one_whole_vault() {
    // Enough rows that the writing takes a good part of the change, so kills land inside it too.
    constexpr int ITEMS = 3000;
    UnlockedVault pristine(OLD_PASSWORD);
    std::vector<NewVaultItem> rows;
    for (int i = 0; i < ITEMS; ++i) {
        const SecureBytes* key = pristine.auth().get_session_key();
        rows.push_back({QStringLiteral("site %1").arg(i), QStringLiteral("user"),
                        EncryptionService::encrypt(QStringLiteral("password %1").arg(i), key),
                        EncryptionService::encrypt(QStringLiteral("notes %1").arg(i), key)});
    }
    pristine.db().add_vault_items(*pristine.auth().current_user_id(), rows);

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
