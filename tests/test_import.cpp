/*
 * Exercises moving credentials in and out of a vault: CSV import, merging another vault, CSV
 * export and backup. Each test opens one or more throwaway UnlockedVault objects, fills them, runs
 * one transfer, then compares the returned counts and the decrypted rows, written by describe() as
 * title|username|password|notes. Where a file has to stay untouched, its bytes are read before the
 * call and compared after it. The two _data functions supply the cases for the tests of the same
 * name, and a case that expects a refusal carries part of the error text.
 */
#include "core/auth_service.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/transfer/export_service.h"
#include "core/transfer/file_recognizer.h"
#include "core/transfer/import_service.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The text describe() gives for the row add_existing() stores, so the two must change together.
// The closing bar is followed by empty notes.
const QString EXISTING = QStringLiteral("Existing|me|pw0|");

// Puts one known row in the vault before a transfer, so a test can see that old rows survive and
// that an equal incoming row counts as a duplicate.
void add_existing(const UnlockedVault& vault) {
    vault.add(QStringLiteral("Existing"), QStringLiteral("me"), QStringLiteral("pw0"));
}

// Adds a row whose password was sealed under some other key, as a damaged or foreign row is.
void add_undecryptable(const UnlockedVault& vault, const QString& title) {
    // The row goes in through the vault first, so everything but the password stays as the vault
    // wrote it. That is why a backup reports one unreadable field for it.
    const qint64 id = vault.vault().add(plain(title, QStringLiteral("who"), QStringLiteral("lost")));
    // The salt is fixed, but the password "other" is used by none of the vaults that receive such
    // a row, so their session keys cannot open the result.
    const SecureBytes other_key = EncryptionService::derive_key(QStringLiteral("other"), QByteArray(16, 'x'));
    // A second connection straight to the file, past the vault's own encryption. Without
    // OPEN_CREATE a wrong path throws instead of leaving a new empty database.
    SQLite::Database file(vault.path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement reseal(file, "UPDATE vault_items SET password_encrypted = ? WHERE id = ?");
    reseal.bind(1, EncryptionService::encrypt(QStringLiteral("lost"), &other_key).toStdString());
    // SQLite parameters count from 1. The cast picks the 64-bit overload of bind(), since qint64
    // and std::int64_t may be different types of the same width.
    reseal.bind(2, static_cast<std::int64_t>(id));
    reseal.exec();
}

// Serves as import input and also, with CRLF line ends, as the expected start of our own export. A
// change here therefore moves both expectations.
const char KEEPASS_HEADER[] =
    "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n";
const char BITWARDEN_HEADER[] =
    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n";
const char FIREFOX_HEADER[] = "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
                              "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n";

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test
// itself; it fills the table for the slot it is named after.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void import_csv_data();
    void import_csv();
    void progress_is_reported_and_cancel_stores_nothing();
    void merge_with_the_right_password();
    void merge_refusals_data();
    void merge_refusals();
    void export_then_import_gives_the_same_credentials();
    void export_leaves_out_what_does_not_decrypt();
    void export_and_backup_refuse_the_vault_itself();
    void backup_opens_with_the_same_password();
};

// A case that imports has an empty error, and its stored list is the old row plus the new ones. A
// refused case lists the old row alone, because a file with one bad line must store nothing.
void TestImport::import_csv_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("error");

    const QString existing = EXISTING;
    // Columns without a field of their own are appended to the notes as labelled lines, in the
    // order Group, URL, TOTP. The icon and both timestamps are dropped.
    QTest::newRow("KeePassXC, every extra column")
        << (QByteArray(KEEPASS_HEADER) +
            "\"Root/Mail\",\"Mail\",\"alice\",\"s3cret\",\"https://mail.example\",\"my note\","
            "\"otpauth://totp/x?secret=ABC\",\"0\",\"2024-01-02T03:04:05Z\",\"2023-01-01T00:00:00Z\"\n")
        << QStringList{existing, "Mail|alice|s3cret|my note\nGroup: Root/Mail\nURL: https://mail.example\n"
                                 "TOTP: otpauth://totp/x?secret=ABC"}
        << 0 << QString();
    // An empty column must not leave a bare label such as "URL: " behind, so the notes stay empty.
    QTest::newRow("KeePassXC, empty extras add nothing")
        << (QByteArray(KEEPASS_HEADER) + "\"\",\"Bank\",\"bob\",\"pw\",\"\",\"\",\"\",\"\",\"\",\"\"\n")
        << QStringList{existing, "Bank|bob|pw|"} << 0 << QString();
    // The custom fields arrive as one quoted cell with a line break in it and land between the
    // folder and the address. The second record has no login at all and is still kept, with an
    // empty username and password.
    QTest::newRow("Bitwarden, folder, custom fields, address and one-time secret")
        << (QByteArray(BITWARDEN_HEADER) +
            "Work,1,login,Wiki,\"team wiki\",\"PIN: 1234\nQuestion: blue\",0,https://wiki.example,carol,pw2,JBSWY3DP\n"
            ",,note,Secure note,just text,,,,,,\n")
        << QStringList{existing,
                       "Wiki|carol|pw2|team wiki\nFolder: Work\nPIN: 1234\nQuestion: blue\nURL: https://wiki.example\n"
                       "TOTP: JBSWY3DP",
                       "Secure note|||just text"}
        << 0 << QString();
    QTest::newRow("Chromium without notes")
        << QByteArray("name,url,username,password\nsite.example,https://site.example/login,dave,pw3\n")
        << QStringList{existing, "site.example|dave|pw3|URL: https://site.example/login"} << 0 << QString();
    QTest::newRow("Chromium with notes")
        << QByteArray("name,url,username,password,note\nshop,https://shop.example,erin,pw4,gift card\n")
        << QStringList{existing, "shop|erin|pw4|gift card\nURL: https://shop.example"} << 0 << QString();
    QTest::newRow("Firefox, service is the host")
        << (QByteArray(FIREFOX_HEADER) +
            "\"https://user@www.example.com:8443/login?x=1\",\"frank\",\"pw5\",\"\",\"https://www.example.com\","
            "\"{abc}\",\"1700000000000\",\"1700000000000\",\"1700000000000\"\n"
            "\"ftp://files.example\",\"gina\",\"pw6\",\"Files Realm\",\"\",\"{def}\",\"1\",\"2\",\"3\"\n")
        << QStringList{existing, "www.example.com|frank|pw5|URL: https://user@www.example.com:8443/login?x=1",
                       "files.example|gina|pw6|URL: ftp://files.example\nHTTP Realm: Files Realm"}
        << 0 << QString();
    // The byte order mark must not become part of the first column name. CRLF ends a record
    // outside quotes but is kept as data inside them, and a doubled quote becomes a single one.
    // Cells starting with =, +, @ or a tab come in unchanged.
    QTest::newRow("quoting edge cases, BOM and CRLF, every character kept")
        << (QByteArray("\xEF\xBB\xBF") + QByteArray(KEEPASS_HEADER).replace("\n", "\r\n") +
            QStringLiteral("\"\",\"Café, \"\"Ünïcode\"\"\",\"\tאבג\",\"=cmd|' /C calc'!A0\",\"\","
                           "\"line one\r\nline two\nline three\",\"\",\"\",\"\",\"\"\r\n"
                           "\"\",\"+plus\",\"@at\",\"🔐 emoji \u202Ertl\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n")
                .toUtf8())
        << QStringList{existing,
                       QStringLiteral("Café, \"Ünïcode\"|\tאבג|=cmd|' /C calc'!A0|line one\r\nline two\nline three"),
                       QStringLiteral("+plus|@at|🔐 emoji \u202Ertl|")}
        << 0 << QString();
    // Of four rows, the first equals the stored one and the third repeats the second, which makes
    // 2 skipped. The last differs in its notes alone and is added, so notes count in the
    // comparison.
    QTest::newRow("duplicates of the vault and within the file are skipped")
        << QByteArray("name,url,username,password,note\nExisting,,me,pw0,\nnew,,x,y,\nnew,,x,y,\nnew,,x,y,other\n")
        << QStringList{existing, "new|x|y|", "new|x|y|other"} << 2 << QString();

    QTest::newRow("not UTF-8, named by line") << QByteArray("name,url,username,password\nok,,a,b\ncaf\xE9,,a,b\n")
                                              << QStringList{existing} << 0 << "line 3 holds bytes that are not UTF-8";
    // The open quote swallows the rest of the file, so the error names the line where it began
    // rather than the last one.
    QTest::newRow("open quote, named by line")
        << QByteArray("name,url,username,password\nok,,a,b\n\"broken,,a,b\nmore,,c,d\n") << QStringList{existing} << 0
        << "A quote opened on line 3 is never closed.";
    QTest::newRow("unknown header lists the formats")
        << QByteArray("site,login,secret\nx,y,z\n") << QStringList{existing} << 0
        << "Recognised are CSV files exported by KeePassXC; Bitwarden; Chromium-based browsers; Chromium-based "
           "browsers, with notes; Firefox.";
    // The row "short,,a" has 3 fields against 4 in the header. It is refused, not padded, although
    // the row before it is good.
    QTest::newRow("a row with the wrong number of fields")
        << QByteArray("name,url,username,password\nok,,a,b\nshort,,a\n") << QStringList{existing} << 0
        << "Line 3 has 3 fields, but the header has 4.";
    QTest::newRow("empty file") << QByteArray() << QStringList{existing} << 0 << "no header row";
}

void TestImport::import_csv() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, stored);
    QFETCH(int, skipped);
    QFETCH(QString, error);

    UnlockedVault vault;
    add_existing(vault);
    const QString path = vault.write_file(QStringLiteral("export.csv"), file);
    try {
        const ImportSummary summary = vault.vault().import_csv(path);
        // Reaching this point with an expected error means the file was accepted, which fails the
        // case.
        QVERIFY2(error.isEmpty(), "imported a file that should be refused");
        // The stored list includes the row that was there before, hence the minus one.
        QCOMPARE(summary.added, int(stored.size()) - 1);
        QCOMPARE(summary.skipped, skipped);
    } catch (const std::exception& thrown) {
        // The reverse check: an exception in a case that should import fails and prints the thrown
        // text.
        QVERIFY2(!error.isEmpty(), thrown.what());
        QVERIFY2(QString::fromUtf8(thrown.what()).contains(error), thrown.what());
    }
    // Runs after either outcome, so a refusal is also checked for having left the vault as it was.
    // The order of the rows matters too.
    QCOMPARE(describe(vault.credentials()), stored);
}

// The callback receives the rows done and the total, and returns whether to go on. Returning false
// ends the import with an ImportError.
void TestImport::progress_is_reported_and_cancel_stores_nothing() {
    UnlockedVault vault;
    QByteArray file("name,url,username,password\n");
    // The titles run from site0 to site299, so no row is a duplicate and all 300 must be added.
    for (int i = 0; i < 300; ++i)
        file += "site" + QByteArray::number(i) + ",,user,pw\n";
    const QString path = vault.write_file(QStringLiteral("many.csv"), file);
    ImportService importer(vault.vault());

    QList<qsizetype> seen;
    const ImportSummary summary = importer.import_csv(path, {}, [&](qsizetype done, qsizetype total) {
        seen.append(done);
        // A wrong total would cancel the import here and fail the test through the exception.
        return total == 300;
    });
    QCOMPARE(summary.added, 300);
    // One report at the very end would not do for a progress bar, so more than one is required,
    // and the last must reach the total.
    QVERIFY(seen.size() > 1);
    QCOMPARE(seen.back(), qsizetype(300));

    // A second pass compares against the 300 stored, then the person cancels half way.
    QVERIFY_THROWS_EXCEPTION(
        ImportError, importer.import_csv(path, {}, [](qsizetype done, qsizetype total) { return done < total / 2; }));
    QCOMPARE(vault.credentials().size(), std::size_t(300));
}

void TestImport::merge_with_the_right_password() {
    UnlockedVault ours(QStringLiteral("our password"));
    add_existing(ours);
    UnlockedVault other(QStringLiteral("their pässword"));
    add_existing(other);
    other.add(QStringLiteral("Laptop"), QStringLiteral("root"), QStringLiteral("hunter2"), QStringLiteral("desk"));
    add_undecryptable(other, QStringLiteral("Damaged"));
    // Read after the damaged row is written, since that changes the file. The comparison at the
    // end shows that merging leaves the source's bytes alone.
    const QByteArray other_before = read_file(other.path());

    QCOMPARE(FileRecognizer::recognize(other.path()).kind, FileRecognizer::Kind::Vault);
    const ImportSummary summary = ours.vault().merge_vault(other.path(), QStringLiteral("their pässword"));
    // The other vault's three rows fall into one count each: Laptop is added, Existing is skipped
    // as already present, and Damaged is unreadable without stopping the merge.
    QCOMPARE(summary.added, 1);
    QCOMPARE(summary.skipped, 1);
    QCOMPARE(summary.unreadable, 1);
    // Decrypted with our session key: the merged row was sealed anew.
    QCOMPARE(describe(ours.credentials()), (QStringList{EXISTING, "Laptop|root|hunter2|desk"}));
    QCOMPARE(read_file(other.path()), other_before);
}

void TestImport::merge_refusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong password") << "wrong"
                                    << "is not correct. Nothing was imported.";
    QTest::newRow("no such file") << "missing"
                                  << "There is no file at";
    QTest::newRow("a database that is no vault") << "foreign"
                                                 << "is not a Corvane Pro vault file";
}

// Each case passes a password that does not fit the other vault. For the missing and the foreign
// file the expected message shows that the file itself is refused, not the password.
void TestImport::merge_refusals() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    UnlockedVault ours(QStringLiteral("our password"));
    add_existing(ours);
    UnlockedVault other(QStringLiteral("their password"));
    other.add(QStringLiteral("Laptop"), QStringLiteral("root"), QStringLiteral("hunter2"));
    QString path = other.path();
    if (kind == QLatin1String("missing")) {
        path = ours.dir_path(QStringLiteral("nothing.db"));
    } else if (kind == QLatin1String("foreign")) {
        path = ours.dir_path(QStringLiteral("foreign.db"));
        // The temporary connection closes at the end of this statement, so the file is complete
        // before its bytes are read below.
        SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE t (x)");
    }
    const QByteArray before = read_file(path);

    try {
        ours.vault().merge_vault(path, QStringLiteral("not their password"));
        QFAIL("merged");
    } catch (const std::exception& thrown) {
        QVERIFY2(QString::fromUtf8(thrown.what()).contains(error), thrown.what());
    }
    QCOMPARE(describe(ours.credentials()), QStringList{EXISTING});
    QCOMPARE(read_file(path), before);
    // Opening a database can create it, so a path that named nothing before the merge must still
    // name nothing after it.
    QCOMPARE(QFileInfo::exists(path), kind != QLatin1String("missing"));
}

// The rows hold what a CSV round trip could bend: separators, quotes, mixed line ends,
// formula-like text, a wholly empty row, and notes that look like a label the importer writes.
void TestImport::export_then_import_gives_the_same_credentials() {
    UnlockedVault source;
    std::vector<PlainCredential> credentials;
    credentials.push_back(plain(QStringLiteral("Existing"), QStringLiteral("me"), QStringLiteral("pw0")));
    credentials.push_back(plain(QStringLiteral("Ünïcode, \"quoted\""), QStringLiteral("\tאבג"), QStringLiteral("=1+1"),
                                QStringLiteral("two\nlines\r\nand, commas")));
    credentials.push_back(plain(QString(), QString(), QString(), QString()));
    credentials.push_back(plain(QStringLiteral("🔐"), QStringLiteral("@at"), QStringLiteral("+plus"),
                                QStringLiteral("Group: looks like a line")));
    for (const PlainCredential& credential : credentials)
        source.vault().add(credential);

    const QString csv = source.dir_path(QStringLiteral("out.csv"));
    const ExportResult result = source.vault().export_csv(csv);
    QCOMPARE(result.written, 4);
    QVERIFY(result.left_out.isEmpty());
    // Owner read and write alone, because the export holds passwords in plain text.
    QCOMPARE(file_mode(csv), 0600u);
    QVERIFY(read_file(csv).startsWith(QByteArray(KEEPASS_HEADER).replace("\n", "\r\n")));
    // Nothing but the vault and the export is left in the folder.
    QCOMPARE(QDir(source.dir_path(QString())).entryList(QDir::Files), (QStringList{"out.csv", "vault.db"}));

    // A second, empty vault is needed: importing into the source would skip all four rows as
    // duplicates.
    UnlockedVault target;
    const ImportSummary summary = target.vault().import_csv(csv);
    QCOMPARE(summary.added, 4);
    QCOMPARE(describe(target.credentials()), describe(credentials));
}

void TestImport::export_leaves_out_what_does_not_decrypt() {
    UnlockedVault vault;
    add_existing(vault);
    add_undecryptable(vault, QStringLiteral("Damaged"));
    const QString csv = vault.dir_path(QStringLiteral("out.csv"));
    const ExportResult result = vault.vault().export_csv(csv);
    QCOMPARE(result.written, 1);
    // The title can still be listed although the password cannot be decrypted.
    QCOMPARE(result.left_out, QStringList{"Damaged"});
    const QByteArray written = read_file(csv);
    QVERIFY(written.contains("\"Existing\",\"me\",\"pw0\""));
    // The whole row is left out, not written with an empty password.
    QVERIFY(!written.contains("Damaged"));
}

void TestImport::export_and_backup_refuse_the_vault_itself() {
    UnlockedVault vault;
    add_existing(vault);
    const QByteArray before = read_file(vault.path());
    // Another spelling of the same file.
    const QString same = vault.dir_path(QStringLiteral("./vault.db"));
    // Comparing the path strings would miss this spelling, so the refusal has to recognise the
    // file itself. Going ahead would replace the vault with its own export.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, vault.vault().export_csv(same));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, vault.vault().back_up(same));
    QCOMPARE(read_file(vault.path()), before);
}

void TestImport::backup_opens_with_the_same_password() {
    UnlockedVault vault(QStringLiteral("backup pw"));
    add_existing(vault);
    vault.add(QStringLiteral("Second"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("n"));
    add_undecryptable(vault, QStringLiteral("Damaged"));
    // The rows as stored, with password and notes still encrypted, to compare with the copy.
    const std::vector<VaultItem> rows = vault.vault().records();

    const QString copy = vault.dir_path(QStringLiteral("copy.db"));
    QFile stale(copy); // an older backup at the same place is replaced
    // Three bytes that are no database, so the backup has to replace the file and cannot write
    // into it. Closing it afterwards flushes them to disk first.
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("old") == 3);
    stale.close();
    const BackupResult result = vault.vault().back_up(copy);
    // Counts fields, not rows: the damaged password is reported but is still carried over.
    QCOMPARE(result.unreadable_fields, 1);
    QCOMPARE(file_mode(copy), 0600u);

    DatabaseService copy_db(copy);
    AuthService copy_auth(copy_db);
    // A wrong password gives an empty result, not an exception, and the same service then accepts
    // the right one.
    QVERIFY(!copy_auth.unlock(QStringLiteral("other")));
    const std::unique_ptr<Vault> copy_vault = copy_auth.unlock(QStringLiteral("backup pw"));
    QVERIFY(copy_vault);
    const std::vector<VaultItem> copied = copy_vault->records();
    // The sizes are compared first because the loop indexes both lists by the length of the
    // original.
    QCOMPARE(copied.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(copied[i].title, rows[i].title);
        // Byte for byte, the field that does not decrypt included.
        QCOMPARE(copied[i].password_encrypted, rows[i].password_encrypted);
        QCOMPARE(copied[i].notes_encrypted, rows[i].notes_encrypted);
    }
}

// Runs on a core application without a GUI, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
