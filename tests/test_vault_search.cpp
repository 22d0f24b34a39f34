#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/search/notes_index.h"
#include "core/search/vault_search.h"
#include "core/storage/database.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTemporaryDir>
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

// An unlocked vault in a real file, filled through the services as the screen fills it.
struct Vault {
    QTemporaryDir dir;
    DatabaseService db{dir.filePath(QStringLiteral("vault.db"))};
    AuthService auth{db};

    Vault() {
        auth.initialize_master_password(MASTER);
        auth.login(MASTER);
    }

    std::vector<VaultListing> list() { return db.list_vault_items(*auth.current_user_id()); }

    qint64 add(const Row& row) {
        const SecureBytes* key = auth.get_session_key();
        return db.add_vault_item(*auth.current_user_id(), row.title, row.username,
                                 EncryptionService::encrypt(QStringLiteral("pw"), key),
                                 EncryptionService::encrypt(row.notes, key));
    }

    // Another program's change to the stored notes of one record.
    void set_notes(qint64 id, const std::optional<QString>& sealed) {
        SQLite::Database connection(db.db_path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(connection, "UPDATE vault_items SET notes_encrypted = ? WHERE id = ?");
        if (sealed)
            update.bind(1, sealed->toStdString());
        else
            update.bind(1);
        update.bind(2, static_cast<std::int64_t>(id));
        update.exec();
    }
};

// Runs a search to its end in one go.
QStringList titles_found(VaultSearch& search, const std::vector<VaultListing>& rows, const QString& text,
                         const SecureBytes& key) {
    search.start(text);
    if (!search.run(key, QDeadlineTimer::Forever))
        return {QStringLiteral("<not done>")};
    QStringList titles;
    for (std::size_t position : search.matches())
        titles << rows[position].title;
    return titles;
}

} // namespace

class TestVaultSearch : public QObject {
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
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

    Vault vault;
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

    const std::vector<VaultListing> rows = vault.db.list_vault_items(*vault.auth.current_user_id());
    VaultSearch search(vault.auth.notes_index());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, text, *vault.auth.get_session_key()), titles);
}

void TestVaultSearch::steps_give_the_same_result_as_one_run() {
    Vault vault;
    for (int i = 0; i < 1000; ++i)
        vault.add({QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i),
                   i % 7 == 0 ? QStringLiteral("the word needle is here") : QStringLiteral("nothing")});
    const std::vector<VaultListing> rows = vault.db.list_vault_items(*vault.auth.current_user_id());
    const SecureBytes& key = *vault.auth.get_session_key();

    VaultSearch search(vault.auth.notes_index());
    search.reset(rows);
    search.start(QStringLiteral("needle"));
    // A deadline that has passed still lets each step get somewhere, and never all the way.
    int steps = 0;
    while (!search.run(key, QDeadlineTimer(0))) {
        QVERIFY(!search.done());
        ++steps;
    }
    QVERIFY(steps > 1);
    const std::vector<std::size_t> stepped = search.matches();
    QCOMPARE(stepped.size(), std::size_t{1000 / 7 + 1});

    VaultSearch whole(vault.auth.notes_index());
    whole.reset(rows);
    whole.start(QStringLiteral("needle"));
    QVERIFY(whole.run(key, QDeadlineTimer::Forever));
    QCOMPARE(whole.matches(), stepped);
}

void TestVaultSearch::notes_are_decrypted_once_until_they_change() {
    Vault vault;
    for (int i = 0; i < 10; ++i)
        vault.add({QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i), QStringLiteral("plain")});
    const qint64 user = *vault.auth.current_user_id();
    const SecureBytes& key = *vault.auth.get_session_key();
    NotesIndex& index = vault.auth.notes_index();

    std::vector<VaultListing> rows = vault.db.list_vault_items(user);
    VaultSearch search(index);
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zq"), key), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{10});
    // A longer text and a fresh one alike find every note in the index.
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqx"), key), QStringList{});
    QCOMPARE(titles_found(search, rows, QStringLiteral("q"), key), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{10});

    // Another program changes one record's notes and deletes another: only the changed one is
    // opened again once the rows are read anew.
    vault.set_notes(rows[3].id, EncryptionService::encrypt(QStringLiteral("now with zqx"), &key));
    vault.db.delete_vault_item(rows[5].id);
    rows = vault.db.list_vault_items(user);
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqx"), key), QStringList{"Service 3"});
    QCOMPARE(index.decrypted_count(), std::size_t{11});
}

void TestVaultSearch::index_is_emptied_when_the_vault_locks() {
    Vault vault;
    vault.add({"Forum", "bob", "recovery codes"});
    const qint64 user = *vault.auth.current_user_id();
    const std::vector<VaultListing> rows = vault.db.list_vault_items(user);
    {
        VaultSearch search(vault.auth.notes_index());
        search.reset(rows);
        QCOMPARE(titles_found(search, rows, QStringLiteral("codes"), *vault.auth.get_session_key()),
                 QStringList{"Forum"});
    }
    QCOMPARE(vault.auth.notes_index().decrypted_count(), std::size_t{1});

    vault.auth.logout();
    QVERIFY(vault.auth.login(MASTER));
    // Nothing survived the lock: the same search opens the notes again under the new key.
    VaultSearch search(vault.auth.notes_index());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes"), *vault.auth.get_session_key()), QStringList{"Forum"});
    QCOMPARE(vault.auth.notes_index().decrypted_count(), std::size_t{2});
}

void TestVaultSearch::prepared_notes_serve_the_search() {
    Vault vault;
    for (int i = 0; i < 40; ++i)
        vault.add({QStringLiteral("Service %1").arg(i), QStringLiteral("user%1").arg(i),
                   i % 4 == 0 ? QStringLiteral("Needle inside") : QStringLiteral("plain")});
    const SecureBytes& key = *vault.auth.get_session_key();
    NotesIndex& index = vault.auth.notes_index();
    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(index);
    search.reset(rows);
    search.prepare(key);
    QTRY_VERIFY(!index.preparing());
    QCOMPARE(titles_found(search, rows, QStringLiteral("needle"), key).size(), 10);
    // Every note came from the thread; the search opened none itself.
    QCOMPARE(index.decrypted_count(), std::size_t{0});
    QCOMPARE(index.prepared_count(), std::size_t{40});

    // Changed by another program after the thread had opened it: its old text is never used.
    vault.set_notes(rows[1].id, EncryptionService::encrypt(QStringLiteral("now a needle"), &key));
    vault.set_notes(rows[0].id, EncryptionService::encrypt(QStringLiteral("no longer"), &key));
    search.prepare(key);
    rows = vault.list();
    search.reset(rows);
    const QStringList found = titles_found(search, rows, QStringLiteral("needle"), key);
    QVERIFY(found.contains(QStringLiteral("Service 1")));
    QVERIFY(!found.contains(QStringLiteral("Service 0")));
    QCOMPARE(found.size(), 10);
}

namespace {

// count records whose notes carry their number, every tenth also the word "needle", added in
// one transaction.
std::vector<VaultListing> add_numbered(Vault& vault, int count) {
    std::vector<NewVaultItem> items;
    const SecureBytes* key = vault.auth.get_session_key();
    for (int i = 0; i < count; ++i)
        items.push_back(
            {QStringLiteral("S%1").arg(i), QString(), EncryptionService::encrypt(QStringLiteral("pw"), key),
             EncryptionService::encrypt(QStringLiteral("Codes %1%2").arg(i).arg(i % 10 ? "" : " needle"), key)});
    vault.db.add_vault_items(*vault.auth.current_user_id(), items);
    return vault.list();
}

} // namespace

void TestVaultSearch::preparation_ends_with_the_lock() {
    Vault vault;
    const std::vector<VaultListing> rows = add_numbered(vault, 3000);
    {
        VaultSearch search(vault.auth.notes_index());
        search.reset(rows);
        search.prepare(*vault.auth.get_session_key());
        vault.auth.logout();
        // The threads were stopped and joined with the key.
        QVERIFY(!vault.auth.notes_index().preparing());
    }
    // Nothing they opened was kept: the search after the next unlock opens every note itself.
    QVERIFY(vault.auth.login(MASTER));
    NotesIndex& index = vault.auth.notes_index();
    const std::size_t prepared = index.prepared_count();
    VaultSearch search(index);
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("zqxj"), *vault.auth.get_session_key()), QStringList{});
    QCOMPARE(index.decrypted_count(), std::size_t{3000});
    QCOMPARE(index.prepared_count(), prepared);
}

void TestVaultSearch::threads_and_search_open_each_note_once() {
    Vault vault;
    // Enough rows for several threads where the machine has the cores.
    const int count = 20000;
    const std::vector<VaultListing> rows = add_numbered(vault, count);
    const SecureBytes& key = *vault.auth.get_session_key();
    NotesIndex& index = vault.auth.notes_index();
    VaultSearch search(index);
    search.reset(rows);
    search.prepare(key);
    // Typed at once: the search and the threads take the notes from each other.
    QCOMPARE(titles_found(search, rows, QStringLiteral("needle"), key).size(), count / 10);
    QTRY_VERIFY(!index.preparing());
    QCOMPARE(index.decrypted_count() + index.prepared_count(), std::size_t(count));
    QCOMPARE(titles_found(search, rows, QStringLiteral("s 19999"), key), QStringList{"S19999"});
    QCOMPARE(index.decrypted_count() + index.prepared_count(), std::size_t(count));
}

void TestVaultSearch::index_follows_a_new_master_password() {
    Vault vault;
    vault.add({"Forum", "bob", "recovery codes"});
    std::vector<VaultListing> rows = vault.list();
    VaultSearch search(vault.auth.notes_index());
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes"), *vault.auth.get_session_key()), QStringList{"Forum"});

    vault.auth.change_master_password(MASTER, QStringLiteral("another master password"));
    // The notes are sealed anew under a key kept where the old one was.
    rows = vault.list();
    search.reset(rows);
    QCOMPARE(titles_found(search, rows, QStringLiteral("codes"), *vault.auth.get_session_key()), QStringList{"Forum"});
}

QTEST_GUILESS_MAIN(TestVaultSearch)
#include "test_vault_search.moc"
