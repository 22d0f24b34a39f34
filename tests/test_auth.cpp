#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"
#include "support/refusing_table.h"
#include "support/write_barrier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace {

// A vault file of its own in a fresh directory, with the services the unlock screen uses.
struct Vault {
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

QByteArray bytes_of(const SecureBytes* key) {
    if (!key)
        return {};
    return QByteArray(reinterpret_cast<const char*>(key->data()), static_cast<qsizetype>(key->size()));
}

// PBKDF2-HMAC-SHA256 straight from OpenSSL over the password's UTF-8 bytes.
QByteArray pbkdf2(const QString& password, const QByteArray& salt) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()), 100000,
                      EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

} // namespace

class TestAuth : public QObject {
    Q_OBJECT

private slots:
    void login_without_a_vault_is_not_counted();
    void first_start_then_unlock_and_logout();
    void lock_out_after_five_failures();
    void login_errors_leave_fields_as_the_steps_left_them();
    void login_outcome_by_password_and_salt_data();
    void login_outcome_by_password_and_salt();
    void create_vault_ends_as_initialize_then_login_data();
    void create_vault_ends_as_initialize_then_login();
    void create_vault_failure_leaves_no_session_data();
    void create_vault_failure_leaves_no_session();
};

void TestAuth::login_without_a_vault_is_not_counted() {
    Vault vault;
    QVERIFY(!vault.auth.login("anything"));
    QVERIFY(!vault.auth.login("anything"));
    QCOMPARE(vault.auth.failed_attempts(), 0);
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
}

void TestAuth::first_start_then_unlock_and_logout() {
    Vault vault;
    // The same words in composed and in decomposed form: different UTF-8 bytes, so different passwords.
    const QString composed = QString::fromUtf8("Z\u00fcrich \u00c5ngstr\u00f6m");
    const QString decomposed = QString::fromUtf8("Zu\u0308rich A\u030angstro\u0308m");
    QCOMPARE(composed.normalized(QString::NormalizationForm_D), decomposed);

    QVERIFY(vault.auth.initialize_master_password(composed));
    const std::optional<UserRecord> user = vault.db.get_user();
    QVERIFY(user.has_value());
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(user->id));
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.failed_attempts(), 0);

    QVERIFY(!vault.auth.login(decomposed));
    QCOMPARE(vault.auth.failed_attempts(), 1);
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(user->id));
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QVERIFY(!vault.has_last_login());

    QVERIFY(vault.auth.login(composed));
    QVERIFY(vault.auth.is_authenticated());
    QCOMPARE(vault.auth.failed_attempts(), 0);
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(user->id));
    const QByteArray expected_key = pbkdf2(composed, QByteArray::fromBase64(user->salt.toLatin1()));
    QCOMPARE(bytes_of(vault.auth.get_session_key()), expected_key);
    QVERIFY(vault.has_last_login());

    // A wrong password while unlocked is counted and leaves the vault open.
    QVERIFY(!vault.auth.login("wrong"));
    QCOMPARE(vault.auth.failed_attempts(), 1);
    QCOMPARE(bytes_of(vault.auth.get_session_key()), expected_key);

    vault.auth.logout();
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
    QCOMPARE(vault.auth.failed_attempts(), 1);
}

void TestAuth::lock_out_after_five_failures() {
    Vault vault;
    QVERIFY(vault.auth.initialize_master_password("right"));
    vault.auth.logout();

    for (int attempt = 1; attempt <= 4; ++attempt) {
        QVERIFY(!vault.auth.login("wrong"));
        QCOMPARE(vault.auth.failed_attempts(), attempt);
    }
    QVERIFY(vault.auth.login("right"));
    QCOMPARE(vault.auth.failed_attempts(), 0);
    vault.auth.logout();

    for (int attempt = 1; attempt <= 5; ++attempt) {
        QVERIFY(!vault.auth.login("wrong"));
        QCOMPARE(vault.auth.failed_attempts(), attempt);
    }

    // With the file no longer a database, any read of it fails; the locked-out login must not try.
    QFile file(vault.path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("this is not an SQLite database, not even its header").repeated(200));
    file.close();
    QVERIFY_THROWS_EXCEPTION(std::exception, vault.db.get_user());

    bool unlocked = true;
    QVERIFY_THROWS_NO_EXCEPTION(unlocked = vault.auth.login("right"));
    QVERIFY(!unlocked);
    QCOMPARE(vault.auth.failed_attempts(), 5);
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
}

void TestAuth::login_errors_leave_fields_as_the_steps_left_them() {
    Vault vault;
    QVERIFY(vault.auth.initialize_master_password("right"));
    vault.auth.logout();
    QVERIFY(!vault.auth.login("wrong"));
    const QString salt = vault.db.get_user()->salt;

    // A salt that lost its last "=": the password verifies, then the salt does not decode.
    vault.set_salt(salt.chopped(1));
    QVERIFY_THROWS_EXCEPTION(AuthError, vault.auth.login("right"));
    QCOMPARE(vault.auth.failed_attempts(), 1);
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
    QVERIFY(!vault.has_last_login());

    // Line breaks and blanks inside the salt are skipped. Another connection holds the write lock,
    // so recording the login fails after the key and the user id are set and before the reset.
    vault.set_salt(salt.left(10) + QStringLiteral("\r\n ") + salt.mid(10) + QStringLiteral("\n"));
    const QByteArray expected_key = pbkdf2("right", QByteArray::fromBase64(salt.toLatin1()));
    {
        SQLite::Database writer = vault.open();
        writer.exec("BEGIN IMMEDIATE");
        QVERIFY_THROWS_EXCEPTION(std::exception, vault.auth.login("right"));
        writer.exec("ROLLBACK");
    }
    QCOMPARE(bytes_of(vault.auth.get_session_key()), expected_key);
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(vault.db.get_user()->id));
    QCOMPARE(vault.auth.failed_attempts(), 1);
    QVERIFY(!vault.has_last_login());

    vault.auth.logout();
    QVERIFY(vault.auth.login("right"));
    QCOMPARE(bytes_of(vault.auth.get_session_key()), expected_key);
    QCOMPARE(vault.auth.failed_attempts(), 0);
    QVERIFY(vault.has_last_login());
}

namespace {

enum class SaltForm { Stored, Undecodable, Padded };
enum class Outcome { Unlocks, Refused, Throws };

} // namespace

// The key is derived alongside the verification, so each outcome is checked for what may and may
// not have been kept of it, and whether the salt's fault comes before or after the password's.
void TestAuth::login_outcome_by_password_and_salt_data() {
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

void TestAuth::login_outcome_by_password_and_salt() {
    QFETCH(QString, master);
    QFETCH(QString, attempt);
    QFETCH(SaltForm, salt_form);
    QFETCH(Outcome, outcome);

    Vault vault;
    QVERIFY(vault.auth.initialize_master_password(master));
    vault.auth.logout();
    const UserRecord user = *vault.db.get_user();
    // Two failures before, so that a reset, an increment and an untouched counter all differ.
    QVERIFY(!vault.auth.login(master + "x"));
    QVERIFY(!vault.auth.login(master + "y"));
    QCOMPARE(vault.auth.failed_attempts(), 2);

    if (salt_form == SaltForm::Undecodable)
        vault.set_salt(user.salt.chopped(1));
    else if (salt_form == SaltForm::Padded)
        vault.set_salt(user.salt.left(7) + QStringLiteral(" \t") + user.salt.mid(7) + QStringLiteral("!tail=="));

    switch (outcome) {
    case Outcome::Refused: {
        bool unlocked = true;
        QVERIFY_THROWS_NO_EXCEPTION(unlocked = vault.auth.login(attempt));
        QVERIFY(!unlocked);
        QCOMPARE(vault.auth.failed_attempts(), 3);
        break;
    }
    case Outcome::Throws:
        QVERIFY_THROWS_EXCEPTION(AuthError, vault.auth.login(attempt));
        QCOMPARE(vault.auth.failed_attempts(), 2);
        break;
    case Outcome::Unlocks: {
        QVERIFY(vault.auth.login(attempt));
        QCOMPARE(vault.auth.failed_attempts(), 0);
        QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(user.id));
        QVERIFY(vault.has_last_login());
        // The 16 decoded bytes, never the stored text, and the same key as derive_key gives.
        const QByteArray salt = QByteArray::fromBase64(user.salt.toLatin1());
        QCOMPARE(salt.size(), 16);
        const QByteArray expected_key = pbkdf2(attempt, salt);
        QCOMPARE(bytes_of(vault.auth.get_session_key()), expected_key);
        const SecureBytes derived = EncryptionService::derive_key(attempt, salt);
        QCOMPARE(bytes_of(&derived), expected_key);
        return;
    }
    }
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
    QVERIFY(!vault.has_last_login());
}

namespace {

enum class Creation { TwoCalls, CreateVault };
enum class Fault { ReadOnlyFile, ReadOnlyDirectory, RefusedSettings, OtherOwner };

} // namespace

// The one call writes while it verifies; what it leaves must be what the two calls leave.
void TestAuth::create_vault_ends_as_initialize_then_login_data() {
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

void TestAuth::create_vault_ends_as_initialize_then_login() {
    QFETCH(Creation, creation);
    QFETCH(QString, password);
    QFETCH(int, earlier_failures);
    Vault vault;
    if (earlier_failures > 0) {
        // Failures against an owner that has since gone from the file.
        QVERIFY(vault.auth.initialize_master_password("earlier"));
        for (int i = 0; i < earlier_failures; ++i)
            QVERIFY(!vault.auth.login("wrong"));
        vault.auth.logout();
        vault.open().exec("DELETE FROM settings; DELETE FROM users");
    }
    const bool unlocks = earlier_failures < vault.auth.max_attempts();

    const bool unlocked = creation == Creation::TwoCalls
                              ? vault.auth.initialize_master_password(password) && vault.auth.login(password)
                              : vault.auth.create_vault(password);
    QCOMPARE(unlocked, unlocks);
    QCOMPARE(vault.auth.is_authenticated(), unlocks);
    QCOMPARE(vault.auth.failed_attempts(), unlocks ? 0 : earlier_failures);

    const std::optional<UserRecord> user = vault.db.get_user();
    QVERIFY(user);
    QCOMPARE(vault.rows("users"), 1);
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(user->id));
    QVERIFY(user->master_password_hash.startsWith("$argon2id$v=19$m=65536,t=3,p=4$"));
    QVERIFY(EncryptionService::verify_master_password(user->master_password_hash, password));
    QVERIFY(!EncryptionService::verify_master_password(user->master_password_hash, password + "x"));
    const QByteArray salt = QByteArray::fromBase64(user->salt.toLatin1());
    QCOMPARE(salt.size(), 16);
    QCOMPARE(bytes_of(vault.auth.get_session_key()), unlocks ? pbkdf2(password, salt) : QByteArray());
    QCOMPARE(vault.has_last_login(), unlocks);

    SQLite::Database connection = vault.open();
    SQLite::Statement settings(connection, "SELECT user_id, auto_lock_minutes, clipboard_clear_seconds, theme, "
                                           "(SELECT COUNT(*) FROM settings) FROM settings");
    QVERIFY(settings.executeStep());
    QCOMPARE(settings.getColumn(0).getInt64(), user->id);
    QCOMPARE(settings.getColumn(1).getInt(), 10);
    QCOMPARE(settings.getColumn(2).getInt(), 30);
    QCOMPARE(settings.getColumn(3).getString(), std::string("dark"));
    QCOMPARE(settings.getColumn(4).getInt(), 1);
}

void TestAuth::create_vault_failure_leaves_no_session_data() {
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

void TestAuth::create_vault_failure_leaves_no_session() {
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    Vault vault;
    if (fault == Fault::OtherOwner)
        vault.open().exec("INSERT INTO users (master_password_hash, salt) VALUES ('$argon2id$other', 'AAAA')");
    QString error;
    {
        std::optional<WriteBarrier> barrier;
        std::optional<RefusingTable> refusing;
        if (fault == Fault::ReadOnlyFile || fault == Fault::ReadOnlyDirectory) {
            barrier.emplace(fault == Fault::ReadOnlyFile ? vault.path : vault.dir.path(),
                            fault == Fault::ReadOnlyDirectory);
            if (!barrier->active())
                QSKIP("this file system cannot make the vault refuse writes for this user");
        } else if (fault == Fault::RefusedSettings) {
            refusing.emplace(vault.path, QStringLiteral("settings"), QStringLiteral("settings_refused"));
        }
        try {
            vault.auth.create_vault("right");
        } catch (const VaultCreationError& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    QCOMPARE(error, message);
    QVERIFY(!vault.auth.is_authenticated());
    QCOMPARE(vault.auth.get_session_key(), nullptr);
    QCOMPARE(vault.auth.current_user_id(), std::nullopt);
    QCOMPARE(vault.auth.failed_attempts(), 0);
    if (fault == Fault::OtherOwner) {
        // The other owner stays the vault's; nothing was recorded as a login.
        QCOMPARE(vault.db.get_user()->master_password_hash, QStringLiteral("$argon2id$other"));
        QVERIFY(!vault.has_last_login());
        return;
    }
    QCOMPARE(vault.rows("users"), 0);
    QCOMPARE(vault.rows("settings"), 0);

    // The fault gone, the same service creates and unlocks the vault.
    QVERIFY(vault.auth.create_vault("right"));
    QVERIFY(vault.auth.is_authenticated());
    QCOMPARE(vault.auth.current_user_id(), std::optional<qint64>(vault.db.get_user()->id));
}

QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
