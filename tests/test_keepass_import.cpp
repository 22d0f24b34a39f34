// Importing KeePass databases, KeePass XML and the peer's CSV into a real vault file: what every
// field becomes, what is set aside or marked, what the result names, and that a wrong key, a
// damaged file, a cancel or a lock part way through store nothing. Files come from the peer's
// own command line (committed under tests/fixtures/kdbx) and from the tests' KdbxWriter.

#include "support/kdbx_writer.h"
#include "support/other_writer.h"
#include "support/unlocked_vault.h"

#include "core/auth_service.h"
#include "core/signin/notes_fields.h"
#include "core/storage/database_service.h"
#include "core/sync/credential_version.h"
#include "core/transfer/file_recognizer.h"
#include "core/transfer/import_service.h"
#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/vault.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The master password of the vaults these tests import into. stored() unlocks with it again, so a
// test whose result is read through stored() must create its vault with this same value.
const QString MASTER = QStringLiteral("vault master");
// Opens the KeePass files, both the committed ones that need a password and those kdbx() writes.
// It differs from MASTER, so mixing up the two keys would show.
const QString PASSWORD = QStringLiteral("correct horse battery");
// One credential in the form describe() gives: title, username, password and notes with bars
// between. The closing bar is followed by empty notes. Tests that add this credential first can
// then tell that an import left it as it was.
const QString EXISTING = QStringLiteral("Existing|me|pw0|");

// CORVANE_SOURCE_DIR has to be defined as a quoted string, because the compiler joins it to the
// literal that follows.
QString fixture(const QString& name) {
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/kdbx/") + name;
}

// The default for entry(): an entry that does not expire, so it gets no Expired line and counts in
// neither expired total.
const char* const ENTRY_TIMES = "<Times><Expires>False</Expires></Times>";

// One entry of a KeePass XML document; fields is the String, Binary, Tags and History elements.
QByteArray entry(const QByteArray& title, const QByteArray& fields, const QByteArray& times = ENTRY_TIMES) {
    // The arguments go into the XML as they are, without escaping, so a caller must pass text that
    // is already valid there. The title is written here; a second Title field does not belong in
    // fields.
    return "<Entry>" + times + "<String><Key>Title</Key><Value>" + title + "</Value></String>" + fields + "</Entry>";
}

// The date comes back in the expected notes as "Expired: 2020-01-02T03:04:05Z", so changing it
// here means changing the rows of set_aside_choices_data() too.
QByteArray expired_times() {
    return "<Times><ExpiryTime>2020-01-02T03:04:05Z</ExpiryTime><Expires>True</Expires></Times>";
}

// A document whose bin is the group with the UUID of nines, and whose root holds body.
QByteArray document(const QByteArray& body) {
    // RecycleBinUUID must stay the same text as the UUID in bin(), since that match is what makes
    // the group the bin. The outer group's name does not reach the notes: an entry directly in
    // body is expected without a Group line.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><RecycleBinEnabled>True</RecycleBinEnabled>"
           "<RecycleBinUUID>CQkJCQkJCQkJCQkJCQkJCQ==</RecycleBinUUID></Meta><Root><Group>"
           "<UUID>AQEBAQEBAQEBAQEBAQEBAQ==</UUID><Name>Root</Name>" +
           body + "</Group></Root></KeePassFile>\n";
}

// Place the result directly in the body of document(), so that the path in the notes is "Recycle
// Bin" with nothing before it.
QByteArray bin(const QByteArray& entries) {
    return "<Group><UUID>CQkJCQkJCQkJCQkJCQkJCQ==</UUID><Name>Recycle Bin</Name>" + entries + "</Group>";
}

// A KDBX 4 file of the document, cheap to open.
QByteArray kdbx(const QByteArray& xml, KdbxWriter::Options options = {}) {
    // These three settings replace whatever the caller chose, on a copy of its options. A file
    // that needs another key derivation, such as the KDBX 3.1 one in
    // damage_part_way_stores_nothing(), has to call KdbxWriter::write itself.
    options.kdf = KdbxWriter::Kdf::Argon2id;
    options.argon2_memory_kib = 1024;
    options.argon2_iterations = 1;
    return KdbxWriter::write(xml, KdbxWriter::composite_key(PASSWORD.toUtf8()), options);
}

// Opens the file with PASSWORD alone and imports it. Errors from either step reach the caller,
// which is how the damage, cancel and lock tests catch them. An empty progress function means that
// nobody is told and nobody can cancel.
ImportSummary import_kdbx(UnlockedVault& vault, const QString& path, const ImportChoices& choices = {},
                          const ImportProgress& progress = {}) {
    const KdbxReader database(path, KdbxKey(PASSWORD));
    return vault.vault().import_kdbx(database, choices, progress);
}

// What the vault file holds, read through a session of its own: the test's may be locked.
QStringList stored(UnlockedVault& vault) {
    // A new unlock reads what was really written to the file, not what the test's own session may
    // still hold in memory. It also works after the test has locked its vault.
    const std::unique_ptr<Vault> fresh = vault.auth().unlock(MASTER);
    QStringList out;
    // Builds the same text as describe() gives for the open vault's credentials, so the result can
    // be compared with EXISTING. A missing username is treated as an empty one.
    for (const VaultItem& item : fresh->records())
        out << describe(plain(item.title, item.username.value_or(QString()), fresh->password_of(item)->text(),
                              fresh->notes_of(item)->text()));
    return out;
}

} // namespace

// Qt Test calls the private slots in turn, running a test once for each row that the slot of the
// same name ending in _data sets up. The tests share no vault: one that needs a vault makes its
// own, so their order does not matter.
class TestKeePassImport : public QObject {
    Q_OBJECT

private slots:
    void peer_files_data();
    void peer_files();
    void every_field_lands_where_it_belongs();
    void set_aside_choices_data();
    void set_aside_choices();
    void an_export_brings_what_its_database_brings();
    void wrong_key_data();
    void wrong_key();
    void damage_part_way_stores_nothing_data();
    void damage_part_way_stores_nothing();
    void cancel_or_lock_part_way_stores_nothing_data();
    void cancel_or_lock_part_way_stores_nothing();
    void keepassxc_csv_recycle_bin_data();
    void keepassxc_csv_recycle_bin();
    void recognition_names_what_is_refused_data();
    void recognition_names_what_is_refused();
    void a_vault_another_program_writes_is_refused();
};

// The values of a row must follow the order of the columns, and QFETCH finds them by the column's
// name. The expected list starts with EXISTING, which the test adds before importing, so a row of
// four strings stands for three imported entries.
void TestKeePassImport::peer_files_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key_file"); // empty: none
    // False means that no password is part of the key, which is not the same as an empty password.
    QTest::addColumn<bool>("password");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("bin_skipped");
    QTest::addColumn<int>("expired_marked");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<int>("earlier_versions");

    // This entry lies in the root group and so has no Group line, unlike the one in Internet/Mail
    // below. Its address becomes a URL line after the notes it already had.
    const QString bank = QStringLiteral("Bank|alice|second-pass|PIN is in the safe\nURL: https://bank.example");
    // Accents, a symbol, Cyrillic and an emoji outside the basic plane check that text keeps its
    // characters through decryption, XML and storage.
    const QString cafe = QStringLiteral("Café ✓|ünï|пароль🔑|");
    const QString mail =
        QStringLiteral("Webmail|alice@example.org|mail-pass|Group: Internet/Mail\nURL: https://mail.example.org");
    // A group's own entries come before its groups' in the file.
    QTest::newRow("KDBX 3.1, history") << "cli3.kdbx"
                                       << "" << true << QStringList{EXISTING, bank, cafe, mail} << 0 << 0
                                       << QStringList{} << 1;
    // KDBX 4.1 after rm (the bin) and attachment-import, which saved the entry's old state.
    QTest::newRow("KDBX 4.1, bin and attachment") << "cli4.kdbx"
                                                  << "" << true << QStringList{EXISTING, bank, cafe, mail} << 1 << 0
                                                  << QStringList{"Internet/Mail/Webmail: notes.txt"} << 2;
    // The three codes end up as otpauth addresses with their own settings: 30 seconds and 6
    // digits, 60 seconds and 8 digits, and 5 digits with the steam encoder. A space in the
    // username is written %20 there. Of the last two entries just the first has expired, hence one
    // marked.
    QTest::newRow("KDBX 4, one-time codes and fields")
        << "cli_otp.kdbx"
        << "" << true
        << QStringList{EXISTING,
                       "GitHub|octo|gh-pass|Recovery code: 1234-5678\nSecurity question: First pet: Rex\n"
                       "TOTP: otpauth://totp/GitHub:octo?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=GitHub",
                       "Legacy|old school|legacy-pass|TOTP: otpauth://totp/Legacy:old%20school?secret=GEZDGNBVGY3TQOJQ"
                       "&period=60&digits=8&issuer=Legacy",
                       "Steam|gamer|steam-pass|TOTP: otpauth://totp/Steam:gamer?secret=STEAMSECRET234&period=30"
                       "&digits=5&issuer=Steam&encoder=steam",
                       "Expired||old-pass|Expired: 2024-01-01T00:00:00Z",
                       "Expires later||future-pass|"}
        << 0 << 1 << QStringList{} << 0;
    // The password column is false here, so the key is made from the key file and nothing else.
    QTest::newRow("KDBX 4, key file alone")
        << "cli_key_v2.kdbx"
        << "key_v2.keyx" << false << QStringList{EXISTING, "Keyed||keyed-pass|"} << 0 << 0 << QStringList{} << 0;
    QTest::newRow("KDBX 4, key file and password")
        << "cli_key_v1.kdbx"
        << "key_v1.keyx" << true << QStringList{EXISTING, "Keyed||keyed-pass|"} << 0 << 0 << QStringList{} << 0;
}

void TestKeePassImport::peer_files() {
    QFETCH(QString, file);
    QFETCH(QString, key_file);
    QFETCH(bool, password);
    QFETCH(QStringList, expected);
    QFETCH(int, bin_skipped);
    QFETCH(int, expired_marked);
    QFETCH(QStringList, attachments);
    QFETCH(int, earlier_versions);
    // A vault that already holds one credential shows that the import adds to it and leaves that
    // credential alone.
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Existing"), QStringLiteral("me"), QStringLiteral("pw0"));

    // A password left out is passed as nullopt, not as an empty string, because an empty password
    // would still be a part of the key. An empty path stands for no key file.
    const KdbxReader database(fixture(file), KdbxKey(password ? std::optional<QString>(PASSWORD) : std::nullopt,
                                                     key_file.isEmpty() ? QString() : fixture(key_file)));
    // No choices are passed, so the defaults apply: entries in the bin are left out and expired
    // ones are marked. That is why the marked count for the bin and the skipped count for expired
    // entries are zero in all rows.
    const ImportSummary summary = vault.vault().import_kdbx(database);
    QCOMPARE(describe(vault.credentials()), expected);
    // One less than the list, since EXISTING was there before: four strings mean three added.
    QCOMPARE(summary.added, int(expected.size()) - 1);
    QCOMPARE(summary.skipped, 0);
    QCOMPARE(summary.recycle_bin_skipped, bin_skipped);
    QCOMPARE(summary.recycle_bin_marked, 0);
    QCOMPARE(summary.expired_marked, expired_marked);
    QCOMPARE(summary.expired_skipped, 0);
    QCOMPARE(summary.attachments, attachments);
    QCOMPARE(summary.earlier_versions, earlier_versions);

    // Again: everything is there already.
    const ImportSummary again = vault.vault().import_kdbx(database);
    // The same reader serves a second import. Each entry now matches a stored credential and is
    // counted as skipped, including one whose notes gained a Group or Expired line on the way in.
    QCOMPARE(again.added, 0);
    QCOMPARE(again.skipped, int(expected.size()) - 1);
    QCOMPARE(describe(vault.credentials()), expected);
}

// Imports one entry that carries every kind of field at once, some of them in conflict: its notes
// already have a URL line, and it has a field of its own named TOTP. The test fixes the order of
// the resulting notes as well as their content.
void TestKeePassImport::every_field_lands_where_it_belongs() {
    const QByteArray fields =
        "<Tags>work;mail</Tags>"
        "<String><Key>Notes</Key><Value>my notes\nURL: https://stale.example</Value></String>"
        "<String><Key>UserName</Key><Value>ana</Value></String>"
        "<String><Key>Password</Key><Value Protected=\"True\">pässwörd 🔑</Value></String>"
        "<String><Key>URL</Key><Value>https://mail.example/login</Value></String>"
        "<String><Key>otp</Key><Value Protected=\"True\">otpauth://totp/Mail:ana?secret=ABCDEF</Value></String>"
        "<String><Key>PIN</Key><Value Protected=\"True\">4321</Value></String>"
        "<String><Key>TOTP</Key><Value>not the code</Value></String>"
        "<String><Key>Empty</Key><Value></Value></String>"
        "<Binary><Key>scan.pdf</Key><Value Ref=\"0\"/></Binary>"
        "<Binary><Key>id.png</Key><Value Ref=\"1\"/></Binary>"
        "<History>" +
        entry("Mail", "<String><Key>Password</Key><Value Protected=\"True\">first</Value></String>") +
        entry("Mail", "<String><Key>Password</Key><Value Protected=\"True\">second</Value></String>") + "</History>";
    // Two groups, one inside the other, give the path Internet/Mail in the notes and in the
    // attachment names. The root group is not part of it.
    const QByteArray xml = document("<Group><UUID>AgICAgICAgICAgICAgICAg==</UUID><Name>Internet</Name><Group>"
                                    "<UUID>AwMDAwMDAwMDAwMDAwMDAw==</UUID><Name>Mail</Name>" +
                                    entry("Mail", fields) + "</Group></Group>");
    UnlockedVault vault(MASTER);
    const QString path = vault.write_file(QStringLiteral("all.kdbx"), kdbx(xml));
    const ImportSummary summary = import_kdbx(vault, path);

    const std::vector<PlainCredential> credentials = vault.credentials();
    QCOMPARE(credentials.size(), std::size_t(1));
    const PlainCredential& mail = credentials.front();
    QCOMPARE(mail.title, QStringLiteral("Mail"));
    QCOMPARE(mail.username, QStringLiteral("ana"));
    QCOMPARE(mail.password.text(), QStringLiteral("pässwörd 🔑"));
    // The entry's own notes come first, then group, tags and extra fields, and last the URL and
    // one-time code. The field with an empty value leaves no line, and the attachments are not
    // mentioned here but in the summary.
    QCOMPARE(mail.notes.text(), QStringLiteral("my notes\nURL: https://stale.example\nGroup: Internet/Mail\n"
                                               "Tags: work;mail\nPIN: 4321\nTOTP: not the code\n"
                                               "URL: https://mail.example/login\n"
                                               "TOTP: otpauth://totp/Mail:ana?secret=ABCDEF"));
    // The sign-in lines are the fields the rest of the program reads: the entry's own, not the
    // older line in its notes nor a field of the same name.
    const NotesFields signin = NotesFields::split(mail.notes.text());
    // The notes hold two URL lines and two TOTP lines of the same form, so their place decides.
    // The last of each is taken as the sign-in field, and the stale URL stays behind in rest.
    QCOMPARE(signin.url, QStringLiteral("https://mail.example/login"));
    QCOMPARE(signin.totp, QStringLiteral("otpauth://totp/Mail:ana?secret=ABCDEF"));
    QVERIFY(signin.rest.startsWith(QLatin1String("my notes\nURL: https://stale.example\n")));
    // Attachments are named by group path, title and file name, in the order the entry lists them.
    QCOMPARE(summary.attachments, (QStringList{"Internet/Mail/Mail: scan.pdf", "Internet/Mail/Mail: id.png"}));
    QCOMPARE(summary.earlier_versions, 2);
    QCOMPARE(summary.added, 1);
    // The earlier versions are the credential's history, newest first, sealed like it.
    const std::vector<VaultItem> records = vault.vault().records();
    QCOMPARE(records.size(), std::size_t(1));
    QStringList earlier;
    // The history belongs to a record, and its passwords are sealed, so each version has to be
    // opened through the vault. The file lists "first" before "second"; the expected list is the
    // other way round.
    for (const CredentialVersion& version : vault.vault().history(records.front()))
        earlier << version.title + u'|' + vault.vault().password_of(version)->text();
    QCOMPARE(earlier, (QStringList{"Mail|second", "Mail|first"}));
}

// The choices travel as plain numbers and are cast back to SetAside in the test. The four counts
// must keep the order given at their column, because the test compares them as one list.
void TestKeePassImport::set_aside_choices_data() {
    QTest::addColumn<int>("recycle_bin");
    QTest::addColumn<int>("expired");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("counts"); // bin skipped, bin marked, expired skipped, expired marked
    const int skip = int(SetAside::Skip);
    const int mark = int(SetAside::Mark);
    const QString live = QStringLiteral("Live||live-pw|");
    const QString old = QStringLiteral("Old||old-pw|Expired: 2020-01-02T03:04:05Z");
    const QString binned = QStringLiteral("Binned||binned-pw|Group: Recycle Bin\nRecycle Bin: yes");
    const QString both =
        QStringLiteral("Binned and old||both-pw|Group: Recycle Bin\nRecycle Bin: yes\nExpired: 2020-01-02T03:04:05Z");
    // Both entries in the bin are left out, which gives 2. "Old" lies outside it and is marked,
    // which gives 1. "Binned and old" does not count as expired.
    QTest::newRow("the defaults: bin left out, expired marked")
        << skip << mark << QStringList{live, old} << QList<int>{2, 0, 0, 1};
    // "Binned and old" now carries both lines in its notes, yet expired_marked stays 1: an entry
    // in the bin is counted with the bin.
    QTest::newRow("both marked") << mark << mark << QStringList{live, old, binned, both} << QList<int>{0, 2, 0, 1};
    QTest::newRow("both left out") << skip << skip << QStringList{live} << QList<int>{2, 0, 1, 0};
    // An entry in the bin follows the bin's choice, expired or not.
    QTest::newRow("bin marked, expired left out")
        << mark << skip << QStringList{live, binned, both} << QList<int>{0, 2, 1, 0};
}

// Runs the same four entries through the encrypted and the plain XML import and expects the same
// credentials and counts from both.
void TestKeePassImport::set_aside_choices() {
    QFETCH(int, recycle_bin);
    QFETCH(int, expired);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, counts);
    const auto password = [](const QByteArray& pw) {
        return "<String><Key>Password</Key><Value Protected=\"True\">" + pw + "</Value></String>";
    };
    const QByteArray xml = document(
        entry("Live", password("live-pw")) + entry("Old", password("old-pw"), expired_times()) +
        bin(entry("Binned", password("binned-pw")) + entry("Binned and old", password("both-pw"), expired_times())));
    ImportChoices choices;
    choices.recycle_bin = SetAside(recycle_bin);
    choices.expired = SetAside(expired);
    // Each format gets a fresh vault. In a shared one the second import would find the entries of
    // the first and skip them.
    for (const bool as_xml : {false, true}) {
        UnlockedVault vault(MASTER);
        ImportSummary summary;
        if (as_xml) {
            // The XML export has no inner stream: its values stand in the clear.
            QByteArray clear = xml;
            // The space before the attribute is removed with it, leaving a plain Value element.
            // The replacement is made on the copy, so the original document keeps its marks.
            clear.replace(" Protected=\"True\"", "");
            summary = vault.vault().import_keepass_xml(vault.write_file(QStringLiteral("set.xml"), clear), choices);
        } else {
            summary = import_kdbx(vault, vault.write_file(QStringLiteral("set.kdbx"), kdbx(xml)), choices);
        }
        QCOMPARE(describe(vault.credentials()), expected);
        // The parentheses around the list are needed: the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE((QList<int>{summary.recycle_bin_skipped, summary.recycle_bin_marked, summary.expired_skipped,
                             summary.expired_marked}),
                 counts);
        // The vault started empty, so nothing is subtracted here, unlike in peer_files().
        QCOMPARE(summary.added, int(expected.size()));
    }
}

// Compares two ways of bringing in the same data, first in separate vaults and then one after the
// other in a single vault. The second part holds only if both imports build identical credentials,
// down to the lines added to the notes.
void TestKeePassImport::an_export_brings_what_its_database_brings() {
    // cli4.xml is what the peer's export wrote of cli4.kdbx.
    UnlockedVault from_database(MASTER);
    const ImportSummary database = import_kdbx(from_database, fixture(QStringLiteral("cli4.kdbx")));
    UnlockedVault from_export(MASTER);
    const ImportSummary exported = from_export.vault().import_keepass_xml(fixture(QStringLiteral("cli4.xml")));
    QCOMPARE(describe(from_export.credentials()), describe(from_database.credentials()));
    QCOMPARE(exported.attachments, database.attachments);
    QCOMPARE(exported.recycle_bin_skipped, database.recycle_bin_skipped);
    // One after the other into one vault, the second brings nothing new.
    const ImportSummary second = from_database.vault().import_keepass_xml(fixture(QStringLiteral("cli4.xml")));
    QCOMPARE(second.added, 0);
    // Every entry the database brought is recognised in the export, so the skipped count equals
    // the earlier added count.
    QCOMPARE(second.skipped, database.added);
}

// The wrong keys are near misses where possible: one letter short, or a capital in place of a
// small letter. An empty password and no password are kept apart, as they make different keys.
void TestKeePassImport::wrong_key_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password"); // "-" for none
    QTest::addColumn<QString>("key_file");
    QTest::newRow("KDBX 3.1, a wrong password") << "cli3.kdbx"
                                                << "correct horse batter"
                                                << "";
    QTest::newRow("KDBX 4.1, a wrong password") << "cli4.kdbx"
                                                << "Correct horse battery"
                                                << "";
    // The password is right, but a key file adds a second part to the key, so the result no longer
    // matches.
    QTest::newRow("KDBX 4.1, a key file where none belongs") << "cli4.kdbx" << PASSWORD << "key_raw.key";
    QTest::newRow("a key-file database without its file") << "cli_key_v2.kdbx"
                                                          << ""
                                                          << "";
    QTest::newRow("the wrong key file") << "cli_key_raw.kdbx" << PASSWORD << "key_any.key";
    QTest::newRow("its key file without the password") << "cli_key_raw.kdbx"
                                                       << "-"
                                                       << "key_raw.key";
}

void TestKeePassImport::wrong_key() {
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, key_file);
    // The dash becomes nullopt; an empty string stays a password of no characters.
    const std::optional<QString> secret = password == "-" ? std::nullopt : std::optional<QString>(password);
    try {
        // The key is checked while it is derived, before any import could start.
        KdbxReader(fixture(file), KdbxKey(secret, key_file.isEmpty() ? QString() : fixture(key_file)));
        // QFAIL records the failure and returns from the function, without throwing, so the catch
        // below does not see it.
        QFAIL("the wrong key opened the database");
    } catch (const KdbxWrongKeyError& error) {
        // The message is the same in each row and does not say which part of the key was wrong.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The password or key file is not correct."));
    }
}

// The words tell damage in the body of the file from other errors, so a fault found in the header
// would not pass for it.
void TestKeePassImport::damage_part_way_stores_nothing_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("from_end"); // the byte flipped, counted back from the end
    QTest::addColumn<QString>("words");
    // Small uncompressed blocks: the damage comes after entries went into the transaction.
    QTest::newRow("KDBX 4, the last data block") << 4 << 100 << "of the payload";
    // A KDBX 4 file ends with an empty block of 36 bytes: a 32-byte HMAC and a 4-byte length of
    // zero. The fifth byte from the end is therefore the last one of that HMAC, while the
    // hundredth lies 64 bytes before the block.
    QTest::newRow("KDBX 4, the closing block") << 4 << 5 << "of the payload";
    QTest::newRow("KDBX 3.1, the last hashed block") << 3 << 100 << "payload";
    // Zero is not a position here: it makes the test cut bytes off the end instead of flipping
    // one.
    QTest::newRow("KDBX 4, cut short") << 4 << 0 << "of the payload";
}

void TestKeePassImport::damage_part_way_stores_nothing() {
    QFETCH(int, version);
    QFETCH(int, from_end);
    QFETCH(QString, words);
    QByteArray body;
    // The 300 entries come to about 55 kB of XML, more than thirteen blocks of 4096 bytes, so many
    // can be read before the damaged end is reached.
    for (int i = 0; i < 300; ++i)
        body += entry("Entry " + QByteArray::number(i), "<String><Key>Password</Key><Value Protected=\"True\">pw " +
                                                            QByteArray::number(i) + "</Value></String>");
    KdbxWriter::Options options;
    options.major_version = version;
    // Compression would shrink this repetitive text to very little, and the damage would then show
    // before entries had been read.
    options.gzip = false;
    options.block_size = 4096;
    // KDBX 3.1 derives its key with AES, so this case sets that up with a single round to keep it
    // quick, and is written below without kdbx(), which would put Argon2 back.
    if (version == 3) {
        options.kdf = KdbxWriter::Kdf::AesKdf;
        options.aes_rounds = 1;
    }
    QByteArray file = version == 3
                          ? KdbxWriter::write(document(body), KdbxWriter::composite_key(PASSWORD.toUtf8()), options)
                          : kdbx(document(body), options);
    // Cutting 3000 bytes removes the closing block and part of what stands before it. The other
    // rows change a single bit and keep the file's length, so it is the check over the block that
    // has to notice.
    if (from_end == 0)
        file.chop(3000);
    else
        file[file.size() - from_end] = char(file[file.size() - from_end] ^ 0x20);
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Existing"), QStringLiteral("me"), QStringLiteral("pw0"));
    const QString path = vault.write_file(QStringLiteral("damaged.kdbx"), file);
    // Counts the progress reports, to show afterwards that the import did not fail at the very
    // start. The callback returns true so that the import goes on.
    int seen = 0;
    try {
        import_kdbx(vault, path, {}, [&](qsizetype, qsizetype) {
            ++seen;
            return true;
        });
        QFAIL("the damaged file was imported");
    } catch (const KdbxDamagedError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(words), error.what());
    }
    // The reading had gone some way into the file when the damage showed.
    QVERIFY(seen > 2);
    // The entries already read must be gone again, and the credential from before must still be
    // there.
    QCOMPARE(stored(vault), QStringList{EXISTING});
}

void TestKeePassImport::cancel_or_lock_part_way_stores_nothing_data() {
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("words");
    QTest::newRow("cancelled") << false << "cancelled";
    QTest::newRow("the vault locks") << true << "The vault locked during the import";
}

// Stops an import from inside its progress callback, in one row by asking for it and in the other
// by locking the vault, and expects an ImportError and an unchanged vault file from both.
void TestKeePassImport::cancel_or_lock_part_way_stores_nothing() {
    QFETCH(bool, lock);
    QFETCH(QString, words);
    QByteArray body;
    // Notes of 200 letters make the file over 100 kB, some 26 blocks, so that progress is reported
    // several times. The letter changes with the entry and starts again after 26: entry 27 gets
    // "b".
    for (int i = 0; i < 300; ++i)
        body += entry("Entry " + QByteArray::number(i),
                      "<String><Key>Notes</Key><Value>" + QByteArray(200, char('a' + i % 26)) + "</Value></String>");
    KdbxWriter::Options options;
    options.gzip = false;
    options.block_size = 4096;
    UnlockedVault vault(MASTER);
    vault.add(QStringLiteral("Existing"), QStringLiteral("me"), QStringLiteral("pw0"));
    const QString path = vault.write_file(QStringLiteral("long.kdbx"), kdbx(document(body), options));
    qsizetype last_total = 0;
    QList<qsizetype> seen;
    try {
        // Returning false asks the import to stop. Up to half of the total the callback just
        // records what it is told.
        import_kdbx(vault, path, {}, [&](qsizetype done, qsizetype total) {
            seen << done;
            last_total = total;
            // Half way through the file, with entries in the open transaction already.
            if (done < total / 2)
                return true;
            if (!lock)
                return false;
            // The callback still returns true after locking, so the import has to notice the lock
            // by itself. With false, this row would test the cancel again.
            vault.vault().lock();
            return true;
        });
        QFAIL("the import went through");
    } catch (const ImportError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(words), error.what());
    }
    QVERIFY2(seen.size() > 3, qPrintable(QString::number(seen.size())));
    // Progress may stand still between two reports but must not go back.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(last_total > 0);
    // In the lock row the test's own session can no longer read anything, so the check needs the
    // separate session that stored() opens.
    QCOMPARE(stored(vault), QStringList{EXISTING});
}

// In the recycle_bin column, -1 stands for calling the import without choices, which tests the
// default itself.
void TestKeePassImport::keepassxc_csv_recycle_bin_data() {
    QTest::addColumn<int>("recycle_bin");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("marked");
    // "Gone" and "Gone deeper" lie in the bin or below it. The other groups with a similar name
    // stay: "Recycle Bin Archive" is a different name, "Mail/Recycle Bin" lies too deep, and a
    // bare "Recycle Bin" is itself the root.
    QTest::newRow("left out by default") << -1 << QStringList{"Mail", "Archive", "Nested", "Top"} << 2 << 0;
    QTest::newRow("marked when asked") << int(SetAside::Mark)
                                       << QStringList{"Mail", "Gone", "Archive", "Gone deeper", "Nested", "Top"} << 0
                                       << 2;
}

void TestKeePassImport::keepassxc_csv_recycle_bin() {
    QFETCH(int, recycle_bin);
    QFETCH(QStringList, titles);
    QFETCH(int, skipped);
    QFETCH(int, marked);
    // The peer's CSV export names every group from its root; its bin sits right below it.
    const QByteArray csv =
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
        "Modified\",\"Created\"\n"
        "\"Passwords/Mail\",\"Mail\",\"ana\",\"pw1\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
        "\"Passwords/Recycle Bin\",\"Gone\",\"ana\",\"pw2\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
        "\"Passwords/Recycle Bin Archive\",\"Archive\",\"ana\",\"pw3\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
        "\"Passwords/Recycle Bin/Old\",\"Gone deeper\",\"ana\",\"pw4\",\"\",\"a note\",\"\",\"0\",\"\",\"\"\n"
        "\"Passwords/Mail/Recycle Bin\",\"Nested\",\"ana\",\"pw5\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
        "\"Recycle Bin\",\"Top\",\"ana\",\"pw6\",\"\",\"\",\"\",\"0\",\"\",\"\"\n";
    UnlockedVault vault(MASTER);
    const QString path = vault.write_file(QStringLiteral("peer.csv"), csv);
    ImportChoices choices;
    if (recycle_bin >= 0)
        choices.recycle_bin = SetAside(recycle_bin);
    // The call without choices is kept separate, because passing a default ImportChoices would not
    // exercise the argument's own default.
    const ImportSummary summary =
        recycle_bin >= 0 ? vault.vault().import_csv(path, choices) : vault.vault().import_csv(path);
    QStringList stored_titles;
    for (const PlainCredential& credential : vault.credentials())
        stored_titles << credential.title;
    QCOMPARE(stored_titles, titles);
    QCOMPARE(summary.recycle_bin_skipped, skipped);
    QCOMPARE(summary.recycle_bin_marked, marked);
    // Index 3 is "Gone deeper", the fourth title in the marked row. Its Group line keeps
    // "Passwords", the root's name, which an import from KDBX leaves out.
    if (marked > 0)
        QCOMPARE(describe(vault.credentials()).at(3),
                 QStringLiteral("Gone deeper|ana|pw4|a note\nGroup: Passwords/Recycle Bin/Old\nRecycle Bin: yes"));
}

// The kind is stored as a number and compared as one. Rows with a refusal give just a part of the
// message, because the full text also depends on the path.
void TestKeePassImport::recognition_names_what_is_refused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("refusal"); // empty: imported
    using K = FileRecognizer::Kind;
    QTest::newRow("KDBX") << read_file(fixture("cli4.kdbx")) << int(K::Kdbx) << "";
    QTest::newRow("KeePass XML") << read_file(fixture("cli4.xml")) << int(K::KeePassXml) << "";
    // A header line without any records is enough to be taken for CSV.
    QTest::newRow("CSV") << QByteArray("name,url,username,password\n") << int(K::Csv) << "";
    QTest::newRow("a KeePass 1 file") << QByteArray::fromHex("03d9a29a65fb4bb501000300") << int(K::Other)
                                      << "is a KeePass 1 database (.kdb): not a vault, KDBX, XML or CSV file.";
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n", 8) << int(K::Other)
                               << "is a PNG image: not a vault, KDBX, XML or CSV file.";
    // The byte E9 opens a three-byte sequence in UTF-8, but a semicolon follows, so the text
    // cannot be UTF-8. That semicolon also ends the hex escape; a letter from a to f there would
    // be read as part of it.
    QTest::newRow("Windows text") << QByteArray("Caf\xE9;pw\n") << int(K::Other)
                                  << "is text that is not UTF-8 (perhaps Windows-1252 or Latin-1): not a vault";
}

void TestKeePassImport::recognition_names_what_is_refused() {
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(QString, refusal);
    UnlockedVault vault(MASTER);
    // The file gets a name without an extension, so the content alone has to decide the kind.
    const QString path = vault.write_file(QStringLiteral("picked"), content);
    const FileRecognizer::Recognition recognition = FileRecognizer::recognize(path);
    QCOMPARE(int(recognition.kind), kind);
    if (!refusal.isEmpty())
        QVERIFY2(FileRecognizer::refusal(path, recognition).contains(refusal),
                 qPrintable(FileRecognizer::refusal(path, recognition)));
}

// Checks the same vault file before, during and after another program's write, so that a busy
// vault is told apart from a file of the wrong kind and is accepted again later.
void TestKeePassImport::a_vault_another_program_writes_is_refused() {
    UnlockedVault other(QStringLiteral("other master"), QStringLiteral("other.db"));
    QCOMPARE(FileRecognizer::recognize(other.path()).kind, FileRecognizer::Kind::Vault);
    {
        // The writer holds the file until the end of this block. The braces are needed, as the
        // last check must run after it is destroyed.
        OtherWriter writer(other.path());
        // Without this check, a writer that failed to get hold of the file would make the next
        // comparison fail for a misleading reason.
        QVERIFY(writer.holding());
        const FileRecognizer::Recognition busy = FileRecognizer::recognize(other.path());
        QCOMPARE(busy.kind, FileRecognizer::Kind::BusyVault);
        QVERIFY2(FileRecognizer::refusal(other.path(), busy).contains(QLatin1String("another program is writing")),
                 qPrintable(FileRecognizer::refusal(other.path(), busy)));
    }
    // Once that program is done, the same file is a vault to merge again.
    QCOMPARE(FileRecognizer::recognize(other.path()).kind, FileRecognizer::Kind::Vault);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKeePassImport)
#include "test_keepass_import.moc"
