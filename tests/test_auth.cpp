#include "core/auth.h"
#include "core/database.h"
#include "core/encryption.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <SQLiteCpp/SQLiteCpp.h>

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
        return !connection.execAndGet("SELECT last_login FROM users").isNull();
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

QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
