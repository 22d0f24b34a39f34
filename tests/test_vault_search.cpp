#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/search/notes_index.h"
#include "core/search/shown_text.h"
#include "core/search/vault_search.h"
#include "core/storage/database_service.h"
#include "core/storage/listing_bytes.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString MASTER = QStringLiteral("search master password");

struct Row {
    QString title;
    QString username;
    QString notes;
};

// An unlocked vault in a real file, filled through the vault as the screen fills it.
struct SearchVault {
    UnlockedVault file{MASTER};

    Vault& vault() const { return file.vault(); }
    std::vector<VaultListing> list() const { return vault().list().rows; }
    qint64 add(const Row& row) const { return vault().add(plain(row.title, row.username, "pw", row.notes)); }

    // The session key, derived here as an independent oracle: the vault never hands it out.
    SecureBytes key() const {
        return EncryptionService::derive_key(MASTER, Base64::decode(file.db().get_user()->salt).value());
    }

    // Another program's change to the stored notes of one record.
    void set_notes(qint64 id, const std::optional<QString>& sealed) const {
        SQLite::Database connection(file.path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(connection, "UPDATE vault_items SET notes_encrypted = ? WHERE id = ?");
        if (sealed)
            update.bind(1, sealed->toStdString());
        else
            update.bind(1);
        update.bind(2, static_cast<std::int64_t>(id));
        update.exec();
    }

    void remove_behind_its_back(qint64 id) const {
        SQLite::Database connection(file.path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement remove(connection, "DELETE FROM vault_items WHERE id = ?");
        remove.bind(1, static_cast<std::int64_t>(id));
        remove.exec();
    }
};

// Runs a search to its end in one go.
QStringList titles_found(VaultSearch& search, const std::vector<VaultListing>& rows, const QString& text) {
    search.start(text);
    if (!search.run(QDeadlineTimer::Forever))
        return {QStringLiteral("<not done>")};
    QStringList titles;
    for (std::size_t position : search.matches())
        titles << rows[position].title;
    return titles;
}

// The same search as the command line runs it once, over the listing read as the file's bytes.
QStringList titles_found_in_bytes(Vault& vault, const QString& text) {
    const ListingBytes rows = vault.listing_bytes(true);
    QStringList titles;
    for (std::size_t position : vault.search(rows, text))
        titles << QString::fromUtf8(rows.title(position));
    return titles;
}

// Listed notes whose bytes someone besides the listing holds: the index keeps the sealed notes
// it was made from, sharing the listing's buffers.
int notes_held_elsewhere(const std::vector<VaultListing>& rows) {
    int held = 0;
    for (const VaultListing& row : rows)
        if (row.notes_encrypted && !row.notes_encrypted->isDetached())
            ++held;
    return held;
}

} // namespace

class TestVaultSearch : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void names_are_lowered_as_shown_data();
    void names_are_lowered_as_shown();
    void a_search_over_the_files_bytes_shares_out_the_rows();
    void renamed_records_are_lowered_anew();
    void steps_give_the_same_result_as_one_run();
    void notes_are_decrypted_once_until_they_change();
    void index_is_emptied_when_the_vault_locks();
    void prepared_notes_serve_the_search();
    void preparation_ends_with_the_lock();
    void threads_and_search_open_each_note_once();
    void index_follows_a_new_master_password();
};

void TestVaultSearch::matches_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("empty text shows every row")
        << "" << QStringList{"Webmail", "Bank", "Forum", "Empty", "Broken", "Null"};
    QTest::newRow("service, any case") << "MAIL" << QStringList{"Webmail"};
    QTest::newRow("service's own capitals") << "webm" << QStringList{"Webmail"};
    QTest::newRow("account") << "alice@" << QStringList{"Bank"};
    QTest::newRow("notes only") << "recovery" << QStringList{"Forum"};
    QTest::newRow("notes lower-cased like the text") << QString::fromUtf8("\u00c4rger") << QStringList{"Forum"};
    QTest::newRow("service before notes") << "bank" << QStringList{"Bank"};
    QTest::newRow("nowhere") << "zqxj" << QStringList{};
    QTest::newRow("unreadable notes never match") << "secret" << QStringList{};
    QTest::newRow("notes beyond the basic plane") << QString::fromUtf8("\U0001F511 key") << QStringList{"Forum"};
    // No keyboard gives one, but a lone half of a pair still compares as it always did.
    QTest::newRow("a lone surrogate") << QString(QChar(0xD83D)) << QStringList{"Forum"};
}

void TestVaultSearch::matches() {
    QFETCH(QString, text);
    QFETCH(QStringList, titles);

    SearchVault vault;
    vault.add({"Webmail", "me@example.com", "mail notes"});
    vault.add({"Bank", "alice@example.com", "bank pin"});
    vault.add({"Forum", "bob", QString::fromUtf8("Recovery codes, \u00c4RGER, \U0001F511 Key")});
    vault.add({"Empty", "carol", ""});
    const qint64 broken = vault.add({"Broken", "dave", "x"});
    const qint64 null_notes = vault.add({"Null", "erin", "x"});
    // Notes sealed under another key, and no notes at all.
    SecureBytes other_key(EncryptionService::KEY_LENGTH);
    vault.set_notes(broken, EncryptionService::encrypt(QStringLiteral("secret"), &other_key));
    vault.set_notes(null_notes, std::nullopt);

    const std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, text), titles);
    QCOMPARE(titles_found_in_bytes(vault.vault(), text), titles);
}

void TestVaultSearch::names_are_lowered_as_shown_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    const QString cell(ShownText::CELL_CHARACTERS, QLatin1Char('a'));
    QTest::newRow("service beyond ASCII, any case")
        << QString::fromUtf8("\u00dcberweisung") << "bob" << QString::fromUtf8("\u00fcBER") << true;
    QTest::newRow("account beyond ASCII, any case")
        << "Bank" << QString::fromUtf8("J\u00f6rg") << QString::fromUtf8("J\u00d6RG") << true;
    QTest::newRow("ASCII service of a row whose account is not")
        << "Bank" << QString::fromUtf8("J\u00f6rg") << "BANK" << true;
    QTest::newRow("ASCII beyond what a cell shows") << cell + "Tail"
                                                    << "bob"
                                                    << "tail" << false;
    QTest::newRow("ASCII up to the cut") << cell + "Tail"
                                         << "bob"
                                         << "aaaa" << true;
    QTest::newRow("the cut's ellipsis") << cell + "Tail"
                                        << "bob" << QString::fromUtf8("a\u2026") << true;
    QTest::newRow("beyond ASCII only past the cut")
        << cell + QString::fromUtf8("\u00dc") << "bob" << QString::fromUtf8("\u00fc") << false;
    QTest::newRow("beyond ASCII, cut") << QString::fromUtf8("\u00dc") + cell + "Tail"
                                       << "bob"
                                       << "tail" << false;
    QTest::newRow("beyond ASCII, before the cut")
        << QString::fromUtf8("\u00dc") + cell << "bob" << QString::fromUtf8("\u00fca") << true;
    QTest::newRow("long account cut too") << "Bank" << cell + "Tail"
                                          << "tail" << false;
}

void TestVaultSearch::names_are_lowered_as_shown() {
    QFETCH(QString, title);
    QFETCH(QString, username);
    QFETCH(QString, text);
    QFETCH(bool, found);

    SearchVault vault;
    vault.add({"Other", "eve", "notes"});
    vault.add({title, username, "notes"});
    const std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, text), found ? QStringList{title} : QStringList{});
    QCOMPARE(titles_found_in_bytes(vault.vault(), text), found ? QStringList{title} : QStringList{});
}

void TestVaultSearch::a_search_over_the_files_bytes_shares_out_the_rows() {
    // Enough rows for threads beside the caller's, with matches in the names and in the notes
    // spread over all of them.
    constexpr int ROWS = 20000;
    SearchVault vault;
    std::vector<PlainCredential> credentials;
    for (int i = 0; i < ROWS; ++i)
        credentials.push_back(
            plain(i % 997 == 0 ? QStringLiteral("Needle %1").arg(i) : QStringLiteral("Site %1").arg(i),
                  QStringLiteral("user%1").arg(i), QStringLiteral("pw"),
                  i % 1009 == 0 ? QStringLiteral("the NEEDLE is here") : QStringLiteral("nothing")));
    vault.vault().add(credentials);
    const std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    for (const QString& text : {QStringLiteral("needle"), QStringLiteral("zqxj"), QStringLiteral("site 1")}) {
        const QStringList expected = titles_found(search, rows, text);
        QVERIFY(text == QStringLiteral("zqxj") || expected.size() > 20);
        QCOMPARE(titles_found_in_bytes(vault.vault(), text), expected);
    }
}

void TestVaultSearch::renamed_records_are_lowered_anew() {
    SearchVault vault;
    const qint64 first = vault.add({QString::fromUtf8("\u00c4lteste"), "bob", "notes"});
    vault.add({QString::fromUtf8("Gr\u00fcn"), "carol", "notes"});
    const qint64 third = vault.add({"Plain", QString::fromUtf8("Ren\u00e9"), "notes"});
    vault.add({QString::fromUtf8("\u00d6l"), "dave", "notes"});
    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("\u00f6l")), QStringList{QString::fromUtf8("\u00d6l")});

    // Rows shift under the ones whose lowering is kept, and a renamed one is lowered again.
    vault.remove_behind_its_back(first);
    const std::optional<VaultItem> renamed = vault.vault().record(third);
    QVERIFY(renamed);
    QCOMPARE(
        vault.vault().update(*renamed, plain(QString::fromUtf8("Neu \u00dc"), QString::fromUtf8("Zo\u00eb"), "pw")),
        WriteOutcome::Written);
    rows = vault.list();
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("\u00e4l")), QStringList{});
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("ren\u00e9")), QStringList{});
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("zo\u00cb")), QStringList{QString::fromUtf8("Neu \u00dc")});
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("GR\u00dcN")), QStringList{QString::fromUtf8("Gr\u00fcn")});
    QCOMPARE(titles_found(search, rows, QString::fromUtf8("\u00f6l")), QStringList{QString::fromUtf8("\u00d6l")});
}

void TestVaultSearch::steps_give_the_same_result_as_one_run() {
    SearchVault vault;
    std::vector<PlainCredential> credentials;
    for (int i = 0; i < 1000; ++i)
        credentials.push_back(
            plain(QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i), "pw",
                  i % 7 == 0 ? QStringLiteral("the word needle is here") : QStringLiteral("nothing")));
    vault.vault().add(credentials);
    const std::vector<VaultListing> rows = vault.list();

    VaultSearch search(vault.vault());
    search.reset(rows);
    search.start(QStringLiteral("needle"));
    // A deadline that has passed still lets each step get somewhere, and never all the way.
    int steps = 0;
    while (!search.run(QDeadlineTimer(0))) {
        QVERIFY(!search.done());
        ++steps;
    }
    QVERIFY(steps > 1);
    const std::vector<std::size_t> stepped = search.matches();
    QCOMPARE(stepped.size(), std::size_t{1000 / 7 + 1});

    VaultSearch whole(vault.vault());
    whole.reset(rows);
    whole.start(QStringLiteral("needle"));
    QVERIFY(whole.run(QDeadlineTimer::Forever));
    QCOMPARE(whole.matches(), stepped);
}

void TestVaultSearch::notes_are_decrypted_once_until_they_change() {
    SearchVault vault;
    for (int i = 0; i < 10; ++i)
        vault.add({QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i), QStringLiteral("plain")});
    const NotesIndex& index = vault.vault().notes_index();

    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zq")), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{10});
    // A longer text and a fresh one alike find every note in the index.
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqx")), QStringList{});
    QCOMPARE(titles_found(search, rows, QStringLiteral("q")), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{10});

    // Another program changes one record's notes and deletes another: only the changed one is
    // opened again once the rows are read anew.
    const SecureBytes key = vault.key();
    vault.set_notes(rows[3].id, EncryptionService::encrypt(QStringLiteral("now with zqx"), &key));
    vault.remove_behind_its_back(rows[5].id);
    rows = vault.list();
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqx")), QStringList{"Service 3"});
    QCOMPARE(index.decrypted_count(), std::size_t{11});
}

void TestVaultSearch::index_is_emptied_when_the_vault_locks() {
    SearchVault vault;
    vault.add({"Forum", "bob", "recovery codes"});
    vault.add({"Mail", "eve", "mail notes"});
    const std::vector<VaultListing> rows = vault.list();
    {
        VaultSearch search(vault.vault());
        search.reset(rows);
        QCOMPARE(titles_found(search, rows, QStringLiteral("codes")), QStringList{"Forum"});
        QCOMPARE(vault.vault().notes_index().decrypted_count(), std::size_t{2});
        QCOMPARE(notes_held_elsewhere(rows), 2);

        vault.vault().lock();
        // Every entry was dropped, so nothing holds the listing's notes any more; the search
        // refuses to go on instead of opening them again.
        QCOMPARE(notes_held_elsewhere(rows), 0);
        search.start(QStringLiteral("mail"));
        QVERIFY_THROWS_EXCEPTION(VaultLockedError, search.run(QDeadlineTimer::Forever));
        QCOMPARE(notes_held_elsewhere(rows), 0);
    }

    // The next unlock's vault opens the notes itself, under its own key.
    const std::unique_ptr<Vault> unlocked = vault.file.auth().unlock(MASTER);
    QVERIFY(unlocked);
    VaultSearch search(*unlocked);
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes")), QStringList{"Forum"});
    QCOMPARE(unlocked->notes_index().decrypted_count(), std::size_t{2});
}

void TestVaultSearch::prepared_notes_serve_the_search() {
    SearchVault vault;
    for (int i = 0; i < 40; ++i)
        vault.add({QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i),
                   i % 4 == 0 ? QStringLiteral("Needle inside") : QStringLiteral("plain")});
    const NotesIndex& index = vault.vault().notes_index();
    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    search.prepare();
    QTRY_VERIFY(!index.preparing());
    QCOMPARE(titles_found(search, rows, QStringLiteral("needle")).size(), 10);
    // Every note came from the thread; the search opened none itself.
    QCOMPARE(index.decrypted_count(), std::size_t{0});
    QCOMPARE(index.prepared_count(), std::size_t{40});

    // Changed by another program after the thread had opened it: its old text is never used.
    const SecureBytes key = vault.key();
    vault.set_notes(rows[1].id, EncryptionService::encrypt(QStringLiteral("now a needle"), &key));
    vault.set_notes(rows[0].id, EncryptionService::encrypt(QStringLiteral("no longer"), &key));
    search.prepare();
    rows = vault.list();
    search.reset(rows);
    const QStringList found = titles_found(search, rows, QStringLiteral("needle"));
    QVERIFY(found.contains(QStringLiteral("Service 1")));
    QVERIFY(!found.contains(QStringLiteral("Service 0")));
    QCOMPARE(found.size(), 10);
}

namespace {

// count records whose notes carry their number, every tenth also the word "needle", added in
// one transaction.
std::vector<VaultListing> add_numbered(const SearchVault& vault, int count) {
    std::vector<PlainCredential> credentials;
    for (int i = 0; i < count; ++i)
        credentials.push_back(plain(QStringLiteral("S%1").arg(i), QString(), QStringLiteral("pw"),
                                    QStringLiteral("Codes %1%2").arg(i).arg(i % 10 ? "" : " needle")));
    vault.vault().add(credentials);
    return vault.list();
}

} // namespace

void TestVaultSearch::preparation_ends_with_the_lock() {
    SearchVault vault;
    const std::vector<VaultListing> rows = add_numbered(vault, 3000);
    {
        VaultSearch search(vault.vault());
        search.reset(rows);
        search.prepare();
        vault.vault().lock();
        // The threads were stopped and joined with the key, and nothing they opened was kept.
        QVERIFY(!vault.vault().notes_index().preparing());
        QCOMPARE(notes_held_elsewhere(rows), 0);
    }
    // The search after the next unlock opens every note itself.
    const std::unique_ptr<Vault> unlocked = vault.file.auth().unlock(MASTER);
    QVERIFY(unlocked);
    const NotesIndex& index = unlocked->notes_index();
    VaultSearch search(*unlocked);
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqxj")), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{3000});
    QCOMPARE(index.prepared_count(), std::size_t{0});
}

void TestVaultSearch::threads_and_search_open_each_note_once() {
    SearchVault vault;
    // Enough rows for several threads where the machine has the cores.
    const int count = 20000;
    const std::vector<VaultListing> rows = add_numbered(vault, count);
    const NotesIndex& index = vault.vault().notes_index();
    VaultSearch search(vault.vault());
    search.reset(rows);
    search.prepare();
    // Typed at once: the search and the threads take the notes from each other.
    QCOMPARE(titles_found(search, rows, QStringLiteral("needle")).size(), count / 10);
    QTRY_VERIFY(!index.preparing());
    QCOMPARE(index.decrypted_count() + index.prepared_count(), std::size_t(count));
    QCOMPARE(titles_found(search, rows, QStringLiteral("s 19999")), QStringList{"S19999"});
    QCOMPARE(index.decrypted_count() + index.prepared_count(), std::size_t(count));
}

void TestVaultSearch::index_follows_a_new_master_password() {
    SearchVault vault;
    vault.add({"Forum", "bob", "recovery codes"});
    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.vault());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes")), QStringList{"Forum"});
    QCOMPARE(vault.vault().notes_index().decrypted_count(), std::size_t{1});

    vault.vault().change_master_password(MASTER, QStringLiteral("another master password"));
    // What was opened under the old key was dropped with it.
    QCOMPARE(notes_held_elsewhere(rows), 0);
    // The notes are sealed anew under the key that took the old one's place.
    rows = vault.list();
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes")), QStringList{"Forum"});
    QCOMPARE(vault.vault().notes_index().decrypted_count(), std::size_t{2});
}

QTEST_GUILESS_MAIN(TestVaultSearch)
#include "test_vault_search.moc"
