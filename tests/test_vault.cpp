// The unlocked vault as its callers use it: writes that refuse a record someone else changed, the
// listing that follows every change, and the lock, after which nothing can be read or written.

#include "core/auth_service.h"
#include "core/search/vault_search.h"
#include "core/storage/database_service.h"
#include "core/transfer/import_service.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString MASTER = QStringLiteral("vault test master");

// Every stored column of every record, as another program reads the file.
QList<QStringList> stored_rows(const QString& path) {
    SQLite::Database file(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file, "SELECT * FROM vault_items ORDER BY id");
    QList<QStringList> rows;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < query.getColumnCount(); ++i)
            row << (query.getColumn(i).isNull() ? QStringLiteral("<null>")
                                                : QString::fromStdString(query.getColumn(i).getString()));
        rows << row;
    }
    return rows;
}

void execute(const QString& path, const QString& sql) {
    SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE).exec(sql.toStdString());
}

QStringList ids_and_titles(const std::vector<VaultListing>& rows) {
    QStringList shown;
    for (const VaultListing& row : rows)
        shown << QStringLiteral("%1:%2").arg(row.id).arg(row.title);
    return shown;
}

// Another copy of the program on the same file, unlocked with the same password.
struct OtherSession {
    DatabaseService db;
    AuthService auth{db};
    std::unique_ptr<Vault> vault = auth.unlock(MASTER);

    explicit OtherSession(const QString& path) : db(path) {}
};

} // namespace

class TestVault : public QObject {
    Q_OBJECT

private slots:
    void writes_refuse_a_record_changed_elsewhere_data();
    void writes_refuse_a_record_changed_elsewhere();
    void reread_follows_every_change_data();
    void reread_follows_every_change();
    void a_failed_reread_keeps_the_rows();
    void lock_refuses_every_operation_data();
    void lock_refuses_every_operation();
    void lock_wipes_what_the_session_opened();
};

// Who changed the record between the caller's read and its write: nobody, another program
// writing the file directly, or another copy of the program through its own vault.
void TestVault::writes_refuse_a_record_changed_elsewhere_data() {
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("change");
    QTest::addColumn<WriteOutcome>("outcome");
    for (const auto& [remove, name] : {std::pair{false, "update"}, std::pair{true, "remove"}}) {
        QTest::addRow("%s, nobody changed it", name) << remove << "none" << WriteOutcome::Written;
        QTest::addRow("%s, another program renamed it", name)
            << remove << "sql rename" << WriteOutcome::ChangedElsewhere;
        QTest::addRow("%s, another program deleted it", name)
            << remove << "sql delete" << WriteOutcome::ChangedElsewhere;
        QTest::addRow("%s, another copy changed its password", name)
            << remove << "session update" << WriteOutcome::ChangedElsewhere;
        QTest::addRow("%s, another copy removed it", name)
            << remove << "session remove" << WriteOutcome::ChangedElsewhere;
    }
}

void TestVault::writes_refuse_a_record_changed_elsewhere() {
    QFETCH(bool, remove);
    QFETCH(QString, change);
    QFETCH(WriteOutcome, outcome);
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    const qint64 id = vault.add(plain(QStringLiteral("Mail"), QStringLiteral("me"), QStringLiteral("old pw")));
    file.add(QStringLiteral("Bank"), QStringLiteral("me"), QStringLiteral("bank pw"));
    const VaultItem seen = vault.record(id).value();

    if (change == "sql rename") {
        execute(file.path(), QStringLiteral("UPDATE vault_items SET title = 'Webmail' WHERE id = %1").arg(id));
    } else if (change == "sql delete") {
        execute(file.path(), QStringLiteral("DELETE FROM vault_items WHERE id = %1").arg(id));
    } else if (change != "none") {
        OtherSession other(file.path());
        QVERIFY(other.vault);
        const VaultItem theirs = other.vault->record(id).value();
        const WriteOutcome written =
            change == "session update" ? other.vault->update(theirs, plain(QStringLiteral("Mail"), QStringLiteral("me"),
                                                                           QStringLiteral("their pw")))
                                       : other.vault->remove(theirs);
        QCOMPARE(written, WriteOutcome::Written);
    }
    const QList<QStringList> before = stored_rows(file.path());
    const std::optional<quint32> counter = file.db().file_change_counter();

    const WriteOutcome written =
        remove ? vault.remove(seen)
               : vault.update(seen, plain(QStringLiteral("Mail"), QStringLiteral("me"), QStringLiteral("new pw")));
    QCOMPARE(written, outcome);
    if (outcome == WriteOutcome::ChangedElsewhere) {
        // Nothing written, not even an empty commit; the other change stands.
        QCOMPARE(stored_rows(file.path()), before);
        QCOMPARE(file.db().file_change_counter(), counter);
        return;
    }
    const std::optional<VaultItem> now = vault.record(id);
    QCOMPARE(now.has_value(), !remove);
    if (!remove)
        QCOMPARE(vault.password_of(*now)->text(), QStringLiteral("new pw"));
    // The other record is untouched either way.
    QVERIFY(describe(file.credentials()).contains(QStringLiteral("Bank|me|bank pw|")));
    QCOMPARE(stored_rows(file.path()).size(), remove ? 1 : 2);
}

// What happened to the file after the listing was read. After this vault's own additions alone
// the reread fetches only the new rows; a shortcut taken after anything else would miss the
// change, so each ends as a listing read afresh.
void TestVault::reread_follows_every_change_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << "none";
    QTest::newRow("an addition of its own") << "add";
    QTest::newRow("several of its own at once") << "add many";
    QTest::newRow("an edit of its own") << "update";
    QTest::newRow("a removal of its own") << "remove";
    QTest::newRow("an edit of its own after an addition") << "add, update";
    QTest::newRow("another copy's addition") << "other add";
    QTest::newRow("another program's rename") << "sql rename";
}

void TestVault::reread_follows_every_change() {
    QFETCH(QString, change);
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    file.add(QStringLiteral("First"), QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("n1"));
    file.add(QStringLiteral("Second"), QStringLiteral("b"), QStringLiteral("p"), QStringLiteral("n2"));
    VaultRows rows = vault.list();
    QVERIFY(!vault.changed_since(rows));

    if (change.startsWith("add,")) {
        file.add(QStringLiteral("Third"), QStringLiteral("c"), QStringLiteral("p"));
        change = change.mid(5);
    }
    if (change == "add") {
        file.add(QStringLiteral("Third"), QStringLiteral("c"), QStringLiteral("p"));
    } else if (change == "add many") {
        std::vector<PlainCredential> batch;
        batch.push_back(plain(QStringLiteral("Third"), QStringLiteral("c"), QStringLiteral("p")));
        batch.push_back(plain(QStringLiteral("Fourth"), QStringLiteral("d"), QStringLiteral("p")));
        vault.add(batch);
    } else if (change == "update") {
        QCOMPARE(vault.update(vault.record(rows.rows.back().id).value(),
                              plain(QStringLiteral("Renamed"), QStringLiteral("b"), QStringLiteral("p"))),
                 WriteOutcome::Written);
    } else if (change == "remove") {
        QCOMPARE(vault.remove(vault.record(rows.rows.front().id).value()), WriteOutcome::Written);
    } else if (change == "other add") {
        OtherSession other(file.path());
        other.vault->add(plain(QStringLiteral("Theirs"), QStringLiteral("t"), QStringLiteral("p")));
    } else if (change == "sql rename") {
        execute(file.path(), QStringLiteral("UPDATE vault_items SET title = 'Renamed' WHERE title = 'Second'"));
    }
    QCOMPARE(vault.changed_since(rows), change != "none");

    vault.reread(rows);
    QCOMPARE(ids_and_titles(rows.rows), ids_and_titles(vault.list().rows));
    QVERIFY(!vault.changed_since(rows));
}

void TestVault::a_failed_reread_keeps_the_rows() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    file.add(QStringLiteral("First"), QStringLiteral("a"), QStringLiteral("p"));
    VaultRows rows = vault.list();
    const QStringList before = ids_and_titles(rows.rows);
    const std::optional<quint32> counter = rows.counter;
    // A title that is no UTF-8 makes the whole read fail.
    execute(file.path(), QStringLiteral("UPDATE vault_items SET title = CAST(X'C328' AS TEXT)"));
    QVERIFY(vault.changed_since(rows));
    QVERIFY_THROWS_EXCEPTION(std::exception, vault.reread(rows));
    QCOMPARE(ids_and_titles(rows.rows), before);
    QCOMPARE(rows.counter, counter);
}

namespace {

// What each operation is handed after the lock: a record and a listing seen while unlocked, and
// files to import from, to merge and to write to.
struct Locked {
    UnlockedVault file{MASTER};
    UnlockedVault other{QStringLiteral("other master"), QStringLiteral("other.db")};
    VaultItem seen;
    VaultRows rows;
    QString csv;
    QString target;
};

using Operation = std::function<void(Locked&)>;

const std::map<QString, Operation>& operations() {
    static const std::map<QString, Operation> all{
        {"list", [](Locked& l) { l.file.vault().list(); }},
        {"changed_since", [](Locked& l) { l.file.vault().changed_since(l.rows); }},
        {"reread", [](Locked& l) { l.file.vault().reread(l.rows); }},
        {"record", [](Locked& l) { l.file.vault().record(l.seen.id); }},
        {"records", [](Locked& l) { l.file.vault().records(); }},
        {"password_of", [](Locked& l) { l.file.vault().password_of(l.seen); }},
        {"notes_of", [](Locked& l) { l.file.vault().notes_of(l.seen); }},
        {"add", [](Locked& l) { l.file.vault().add(plain("New", "n", "p")); }},
        {"add a batch",
         [](Locked& l) {
             std::vector<PlainCredential> batch;
             batch.push_back(plain("New", "n", "p"));
             l.file.vault().add(batch);
         }},
        {"update", [](Locked& l) { l.file.vault().update(l.seen, plain("Mail", "me", "changed")); }},
        {"remove", [](Locked& l) { l.file.vault().remove(l.seen); }},
        {"audit", [](Locked& l) { l.file.vault().audit(); }},
        {"change_master_password", [](Locked& l) { l.file.vault().change_master_password(MASTER, "new master"); }},
        {"import_csv", [](Locked& l) { l.file.vault().import_csv(l.csv); }},
        {"merge_vault", [](Locked& l) { l.file.vault().merge_vault(l.other.path(), "other master"); }},
        {"export_csv", [](Locked& l) { l.file.vault().export_csv(l.target); }},
        {"back_up", [](Locked& l) { l.file.vault().back_up(l.target); }},
        {"snapshot", [](Locked& l) { l.file.vault().snapshot(); }},
        {"prepare_notes", [](Locked& l) { l.file.vault().prepare_notes(l.rows.rows); }},
        {"lowered_notes", [](Locked& l) { l.file.vault().lowered_notes(0, l.rows.rows.front()); }},
        {"search",
         [](Locked& l) {
             VaultSearch search(l.file.vault());
             search.reset(l.rows.rows);
             search.start(QStringLiteral("notes"));
             search.run(QDeadlineTimer::Forever);
         }},
    };
    return all;
}

} // namespace

// The change of master password's key work is left out: it runs on a thread beside the window,
// where the lock may come meanwhile, and touches nothing of the session; its application is
// refused (test_rekey). An import says that nothing of it was stored, as for its other refusals.
void TestVault::lock_refuses_every_operation_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("import");
    for (const auto& [name, run] : operations())
        QTest::newRow(qPrintable(name)) << name << (name == "import_csv" || name == "merge_vault");
}

void TestVault::lock_refuses_every_operation() {
    QFETCH(QString, operation);
    QFETCH(bool, import);
    Locked locked;
    Vault& vault = locked.file.vault();
    const qint64 id = vault.add(
        plain(QStringLiteral("Mail"), QStringLiteral("me"), QStringLiteral("short"), QStringLiteral("mail notes")));
    locked.seen = vault.record(id).value();
    locked.rows = vault.list();
    locked.other.add(QStringLiteral("Theirs"), QStringLiteral("t"), QStringLiteral("p"));
    locked.csv =
        locked.file.write_file(QStringLiteral("import.csv"), "name,url,username,password\nImported,,someone,secret\n");
    // An existing file, as the backup's copy needs one.
    locked.target = locked.file.write_file(QStringLiteral("target"), QByteArray());
    const QStringList files = QDir(locked.file.dir_path(QString())).entryList(QDir::Files);
    const QByteArray before = read_file(locked.file.path());

    vault.lock();
    QVERIFY(!vault.is_unlocked());
    if (import) {
        try {
            operations().at(operation)(locked);
            QFAIL("imported");
        } catch (const ImportError& refused) {
            QCOMPARE(QString::fromUtf8(refused.what()), QStringLiteral("The vault is locked. Nothing was imported."));
        }
    } else {
        QVERIFY_THROWS_EXCEPTION(VaultLockedError, operations().at(operation)(locked));
    }
    QCOMPARE(read_file(locked.file.path()), before);
    QCOMPARE(read_file(locked.target), QByteArray());
    QCOMPARE(QDir(locked.file.dir_path(QString())).entryList(QDir::Files), files);
}

void TestVault::lock_wipes_what_the_session_opened() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    std::vector<PlainCredential> credentials;
    for (int i = 0; i < 500; ++i)
        credentials.push_back(
            plain(QStringLiteral("S%1").arg(i), QString(), QStringLiteral("p"), QStringLiteral("notes %1").arg(i)));
    vault.add(credentials);
    const VaultRows rows = vault.list();
    VaultSearch search(vault);
    search.reset(rows.rows);
    search.prepare();
    search.start(QStringLiteral("notes 4"));
    QVERIFY(search.run(QDeadlineTimer::Forever));
    QCOMPARE(search.matches().size(), std::size_t(111));
    // The index keeps the sealed notes it opened, sharing the listing's buffers.
    const auto held = [&] {
        int count = 0;
        for (const VaultListing& row : rows.rows)
            count += row.notes_encrypted->isDetached() ? 0 : 1;
        return count;
    };
    QCOMPARE(held(), 500);

    vault.lock();
    QVERIFY(!vault.notes_index().preparing());
    QCOMPARE(held(), 0);
    // Who and where the session was stays known to the screens that outlive it.
    QCOMPARE(vault.path(), file.path());
    QCOMPARE(vault.user_id(), file.db().get_user()->id);
    // A second lock, as when the window goes after a lock, changes nothing.
    vault.lock();
    QVERIFY(!vault.is_unlocked());
}

QTEST_GUILESS_MAIN(TestVault)
#include "test_vault.moc"
