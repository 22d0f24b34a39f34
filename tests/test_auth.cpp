#include "core/auth_service.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/refusing_table.h"
#include "support/unlocked_vault.h"
#include "support/write_barrier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// A vault file of its own in a fresh directory, with the services the unlock screen uses. Its
// owner has the full Argon2id cost where the hash is the subject (the first start and the
// creation); elsewhere a cheap one, which the unlock reads from the stored hash alike.
struct VaultFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("vault.db"));
    DatabaseService db{path};
    AuthService auth{db};

    SQLite::Database open() const { return SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE); }

    void set_salt(const QString& salt) const {
        SQLite::Database connection = open();
        SQLite::Statement update(connection, "UPDATE users SET salt = ?");
        update.bind(1, salt.toStdString());
        update.exec();
    }

    bool has_last_login() const {
        SQLite::Database connection = open();
        return connection.execAndGet("SELECT COUNT(*) FROM users WHERE last_login IS NOT NULL").getInt() > 0;
    }

    int rows(const char* table) const {
        SQLite::Database connection = open();
        return connection.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt();
    }
};

// PBKDF2-HMAC-SHA256 straight from OpenSSL over the password's UTF-8 bytes.
QByteArray pbkdf2(const QString& password, const QByteArray& salt) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()), 100000,
                      EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

// Whether the vault works under exactly this key, which it never hands out: what it seals opens
// under the key, and what the key sealed opens in the vault. Leaves the two test records behind.
bool works_under(Vault& vault, const QByteArray& key) {
    const SecureBytes oracle(reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()));
    const qint64 sealed_by_vault = vault.add(plain(QStringLiteral("by the vault"), QString(),
                                                   QStringLiteral("vault's secret"), QStringLiteral("vault's notes")));
    const std::optional<VaultItem> stored = vault.record(sealed_by_vault);
    if (!stored || EncryptionService::decrypt(stored->password_encrypted, &oracle) != QStringLiteral("vault's secret"))
        return false;
    // Written as another program would, with the key alone.
    DatabaseService db(vault.path(), DatabaseService::EXISTING);
    const qint64 sealed_by_key =
        db.add_vault_item(vault.user_id(), {QStringLiteral("by the key"), QString(),
                                            EncryptionService::encrypt(QStringLiteral("key's secret"), &oracle),
                                            EncryptionService::encrypt(QString(), &oracle)});
    const std::optional<VaultItem> foreign = vault.record(sealed_by_key);
    if (!foreign)
        return false;
    const std::optional<SecretString> opened = vault.password_of(*foreign);
    return opened && opened->text() == QStringLiteral("key's secret");
}

} // namespace

class TestAuth : public QObject {
    Q_OBJECT

private slots:
    void unlock_without_an_owner_is_not_counted();
    void first_start_then_unlock_and_lock();
    void lock_out_after_five_failures();
    void unlock_errors_hand_out_no_vault();
    void unlock_outcome_by_password_and_salt_data();
    void unlock_outcome_by_password_and_salt();
    void create_vault_ends_as_initialize_then_unlock_data();
    void create_vault_ends_as_initialize_then_unlock();
    void create_vault_failure_leaves_no_vault_data();
    void create_vault_failure_leaves_no_vault();
};

void TestAuth::unlock_without_an_owner_is_not_counted() {
    VaultFile file;
    QVERIFY(!file.auth.has_owner());
    QVERIFY(!file.auth.unlock("anything"));
    QVERIFY(!file.auth.unlock("anything"));
    QCOMPARE(file.auth.failed_attempts(), 0);
    QVERIFY(!file.auth.locked_out());
    QVERIFY(!file.has_last_login());
}

void TestAuth::first_start_then_unlock_and_lock() {
    VaultFile file;
    // The same words in composed and in decomposed form: different UTF-8 bytes, so different passwords.
    const QString composed = QString::fromUtf8("Z\u00fcrich \u00c5ngstr\u00f6m");
    const QString decomposed = QString::fromUtf8("Zu\u0308rich A\u030angstro\u0308m");
    QCOMPARE(composed.normalized(QString::NormalizationForm_D), decomposed);

    file.auth.initialize_master_password(composed);
    QVERIFY(file.auth.has_owner());
    const std::optional<UserRecord> user = file.db.get_user();
    QVERIFY(user.has_value());
    QCOMPARE(file.auth.failed_attempts(), 0);
    QVERIFY(!file.has_last_login());

    QVERIFY(!file.auth.unlock(decomposed));
    QCOMPARE(file.auth.failed_attempts(), 1);
    QVERIFY(!file.has_last_login());

    const std::unique_ptr<Vault> vault = file.auth.unlock(composed);
    QVERIFY(vault);
    QVERIFY(vault->is_unlocked());
    QCOMPARE(file.auth.failed_attempts(), 0);
    QCOMPARE(vault->user_id(), user->id);
    QCOMPARE(vault->path(), file.path);
    const QByteArray expected_key = pbkdf2(composed, QByteArray::fromBase64(user->salt.toLatin1()));
    QVERIFY(works_under(*vault, expected_key));
    QVERIFY(file.has_last_login());

    // A wrong password while unlocked is counted and leaves the open vault as it was.
    QVERIFY(!file.auth.unlock("wrong"));
    QCOMPARE(file.auth.failed_attempts(), 1);
    QVERIFY(vault->is_unlocked());
    QVERIFY(works_under(*vault, expected_key));

    vault->lock();
    QVERIFY(!vault->is_unlocked());
    QVERIFY_THROWS_EXCEPTION(VaultLockedError, vault->records());
    QCOMPARE(file.auth.failed_attempts(), 1);
}

void TestAuth::lock_out_after_five_failures() {
    VaultFile file;
    CheapOwner::create(file.db, "right");
    QCOMPARE(file.auth.max_attempts(), 5);

    for (int attempt = 1; attempt <= 4; ++attempt) {
        QVERIFY(!file.auth.unlock("wrong"));
        QCOMPARE(file.auth.failed_attempts(), attempt);
        QVERIFY(!file.auth.locked_out());
    }
    QVERIFY(file.auth.unlock("right"));
    QCOMPARE(file.auth.failed_attempts(), 0);

    for (int attempt = 1; attempt <= 5; ++attempt) {
        QVERIFY(!file.auth.unlock("wrong"));
        QCOMPARE(file.auth.failed_attempts(), attempt);
    }
    QVERIFY(file.auth.locked_out());

    // With the file no longer a database, any read of it fails; the locked-out unlock must not try.
    QFile damaged(file.path);
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray("this is not an SQLite database, not even its header").repeated(200));
    damaged.close();
    QVERIFY_THROWS_EXCEPTION(std::exception, file.db.get_user());

    std::unique_ptr<Vault> vault;
    QVERIFY_THROWS_NO_EXCEPTION(vault = file.auth.unlock("right"));
    QVERIFY(!vault);
    QCOMPARE(file.auth.failed_attempts(), 5);
    QVERIFY(file.auth.locked_out());
}

void TestAuth::unlock_errors_hand_out_no_vault() {
    VaultFile file;
    CheapOwner::create(file.db, "right");
    QVERIFY(!file.auth.unlock("wrong"));
    const QString salt = file.db.get_user()->salt;

    // A salt that lost its last "=": the password verifies, then the salt does not decode.
    file.set_salt(salt.chopped(1));
    QVERIFY_THROWS_EXCEPTION(AuthError, file.auth.unlock("right"));
    QCOMPARE(file.auth.failed_attempts(), 1);
    QVERIFY(!file.has_last_login());

    // Line breaks and blanks inside the salt are skipped. Another connection holds the write lock,
    // so recording the unlock fails after the key is derived: the vault made with it goes, and
    // the failure is not counted as a wrong password, nor does it reset the count.
    file.set_salt(salt.left(10) + QStringLiteral("\r\n ") + salt.mid(10) + QStringLiteral("\n"));
    const QByteArray expected_key = pbkdf2("right", QByteArray::fromBase64(salt.toLatin1()));
    {
        SQLite::Database writer = file.open();
        writer.exec("BEGIN IMMEDIATE");
        QVERIFY_THROWS_EXCEPTION(std::exception, file.auth.unlock("right"));
        writer.exec("ROLLBACK");
    }
    QCOMPARE(file.auth.failed_attempts(), 1);
    QVERIFY(!file.has_last_login());

    const std::unique_ptr<Vault> vault = file.auth.unlock("right");
    QVERIFY(vault);
    QVERIFY(works_under(*vault, expected_key));
    QCOMPARE(file.auth.failed_attempts(), 0);
    QVERIFY(file.has_last_login());
}

namespace {

enum class SaltForm { Stored, Undecodable, Padded };
enum class Outcome { Unlocks, Refused, Throws };

} // namespace

// The key is derived alongside the verification, so each outcome is checked for what may and may
// not have been kept of it, and whether the salt's fault comes before or after the password's.
void TestAuth::unlock_outcome_by_password_and_salt_data() {
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<SaltForm>("salt_form");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("wrong password") << "right"
                                    << "wrong" << SaltForm::Stored << Outcome::Refused;
    QTest::newRow("wrong password, salt that does not decode") << "right"
                                                               << "wrong" << SaltForm::Undecodable << Outcome::Refused;
    QTest::newRow("right password, salt that does not decode") << "right"
                                                               << "right" << SaltForm::Undecodable << Outcome::Throws;
    QTest::newRow("right password") << "right"
                                    << "right" << SaltForm::Stored << Outcome::Unlocks;
    QTest::newRow("right password, salt with blanks and text after its padding")
        << "right"
        << "right" << SaltForm::Padded << Outcome::Unlocks;
    QTest::newRow("empty password") << ""
                                    << "" << SaltForm::Stored << Outcome::Unlocks;
}

void TestAuth::unlock_outcome_by_password_and_salt() {
    QFETCH(QString, master);
    QFETCH(QString, attempt);
    QFETCH(SaltForm, salt_form);
    QFETCH(Outcome, outcome);

    VaultFile file;
    CheapOwner::create(file.db, master);
    const UserRecord user = *file.db.get_user();
    // Two failures before, so that a reset, an increment and an untouched counter all differ.
    QVERIFY(!file.auth.unlock(master + "x"));
    QVERIFY(!file.auth.unlock(master + "y"));
    QCOMPARE(file.auth.failed_attempts(), 2);

    if (salt_form == SaltForm::Undecodable)
        file.set_salt(user.salt.chopped(1));
    else if (salt_form == SaltForm::Padded)
        file.set_salt(user.salt.left(7) + QStringLiteral(" \t") + user.salt.mid(7) + QStringLiteral("!tail=="));

    switch (outcome) {
    case Outcome::Refused: {
        std::unique_ptr<Vault> vault;
        QVERIFY_THROWS_NO_EXCEPTION(vault = file.auth.unlock(attempt));
        QVERIFY(!vault);
        QCOMPARE(file.auth.failed_attempts(), 3);
        break;
    }
    case Outcome::Throws:
        QVERIFY_THROWS_EXCEPTION(AuthError, file.auth.unlock(attempt));
        QCOMPARE(file.auth.failed_attempts(), 2);
        break;
    case Outcome::Unlocks: {
        const std::unique_ptr<Vault> vault = file.auth.unlock(attempt);
        QVERIFY(vault);
        QCOMPARE(file.auth.failed_attempts(), 0);
        QCOMPARE(vault->user_id(), user.id);
        QVERIFY(file.has_last_login());
        // The 16 decoded bytes, never the stored text, and the same key as derive_key gives.
        const QByteArray salt = QByteArray::fromBase64(user.salt.toLatin1());
        QCOMPARE(salt.size(), 16);
        const QByteArray expected_key = pbkdf2(attempt, salt);
        QVERIFY(works_under(*vault, expected_key));
        const SecureBytes derived = EncryptionService::derive_key(attempt, salt);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(derived.data()), qsizetype(derived.size())), expected_key);
        return;
    }
    }
    QVERIFY(!file.has_last_login());
}

namespace {

enum class Creation { TwoCalls, CreateVault };
enum class Fault { ReadOnlyFile, ReadOnlyDirectory, RefusedSettings, OtherOwner };

} // namespace

// The one call writes while it verifies; what it leaves must be what the two calls leave.
void TestAuth::create_vault_ends_as_initialize_then_unlock_data() {
    QTest::addColumn<Creation>("creation");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("earlier_failures");
    for (const auto& [creation, name] :
         {std::pair{Creation::TwoCalls, "two calls"}, std::pair{Creation::CreateVault, "create_vault"}}) {
        QTest::addRow("%s: new vault", name) << creation << QStringLiteral("right") << 0;
        QTest::addRow("%s: non-ASCII password", name)
            << creation << QString::fromUtf8("Z\u00fcrich \u00c5ngstr\u00f6m") << 0;
        QTest::addRow("%s: empty password", name) << creation << QString() << 0;
        QTest::addRow("%s: after two failed attempts", name) << creation << QStringLiteral("right") << 2;
        QTest::addRow("%s: locked out", name) << creation << QStringLiteral("right") << 5;
    }
}

void TestAuth::create_vault_ends_as_initialize_then_unlock() {
    QFETCH(Creation, creation);
    QFETCH(QString, password);
    QFETCH(int, earlier_failures);
    VaultFile file;
    if (earlier_failures > 0) {
        // Failures against an owner that has since gone from the file.
        CheapOwner::create(file.db, "earlier");
        for (int i = 0; i < earlier_failures; ++i)
            QVERIFY(!file.auth.unlock("wrong"));
        file.open().exec("DELETE FROM settings; DELETE FROM users");
    }
    const bool unlocks = earlier_failures < file.auth.max_attempts();

    std::unique_ptr<Vault> vault;
    if (creation == Creation::TwoCalls) {
        file.auth.initialize_master_password(password);
        vault = file.auth.unlock(password);
    } else {
        vault = file.auth.create_vault(password);
    }
    QCOMPARE(bool(vault), unlocks);
    QCOMPARE(file.auth.failed_attempts(), unlocks ? 0 : earlier_failures);

    const std::optional<UserRecord> user = file.db.get_user();
    QVERIFY(user);
    QCOMPARE(file.rows("users"), 1);
    QVERIFY(file.auth.has_owner());
    QVERIFY(user->master_password_hash.startsWith("$argon2id$v=19$m=65536,t=3,p=4$"));
    QVERIFY(EncryptionService::verify_master_password(user->master_password_hash, password));
    QVERIFY(!EncryptionService::verify_master_password(user->master_password_hash, password + "x"));
    const QByteArray salt = QByteArray::fromBase64(user->salt.toLatin1());
    QCOMPARE(salt.size(), 16);
    if (vault) {
        QCOMPARE(vault->user_id(), user->id);
        QVERIFY(works_under(*vault, pbkdf2(password, salt)));
    }
    QCOMPARE(file.has_last_login(), unlocks);

    SQLite::Database connection = file.open();
    SQLite::Statement settings(connection, "SELECT user_id, auto_lock_minutes, clipboard_clear_seconds, theme, "
                                           "(SELECT COUNT(*) FROM settings) FROM settings");
    QVERIFY(settings.executeStep());
    QCOMPARE(settings.getColumn(0).getInt64(), user->id);
    QCOMPARE(settings.getColumn(1).getInt(), 10);
    QCOMPARE(settings.getColumn(2).getInt(), 30);
    QCOMPARE(settings.getColumn(3).getString(), std::string("dark"));
    QCOMPARE(settings.getColumn(4).getInt(), 1);
}

void TestAuth::create_vault_failure_leaves_no_vault_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");
    const bool root = ::geteuid() == 0;
    QTest::newRow("read-only vault file")
        << Fault::ReadOnlyFile << QStringLiteral("attempt to write a readonly database");
    // Root is refused the journal with EPERM, others with EACCES, which the engine names apart.
    QTest::newRow("read-only directory") << Fault::ReadOnlyDirectory
                                         << (root ? QStringLiteral("unable to open database file")
                                                  : QStringLiteral("attempt to write a readonly database"));
    // The owner row is written, then its settings row refused: neither may stay.
    QTest::newRow("settings row refused")
        << Fault::RefusedSettings << QStringLiteral("CHECK constraint failed: settings_refused");
    QTest::newRow("another owner written first")
        << Fault::OtherOwner
        << QStringLiteral("The owner record read back from the vault file is not the one just written.");
}

void TestAuth::create_vault_failure_leaves_no_vault() {
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    VaultFile file;
    if (fault == Fault::OtherOwner)
        file.open().exec("INSERT INTO users (master_password_hash, salt) VALUES ('$argon2id$other', 'AAAA')");
    QString error;
    std::unique_ptr<Vault> vault;
    {
        std::optional<WriteBarrier> barrier;
        std::optional<RefusingTable> refusing;
        if (fault == Fault::ReadOnlyFile || fault == Fault::ReadOnlyDirectory) {
            barrier.emplace(fault == Fault::ReadOnlyFile ? file.path : file.dir.path(),
                            fault == Fault::ReadOnlyDirectory);
            if (!barrier->active())
                QSKIP("this file system cannot make the vault refuse writes for this user");
        } else if (fault == Fault::RefusedSettings) {
            refusing.emplace(file.path, QStringLiteral("settings"), QStringLiteral("settings_refused"));
        }
        try {
            vault = file.auth.create_vault("right");
        } catch (const VaultCreationError& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    QCOMPARE(error, message);
    QVERIFY(!vault);
    QCOMPARE(file.auth.failed_attempts(), 0);
    if (fault == Fault::OtherOwner) {
        // The other owner stays the vault's; nothing was recorded as an unlock.
        QCOMPARE(file.db.get_user()->master_password_hash, QStringLiteral("$argon2id$other"));
        QVERIFY(!file.has_last_login());
        return;
    }
    QCOMPARE(file.rows("users"), 0);
    QCOMPARE(file.rows("settings"), 0);
    QVERIFY(!file.auth.has_owner());

    // The fault gone, the same service creates and unlocks the vault.
    vault = file.auth.create_vault("right");
    QVERIFY(vault);
    QVERIFY(vault->is_unlocked());
    QCOMPARE(vault->user_id(), file.db.get_user()->id);
}

QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
