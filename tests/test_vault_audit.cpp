/*
 * Seals known passwords into a database in a temporary directory, reads them back as the sealed
 * listing, and checks what VaultAudit::run makes of them under the same key. One test is driven by
 * a table covering counts, order and reuse sets; the other feeds in passwords that are empty or
 * cannot be opened. Both share a fixture that builds a fresh database and user before each table
 * row and drops them after it, so record order and set numbers start over each time.
 */
#include "core/crypto/encryption_service.h"
#include "core/crypto/secure_bytes.h"
#include "core/quality/strength_cache.h"
#include "core/quality/vault_audit.h"
#include "core/storage/database_service.h"

#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// One flagged record as the test table writes it: its title, weak, reused set, records in it.
struct Expected {
    QString title;
    bool weak;
    // Numbered from 1 in the order the sets' first records come; 0 means the password is not
    // reused, and count is then 0 too.
    int set;
    int count;
};

} // namespace

// Lets addColumn and QFETCH carry the list. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Expected>)

class TestVaultAudit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findings_data();
    void findings();
    void unreadable_null_and_empty_are_neither();

private:
    SealedPasswords items() const { return db_->list_sealed_passwords(user_); }
    // The username is built from the title, and findings() rebuilds it the same way to check it;
    // change both together.
    void add(const QString& title, const QString& password) {
        db_->add_vault_item(user_,
                            {title, title.toLower() + "@example.com", EncryptionService::encrypt(password, &key_),
                             EncryptionService::encrypt(QString(), &key_)});
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DatabaseService> db_;
    // Derived once with the test object and shared by every table row; add() seals with it and the
    // audit opens with it.
    SecureBytes key_ = EncryptionService::derive_key(QStringLiteral("audit test"), QByteArray(16, 'k'));
    qint64 user_ = 0;
};

void TestVaultAudit::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    db_ = std::make_unique<DatabaseService>(dir_->filePath(QStringLiteral("vault.db")));
    // This hash and salt play no part in the audit: the records are sealed under key_, not under
    // anything derived from the user's row.
    user_ = db_->create_user(QStringLiteral("$argon2id$unused"), QStringLiteral("c2FsdA=="));
}

void TestVaultAudit::cleanup() {
    // The database closes before its directory is deleted, as an open file can block the removal
    // on some platforms.
    db_.reset();
    dir_.reset();
}

void TestVaultAudit::findings_data() {
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("weak");
    QTest::addColumn<int>("reused");
    QTest::addColumn<QList<Expected>>("expected");

    // Each record is "Title=password"; strong, unique passwords are never listed.
    QTest::newRow("nothing flagged") << QStringList{"A=Xk9#mP2$vL7q", "B=T7!qz@Lp0s#W"} << 0 << 0 << QList<Expected>{};
    QTest::newRow("weak only, in query order") << QStringList{"A=short", "B=Xk9#mP2$vL7q", "C=abcdefghijkl"} << 2 << 0
                                               << QList<Expected>{{"A", true, 0, 0}, {"C", true, 0, 0}};
    // B, D and F share a password and B comes first, so they are set 1 of 3; C and E are set 2 of
    // 2. A is stored first but listed last, being only weak. The reused figure counts the 2 sets,
    // not their 5 records.
    QTest::newRow("sets together, numbered by first record, before weak-only")
        << QStringList{"A=weak1",        "B=Xk9#mP2$vL7q", "C=T7!qz@Lp0s#W",
                       "D=Xk9#mP2$vL7q", "E=T7!qz@Lp0s#W", "F=Xk9#mP2$vL7q"}
        << 1 << 2 << QList<Expected>{{"B", false, 1, 3}, {"D", false, 1, 3}, {"F", false, 1, 3},
                                     {"C", false, 2, 2}, {"E", false, 2, 2}, {"A", true, 0, 0}};
    QTest::newRow("weak and reused is listed once, in its set")
        << QStringList{"A=password", "B=pass1", "C=password"} << 3 << 1
        << QList<Expected>{{"A", true, 1, 2}, {"C", true, 1, 2}, {"B", true, 0, 0}};
    QTest::newRow("case differs: not reused")
        << QStringList{"A=Xk9#mP2$vL7q", "B=xK9#Mp2$Vl7Q"} << 0 << 0 << QList<Expected>{};
}

void TestVaultAudit::findings() {
    QFETCH(QStringList, records);
    QFETCH(int, weak);
    QFETCH(int, reused);
    QFETCH(QList<Expected>, expected);
    for (const QString& record : records)
        add(record.section(u'=', 0, 0), record.section(u'=', 1));
    const SealedPasswords stored = items();

    StrengthCache cache;
    const AuditReport report = VaultAudit::run(stored, key_, cache).value();
    QCOMPARE(report.credentials, int(records.size()));
    QCOMPARE(report.weak, weak);
    QCOMPARE(report.reused, reused);
    // Compared before the loop, which indexes the findings by the expected position.
    QCOMPARE(qsizetype(report.findings.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const AuditFinding& finding = report.findings[std::size_t(i)];
        QCOMPARE(finding.title, expected[i].title);
        QCOMPARE(finding.username, expected[i].title.toLower() + "@example.com");
        QCOMPARE(finding.weak, expected[i].weak);
        QCOMPARE(finding.reuse_set, expected[i].set);
        QCOMPARE(finding.reuse_count, expected[i].count);
        // The id is the record's own, so a line opens the credential it names.
        std::size_t row = 0;
        // Stops at the first match, so titles must be unique within a table row.
        while (row < stored.size() && stored.title(row) != expected[i].title)
            ++row;
        QVERIFY(row < stored.size());
        QCOMPARE(finding.id, stored.id(row));
    }
}

// Each kind that must be passed over is stored twice, so treating it as a password would also show
// up as a reused set.
void TestVaultAudit::unreadable_null_and_empty_are_neither() {
    add(QStringLiteral("Empty"), QString());
    add(QStringLiteral("Empty too"), QString());
    add(QStringLiteral("Weak"), QStringLiteral("short"));
    const SecureBytes other = EncryptionService::derive_key(QStringLiteral("another vault"), QByteArray(16, 'o'));
    const QString foreign = EncryptionService::encrypt(QStringLiteral("short"), &other);
    db_->add_vault_item(user_, {QStringLiteral("Foreign"), QString(), foreign, foreign});
    db_->add_vault_item(user_, {QStringLiteral("Foreign too"), QString(), foreign, foreign});
    // Text that is no sealed field at all, twice.
    SQLite::Database raw(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
    // The literal 1 is the user init() created, the first in a fresh file.
    raw.exec("INSERT INTO vault_items (user_id, title, username, password_encrypted, notes_encrypted) VALUES "
             "(1, 'Junk', NULL, 'not a field', ''), (1, 'Junk too', 'x', 'not a field', '')");
    const SealedPasswords stored = items();
    QCOMPARE(stored.size(), std::size_t(7));
    // Row 5 is Junk, the sixth record added; its NULL username reads back as no value rather than
    // as empty text.
    QCOMPARE(stored.username(5), std::nullopt);

    StrengthCache cache;
    const AuditReport report = VaultAudit::run(stored, key_, cache).value();
    // Looked at, every one, though only one is flagged.
    QCOMPARE(report.credentials, 7);
    // Foreign also holds "short", but under another key, so only the record named Weak counts.
    QCOMPARE(report.weak, 1);
    QCOMPARE(report.reused, 0);
    QCOMPARE(report.findings.size(), std::size_t(1));
    QCOMPARE(report.findings.front().title, QString("Weak"));
}

QTEST_APPLESS_MAIN(TestVaultAudit)
#include "test_vault_audit.moc"
