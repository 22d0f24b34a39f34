/*
 * Drives DatabaseService against real SQLite files and checks the outcome mostly through separate
 * raw connections, so that what is compared has been committed to the file. Before each test, and
 * each row of a data table, init makes a new temporary directory in dir_ and points path_ at a
 * vault that does not exist yet; constructing a DatabaseService on it creates the tables. Raw
 * connections also play the other program that changes, damages or locks the vault between two
 * calls of the service. The time zone set in initTestCase holds for the whole run, and the
 * expected local time stamps depend on it.
 */
#include "core/storage/database_service.h"
#include "core/storage/listing_bytes.h"
#include "core/storage/listing_reader.h"
#include "support/refusing_table.h"
#include "support/unlocked_vault.h"
#include "support/write_barrier.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Whole seconds without a fraction, the form SQLite's CURRENT_TIMESTAMP gives.
const QRegularExpression UTC_STAMP(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
// The fraction has exactly six digits or is missing altogether, point included.
const QRegularExpression LOCAL_STAMP(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?$"));

// Written in the same fixed-width form as the stored UTC stamps, so comparing the strings compares
// the times.
QString utc_now() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs f and returns the message of the SQLite::Exception it throws; fails the test otherwise.
template <typename F> QString sqlite_error_of(F&& f, int* code = nullptr) {
    // Just SQLite::Exception is caught here; another kind of exception passes through to the test
    // framework.
    try {
        f();
    } catch (const SQLite::Exception& e) {
        // Tests that look only at the message pass no code pointer.
        if (code) {
            *code = e.getErrorCode();
        }
        return QString::fromUtf8(e.what());
    }
    // Equals none of the expected messages, so the caller's QCOMPARE fails and shows that nothing
    // was thrown.
    return QStringLiteral("<no SQLite::Exception>");
}

} // namespace

// The slots share no vault: each run starts from the state init leaves, so their order does not
// matter. Only the time zone carries over from one to the next.
class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void schema_text_data();
    void schema_text();
    void new_file_gets_schema_and_one_meta_row();
    void failing_create_keeps_earlier_tables();
    void unusable_file_reports_engine_error_data();
    void unusable_file_reports_engine_error();

    void owner_and_settings_rows();
    void first_matching_row_wins();
    void create_user_stores_both_rows_or_neither();

    void texts_come_back_as_stored_data();
    void texts_come_back_as_stored();
    void invalid_utf8_is_an_error_data();
    void invalid_utf8_is_an_error();
    void item_time_stamps();
    void items_in_creation_order();
    void listing_holds_what_the_table_needs();
    void change_counter_follows_every_commit();
    void only_own_additions_since_data();
    void only_own_additions_since();
    void batch_stores_each_text_as_its_utf8();
    void batch_ids_and_side_writes_follow_the_items_data();
    void batch_ids_and_side_writes_follow_the_items();
    void listing_after_an_id();
    void listing_bytes_hold_what_the_listing_holds_data();
    void listing_bytes_hold_what_the_listing_holds();
    void listing_in_parts_refuses_the_first_bad_name();
    void part_without_a_connection_is_read_by_the_first();
    void relisting_shares_only_unchanged_texts();
    void unmatched_ids_change_nothing();
    void writes_refuse_a_record_no_longer_as_seen_data();
    void writes_refuse_a_record_no_longer_as_seen();
    void remove_vault_files_data();
    void remove_vault_files();
    void a_vault_the_user_may_not_remove_stays_whole();
    void write_fails_after_busy_wait();

    void local_timestamp_form_data();
    void local_timestamp_form();

private:
    // Opens a new connection per call, without the create flag, so a missing vault is an error
    // rather than a new empty file. In raw()->exec(...) the connection is a temporary and closes
    // at the end of that statement, which leaves no lock behind for the service's next write.
    std::unique_ptr<SQLite::Database> raw() const {
        return std::make_unique<SQLite::Database>(path_.toStdString(), SQLite::OPEN_READWRITE);
    }
    // Every row of a query as texts, NULL written as <null>.
    QList<QStringList> rows(const QString& sql) const;
    // QList::value gives a default for a missing index, so a query without rows yields an empty
    // string, while a stored NULL yields <null>.
    QString one(const QString& sql) const { return rows(sql).value(0).value(0); }

    // Owns the directory: replacing or destroying the object deletes the directory with the vault
    // and whatever lies beside it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// In the POSIX notation for TZ the sign is reversed: XST-05:30 is a zone five and a half hours
// ahead of UTC. A UTC stamp taken for a local one is therefore off by 5:30 and falls outside the
// bounds the tests take around a call.
void TestDatabase::initTestCase() {
    // A zone far from UTC, half-hour offset included, tells local stamps from UTC ones.
    qputenv("TZ", "XST-05:30");
    // Makes the C library take up the changed TZ variable for conversions from here on.
    tzset();
}

void TestDatabase::init() {
    // The assignment also deletes the directory of the run before.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Names the vault without creating it, which the test for a new file relies on.
    path_ = dir_->filePath(QStringLiteral("vault.db"));
}

QList<QStringList> TestDatabase::rows(const QString& sql) const {
    // Declared before the statement, so that the statement is finalised before its connection
    // closes.
    const auto db = raw();
    SQLite::Statement query(*db, sql.toStdString());
    QList<QStringList> result;
    while (query.executeStep()) {
        QStringList row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const SQLite::Column column = query.getColumn(i);
            // NULL has to be told apart before getText, which would give an empty string for it.
            // The text is read as a C string and ends at its first NUL byte, so tests of texts
            // with embedded NULs compare through the service instead.
            row << (column.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(column.getText()));
        }
        result << row;
    }
    return result;
}

void TestDatabase::schema_text_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sql");
    // SQLite keeps the text of a CREATE statement in sqlite_master with its inner line breaks and
    // blanks. The indentation in these literals is therefore part of the expected value, and
    // reformatting them makes the comparison fail.
    QTest::newRow("users") << "users"
                           << R"(CREATE TABLE users (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    master_password_hash TEXT NOT NULL,
                    salt TEXT NOT NULL,
                    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
                    last_login TIMESTAMP
                ))";
    QTest::newRow("vault_items") << "vault_items"
                                 << R"(CREATE TABLE vault_items (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    user_id INTEGER,
                    title TEXT NOT NULL,
                    username TEXT,
                    password_encrypted TEXT NOT NULL,
                    notes_encrypted TEXT,
                    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
                    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
                    FOREIGN KEY (user_id) REFERENCES users (id)
                ))";
    QTest::newRow("settings") << "settings"
                              << R"(CREATE TABLE settings (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    user_id INTEGER,
                    auto_lock_minutes INTEGER DEFAULT 10,
                    clipboard_clear_seconds INTEGER DEFAULT 30,
                    theme TEXT DEFAULT 'dark',
                    FOREIGN KEY (user_id) REFERENCES users (id)
                ))";
    QTest::newRow("meta") << "meta"
                          << R"(CREATE TABLE meta (
                    id INTEGER PRIMARY KEY AUTOINCREMENT,
                    db_version INTEGER DEFAULT 1,
                    integrity_hash TEXT
                ))";
}

void TestDatabase::schema_text() {
    QFETCH(QString, table);
    QFETCH(QString, sql);
    // The constructor creates the tables, so it has to run before sqlite_master is read.
    DatabaseService db(path_);
    QCOMPARE(rows("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'"),
             QList<QStringList>{{sql}});
}

void TestDatabase::new_file_gets_schema_and_one_meta_row() {
    QVERIFY(!QFile::exists(path_));
    { DatabaseService db(path_); }
    QVERIFY(QFile::exists(path_));
    // Row order in sqlite_master is the order of creation, so this also fixes the order in which
    // the tables are made.
    const QList<QStringList> schema = rows("SELECT type, name FROM sqlite_master ORDER BY rowid");
    // SQLite itself adds sqlite_sequence when the first table with AUTOINCREMENT is created, hence
    // its place right after users.
    QCOMPARE(schema, (QList<QStringList>{{"table", "users"},
                                         {"table", "sqlite_sequence"},
                                         {"table", "vault_items"},
                                         {"table", "settings"},
                                         {"table", "meta"}}));
    // Version 1 equals the column's default, and the hash stays NULL on creation.
    QCOMPARE(rows("SELECT id, db_version, integrity_hash FROM meta"), (QList<QStringList>{{"1", "1", "<null>"}}));

    // An existing file is taken as it is: no second meta row, no rewrite of the one there.
    raw()->exec("UPDATE meta SET db_version = 7");
    { DatabaseService db(path_); }
    QCOMPARE(rows("SELECT type, name FROM sqlite_master ORDER BY rowid"), schema);
    // The 7 written by the raw connection shows that the second opening left the row alone; a
    // reset would bring back 1, and another insert would add a row with id 2.
    QCOMPARE(rows("SELECT id, db_version, integrity_hash FROM meta"), (QList<QStringList>{{"1", "7", "<null>"}}));
}

void TestDatabase::failing_create_keeps_earlier_tables() {
    // An index that takes the name of the third table makes its CREATE fail.
    {
        SQLite::Database db(path_.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Tables and indexes share one set of names in SQLite, so no table called settings can be
        // created beside this index.
        db.exec("CREATE TABLE other (a); CREATE INDEX settings ON other (a)");
    }
    QCOMPARE(sqlite_error_of([&] { DatabaseService db(path_); }),
             QStringLiteral("there is already an index named settings"));
    // The tables are made one after the other and not undone together: users and vault_items were
    // in place when settings failed, and meta was never reached. The index is missing from the
    // list because the query asks for tables.
    QCOMPARE(rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
             (QList<QStringList>{{"other"}, {"users"}, {"sqlite_sequence"}, {"vault_items"}}));
}

void TestDatabase::unusable_file_reports_engine_error_data() {
    QTest::addColumn<QString>("relative_path");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Long enough to be read as a database header, but without the signature SQLite looks for at
    // the start.
    QTest::newRow("not a database") << "vault.db" << QByteArray(4096, 'x') << "file is not a database";
    // SQLite creates a missing file on request but not the directory above it.
    QTest::newRow("missing directory") << "missing/vault.db" << QByteArray() << "unable to open database file";
}

void TestDatabase::unusable_file_reports_engine_error() {
    QFETCH(QString, relative_path);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = dir_->filePath(relative_path);
    // Empty content means that no file is written; in that row the directory it would go into does
    // not exist either.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes at the end of this block, which puts the bytes on disk before the
        // service opens the path.
        file.write(content);
    }
    QCOMPARE(sqlite_error_of([&] { DatabaseService db(path); }), message);
}

void TestDatabase::owner_and_settings_rows() {
    DatabaseService db(path_);
    // In a new vault both lookups answer with an empty optional instead of throwing.
    QVERIFY(!db.get_user());
    QVERIFY(!db.get_settings(1));

    // The times taken before and after enclose the stored one. Stamps have a resolution of one
    // second, so all three may be equal, and the checks use <= on both sides.
    const QString before_utc = utc_now();
    // One call stores the owner and the settings that belong to it; the settings are read back
    // below without any other write.
    QCOMPARE(db.create_user("$argon2id$hash", "c2FsdA=="), qint64(1));
    const QString after_utc = utc_now();

    const std::optional<UserRecord> user = db.get_user();
    QVERIFY(user);
    QCOMPARE(user->id, qint64(1));
    QCOMPARE(user->master_password_hash, QStringLiteral("$argon2id$hash"));
    QCOMPARE(user->salt, QStringLiteral("c2FsdA=="));
    const std::optional<SettingsRecord> settings = db.get_settings(1);
    QVERIFY(settings);
    // Ten minutes, thirty seconds and dark are the same values as the column defaults in the
    // schema.
    QCOMPARE(settings->auto_lock_minutes, 10);
    QCOMPARE(settings->clipboard_clear_seconds, 30);
    QCOMPARE(settings->theme, QStringLiteral("dark"));
    QCOMPARE(rows("SELECT id, user_id FROM settings"), (QList<QStringList>{{"1", "1"}}));

    const QString created = one("SELECT created_at FROM users");
    QVERIFY2(UTC_STAMP.match(created).hasMatch() && before_utc <= created && created <= after_utc, qPrintable(created));
    // Stays NULL until the first update_last_login.
    QCOMPARE(one("SELECT last_login FROM users"), QStringLiteral("<null>"));

    const QString before = DatabaseService::local_timestamp();
    db.update_last_login(1);
    const QString after = DatabaseService::local_timestamp();
    const QString login = one("SELECT last_login FROM users");
    // Comparing strings still works with the optional fraction: a stamp without one is the
    // beginning of those later in the same second and sorts before them. The bounds are local
    // times, so a login stored in UTC would be five and a half hours too early and fail.
    QVERIFY2(LOCAL_STAMP.match(login).hasMatch() && before <= login && login <= after, qPrintable(login));
    // Recording a login leaves the creation time as it was.
    QCOMPARE(one("SELECT created_at FROM users"), created);
}

void TestDatabase::first_matching_row_wins() {
    DatabaseService db(path_);
    db.create_user("first", "s1");
    // Adds a second owner, and second settings for user 1, behind the service's back. Neither
    // table has a constraint against that, so the lookups have to settle on one row.
    raw()->exec("INSERT INTO users (master_password_hash, salt) VALUES ('second', 's2');"
                "INSERT INTO settings (user_id, auto_lock_minutes, clipboard_clear_seconds, theme)"
                " VALUES (1, 99, 99, 'light')");
    QCOMPARE(db.get_user()->id, qint64(1));
    QCOMPARE(db.get_user()->master_password_hash, QStringLiteral("first"));
    // The raw row has the theme light, so dark shows that the row from create_user, the one with
    // the lower id, was chosen.
    QCOMPARE(db.get_settings(1)->theme, QStringLiteral("dark"));
}

void TestDatabase::create_user_stores_both_rows_or_neither() {
    DatabaseService db(path_);
    {
        // The users row goes in first; the settings row after it is refused.
        const RefusingTable refusing(path_, QStringLiteral("settings"), QStringLiteral("settings_refused"));
        // The constraint's name in the message shows that the insert into settings failed and not
        // an earlier step.
        QCOMPARE(sqlite_error_of([&] { db.create_user("hash", "salt"); }),
                 QStringLiteral("CHECK constraint failed: settings_refused"));
        // Asked twice on purpose: the service's own connection would still see a row it had not
        // rolled back, while the query after it sees what reached the file.
        QVERIFY(!db.get_user());
        QCOMPARE(one("SELECT COUNT(*) FROM users"), QStringLiteral("0"));
    }

    // Rolled back and closed: nobody waits for a lock (the table's restoration above had to
    // write), and the id sequence did not move.
    QCOMPARE(db.create_user("hash", "salt"), qint64(1));
    // The retry makes exactly one settings row, tied to the new owner.
    QCOMPARE(rows("SELECT user_id FROM settings"), QList<QStringList>{{"1"}});
}

void TestDatabase::texts_come_back_as_stored_data() {
    QTest::addColumn<QString>("text");
    // A null QString must come back as an empty text, not as NULL; the typeof check at the end of
    // the test covers the stored form.
    QTest::newRow("empty") << QString();
    QTest::newRow("non-ASCII") << QStringLiteral(u"Zürich ✓ 🔑 ß");
    // At the start of a text, U+FEFF could be taken for an encoding mark and dropped; here it is
    // part of the text.
    QTest::newRow("leading byte-order mark") << QStringLiteral(u"\uFEFFmarked");
    // The length is passed explicitly, because the literal would otherwise end at its NUL and only
    // a would be tested.
    QTest::newRow("embedded NUL") << QString::fromUtf8("a\0b", 3);
}

void TestDatabase::texts_come_back_as_stored() {
    QFETCH(QString, text);
    DatabaseService db(path_);
    // One text goes into all four fields, so a field that is bound or read differently from the
    // others shows up.
    const qint64 id = db.add_vault_item(1, {text, text, text, text});
    const std::vector<VaultItem> items = db.get_vault_items(1);
    QCOMPARE(items.size(), 1u);
    QCOMPARE(items[0].id, id);
    QCOMPARE(items[0].title, text);
    QCOMPARE(items[0].username, text);
    QCOMPARE(items[0].password_encrypted, text);
    QCOMPARE(items[0].notes_encrypted, text);
    // Two type names in one string: texttext means both columns hold text, while a NULL title
    // would give nulltext and a blob blobtext.
    QCOMPARE(one("SELECT typeof(title) || typeof(notes_encrypted) FROM vault_items"), QStringLiteral("texttext"));
}

void TestDatabase::invalid_utf8_is_an_error_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("hex");
    // The byte C3 announces a two-byte character, but 28 is an ASCII bracket and cannot continue
    // it.
    QTest::newRow("bad continuation") << "vault_items"
                                      << "title"
                                      << "C328";
    // E2 82 is the beginning of a three-byte character whose last byte is missing; the three bytes
    // before it are plain abc.
    QTest::newRow("cut off at the end") << "vault_items"
                                        << "notes_encrypted"
                                        << "616263E282";
    // C0 AF spells a slash in two bytes where one suffices, which UTF-8 forbids.
    QTest::newRow("overlong form") << "users"
                                   << "salt"
                                   << "C0AF";
    // ED A0 80 would be U+D800, half of a surrogate pair, which has no valid form in UTF-8.
    QTest::newRow("encoded surrogate") << "settings"
                                       << "theme"
                                       << "EDA080";
}

void TestDatabase::invalid_utf8_is_an_error() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, hex);
    DatabaseService db(path_);
    db.create_user("hash", "salt");
    db.add_vault_item(1, {"title", "user", "pw", "notes"});
    // SQLite does not check the encoding when it casts a blob to TEXT, so the damaged bytes are
    // stored as text and the mistake is met only on reading.
    raw()->exec(QStringLiteral("UPDATE %1 SET %2 = CAST(X'%3' AS TEXT)").arg(table, column, hex).toStdString());

    QString message;
    try {
        // Each table is read by a method of its own, so the row's table decides which one has to
        // notice the damage.
        if (table == "users") {
            db.get_user();
        } else if (table == "settings") {
            db.get_settings(1);
        } else {
            db.get_vault_items(1);
        }
    } catch (const std::runtime_error& e) {
        message = QString::fromUtf8(e.what());
    }
    // If nothing was thrown, message is empty and cannot contain the column's name.
    // SQLite::Exception is a runtime_error as well, so naming the column is what tells the
    // decoding error from one of the engine.
    QVERIFY2(message.contains(column), qPrintable(message));
}

void TestDatabase::item_time_stamps() {
    DatabaseService db(path_);
    const QString before_utc = utc_now();
    const qint64 id = db.add_vault_item(7, {"mail", "me", "pw1", "n1"});
    const QString after_utc = utc_now();
    VaultItem item = db.get_vault_items(7).at(0);
    // A missing stamp becomes an empty string, which the pattern refuses with a readable message
    // instead of an exception.
    const QString created = item.created_at.value_or(QString());
    QVERIFY2(UTC_STAMP.match(created).hasMatch() && before_utc <= created && created <= after_utc, qPrintable(created));
    // A new record carries the same time in both columns.
    QCOMPARE(item.updated_at, created);

    const QString before = DatabaseService::local_timestamp();
    // The item read above goes in as the record last seen; the update is refused if the stored row
    // no longer agrees with it.
    QVERIFY(db.update_vault_item(7, item, {"bank", "", "pw2", "n2"}));
    const QString after = DatabaseService::local_timestamp();
    item = db.get_vault_items(7).at(0);
    QCOMPARE(item.id, id);
    QCOMPARE(item.title, QStringLiteral("bank"));
    QCOMPARE(item.username, QString(""));
    QCOMPARE(item.password_encrypted, QStringLiteral("pw2"));
    QCOMPARE(item.notes_encrypted, QStringLiteral("n2"));
    QCOMPARE(item.created_at, created);
    const QString updated = item.updated_at.value_or(QString());
    // After an edit updated_at is local time while created_at stays UTC. In this zone the two lie
    // five and a half hours apart even for an immediate edit, so they must not be compared with
    // each other.
    QVERIFY2(LOCAL_STAMP.match(updated).hasMatch() && before <= updated && updated <= after, qPrintable(updated));
}

void TestDatabase::items_in_creation_order() {
    // No users row exists: the declared foreign key is not enforced.
    DatabaseService db(path_);
    const qint64 a = db.add_vault_item(1, {"A", "", "p", "n"});
    // Stored between two records of user 1, so that a listing which ignores the owner would show
    // it in the middle.
    const qint64 x = db.add_vault_item(2, {"X", "", "p", "n"});
    const qint64 b = db.add_vault_item(1, {"B", "", "p", "n"});
    const qint64 c = db.add_vault_item(1, {"C", "", "p", "n"});
    // Joins id and title, so one comparison covers the order, the pairing of the two and the
    // absence of other users' records.
    const auto titles = [&](qint64 user) {
        QStringList result;
        for (const VaultItem& item : db.get_vault_items(user)) {
            result << QStringLiteral("%1:%2").arg(item.id).arg(item.title);
        }
        return result;
    };
    QCOMPARE(titles(1), (QStringList{QString("%1:A").arg(a), QString("%1:B").arg(b), QString("%1:C").arg(c)}));
    QCOMPARE(titles(2), QStringList{QString("%1:X").arg(x)});
    QVERIFY(db.get_vault_items(3).empty());

    // Deleting needs the stored record and not just its id, hence the read before it.
    QVERIFY(db.delete_vault_item(1, db.get_vault_item(1, b).value()));
    const qint64 d = db.add_vault_item(1, {"D", "", "p", "n"});
    QVERIFY(d > c);
    QCOMPARE(titles(1), (QStringList{QString("%1:A").arg(a), QString("%1:C").arg(c), QString("%1:D").arg(d)}));

    // Not even the id of the newest, deleted row is given out again.
    QVERIFY(db.delete_vault_item(1, db.get_vault_item(1, d).value()));
    // Worked through: A, X, B and C take ids 1 to 4 and D takes 5. With D deleted the largest id
    // in the table is 4, and a plain INTEGER PRIMARY KEY would hand out 5 again; AUTOINCREMENT
    // remembers the 5 in sqlite_sequence, so E gets 6.
    QVERIFY(db.add_vault_item(1, {"E", "", "p", "n"}) > d);
}

void TestDatabase::listing_holds_what_the_table_needs() {
    DatabaseService db(path_);
    const qint64 plain = db.add_vault_item(1, {"Mail", "me", "p", "n1"});
    const qint64 foreign = db.add_vault_item(1, {QString::fromUtf8("Gr\u00fcn \U0001F511"), "", "p", "n2"});
    const qint64 nulls = db.add_vault_item(1, {"Nulls", "x", "p", "n3"});
    const qint64 damaged = db.add_vault_item(1, {"Damaged", "y", "p", "n4"});
    // Must be missing from both listings below, which expect exactly four rows.
    db.add_vault_item(2, {"Other user", "z", "p", "n5"});
    raw()->exec(QStringLiteral("UPDATE vault_items SET username = NULL, notes_encrypted = NULL WHERE id = %1")
                    .arg(nulls)
                    .toStdString());
    // Sealed notes are Base64: bytes that are no UTF-8 make that one field unreadable, not the list.
    raw()->exec(QStringLiteral("UPDATE vault_items SET notes_encrypted = CAST(X'41C328' AS TEXT) WHERE id = %1")
                    .arg(damaged)
                    .toStdString());

    // This local rows hides the member function of the same name for the rest of the test.
    const std::vector<VaultListing> rows = db.list_vault_items(1);
    QCOMPARE(rows.size(), std::size_t{4});
    QCOMPARE(rows[0].id, plain);
    QCOMPARE(rows[0].title, QStringLiteral("Mail"));
    QCOMPARE(rows[0].username, std::optional<QString>("me"));
    QCOMPARE(rows[0].notes_encrypted, std::optional<QByteArray>("n1"));
    QCOMPARE(rows[1].id, foreign);
    QCOMPARE(rows[1].title, QString::fromUtf8("Gr\u00fcn \U0001F511"));
    // The account was stored as an empty text and must not turn into a missing one; the next row
    // holds a real NULL.
    QCOMPARE(rows[1].username, std::optional<QString>(""));
    QCOMPARE(rows[2].id, nulls);
    QCOMPARE(rows[2].username, std::nullopt);
    QCOMPARE(rows[2].notes_encrypted, std::nullopt);
    QCOMPARE(rows[3].id, damaged);
    // Notes are handed over as raw bytes, so the damaged ones arrive unchanged.
    QCOMPARE(rows[3].notes_encrypted, std::optional<QByteArray>(QByteArray::fromHex("41C328")));

    // The audit's read: the sealed passwords, this user's, in the same order.
    raw()->exec(
        QStringLiteral("UPDATE vault_items SET password_encrypted = 'p2' WHERE id = %1").arg(foreign).toStdString());
    // Taken after the second row got a password of its own, because four equal values could not
    // show whether the order is right.
    const SealedPasswords audited = db.list_sealed_passwords(1);
    std::vector<std::optional<QByteArray>> passwords;
    // The values are copied into plain byte arrays so that the whole column can be compared at
    // once, with a missing password kept apart from an empty one.
    for (std::size_t row = 0; row < audited.size(); ++row)
        passwords.push_back(audited.password_encrypted(row)
                                ? std::optional<QByteArray>(audited.password_encrypted(row)->toByteArray())
                                : std::nullopt);
    QCOMPARE(passwords, (std::vector<std::optional<QByteArray>>{"p", "p2", "p", "p"}));
    // With the names the report shows.
    QCOMPARE(audited.id(0), plain);
    QCOMPARE(audited.title(0), QStringLiteral("Mail"));
    QCOMPARE(audited.username(0), std::optional<QString>("me"));
    QCOMPARE(audited.id(2), nulls);
    QCOMPARE(audited.username(2), std::nullopt);

    // Titles and accounts are shown, so they are decoded as strictly as everywhere else.
    raw()->exec(
        QStringLiteral("UPDATE vault_items SET title = CAST(X'C328' AS TEXT) WHERE id = %1").arg(plain).toStdString());
    // One undecodable title refuses the whole listing, whereas the damaged notes above affected
    // just their own field.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.list_vault_items(1));
    // Both calls stand in the checked expression, so the error may come from reading the list or
    // from asking for the title.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.list_sealed_passwords(1).title(0));
}

void TestDatabase::change_counter_follows_every_commit() {
    DatabaseService db(path_);
    // Creating the tables has already committed, so the starting value is whatever that left; the
    // test compares values and expects no particular number.
    const std::optional<quint32> start = db.file_change_counter();
    QVERIFY(start);

    db.add_vault_item(1, {"A", "", "p", "n"});
    const std::optional<quint32> after_add = db.file_change_counter();
    // A changed value is all that is required here, not a step of one.
    QVERIFY(after_add && *after_add != *start);

    // Reads commit nothing.
    db.get_vault_items(1);
    db.list_vault_items(1);
    QCOMPARE(db.file_change_counter(), after_add);

    // Another program's commit counts like our own.
    raw()->exec("UPDATE vault_items SET title = 'B'");
    const std::optional<quint32> after_other = db.file_change_counter();
    QVERIFY(after_other && *after_other != *after_add);

    QVERIFY(QFile::remove(path_));
    // The service still has its connection open, yet with the file gone from its path there is no
    // counter to report.
    QCOMPARE(db.file_change_counter(), std::nullopt);
}

// Steps after the listing: our own add ("add"), several at once ("import"), our own edit
// ("edit"), another program's write ("other").
void TestDatabase::only_own_additions_since_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("only_added");

    // True is expected where each step is an addition of ours, however many there are and whether
    // they come singly or as a batch.
    QTest::newRow("one addition") << QStringList{"add"} << true;
    QTest::newRow("additions in a row") << QStringList{"add", "import", "add"} << true;
    // The next three rows move the foreign write to the end, the start and the middle, since one
    // such commit spoils the answer wherever it falls.
    QTest::newRow("another program after ours") << QStringList{"add", "other"} << false;
    QTest::newRow("another program before ours") << QStringList{"other", "add"} << false;
    QTest::newRow("another program between ours") << QStringList{"add", "other", "add"} << false;
    // An edit through the same service counts against it too: it changes a row that the earlier
    // listing already holds.
    QTest::newRow("our own edit") << QStringList{"add", "edit"} << false;
    QTest::newRow("our own edit before an addition") << QStringList{"edit", "add"} << false;
}

// One batch, so that every row is written through the buffers the row before it used: longer and
// shorter texts, every tail length of the fast ASCII path, and texts that leave it at different
// places, a lone surrogate among them (which the toolkit turns into "?"). Empty texts stay text.
void TestDatabase::batch_stores_each_text_as_its_utf8() {
    std::vector<NewVaultItem> batch;
    // The title grows while the account shrinks: at length 3 they are three a and six b, with 21 c
    // for the password. Over the ten rows both run through each length from 0 to 9, in opposite
    // directions.
    for (int length = 0; length <= 9; ++length)
        batch.push_back({QString(length, u'a'), QString(9 - length, u'b'), QString(length * 7, u'c'), QString()});
    // The first character beyond ASCII comes at once in the title, after four characters in the
    // account and after eight in the password. The 300 characters of the notes then outgrow what
    // the earlier rows needed.
    batch.push_back({QString::fromUtf8("\u00e9t\u00e9"), QStringLiteral("abcd\u00e9"),
                     QString::fromUtf8("12345678\U0001F511"), QStringLiteral("x").repeated(300)});
    // A high surrogate stands alone at the start of one text and a low one at the end of another.
    batch.push_back({QStringLiteral("abc"), QString(QChar(0xD800)) + QStringLiteral("tail"),
                     QStringLiteral("abcdefg") + QChar(0xDC00), QString::fromUtf8("\u4e2d\u6587")});
    // Short texts right after long ones: leftovers of an earlier row would show up at their ends.
    batch.push_back({QStringLiteral("short"), QString(), QStringLiteral("p"), QStringLiteral("n")});

    DatabaseService db(path_);
    const std::vector<qint64> ids = db.add_vault_items(1, batch);
    QCOMPARE(ids.size(), batch.size());
    const auto conn = raw();
    SQLite::Statement query(*conn, "SELECT title, username, password_encrypted, notes_encrypted, typeof(username), "
                                   "typeof(notes_encrypted) FROM vault_items WHERE id = ?");
    // Reads the stored bytes with their length and decodes nothing, so that wrong bytes cannot be
    // hidden by a lenient conversion.
    const auto bytes_of = [&](int column) {
        const SQLite::Column value = query.getColumn(column);
        return QByteArray(static_cast<const char*>(value.getBlob()), value.getBytes());
    };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // qint64 is long long, which need not be the type behind std::int64_t; the cast selects
        // the 64-bit overload of bind.
        query.bind(1, static_cast<std::int64_t>(ids[i]));
        QVERIFY(query.executeStep());
        // Qt's own conversion is the yardstick, also for the lone surrogates.
        QCOMPARE(bytes_of(0), batch[i].title.toUtf8());
        QCOMPARE(bytes_of(1), batch[i].username.toUtf8());
        QCOMPARE(bytes_of(2), batch[i].password_enc.toUtf8());
        QCOMPARE(bytes_of(3), batch[i].notes_enc.toUtf8());
        // An empty text and NULL look alike as bytes of length zero, so the type is checked
        // separately.
        QCOMPARE(QString::fromUtf8(query.getColumn(4).getText()), QStringLiteral("text"));
        QCOMPARE(QString::fromUtf8(query.getColumn(5).getText()), QStringLiteral("text"));
        // The statement is used again for the next id and has to be reset before it takes another
        // value.
        query.reset();
    }
}

// Rows go to the file several to a statement: every row must still get its own id, in the order
// of the items, and its side write must see that id, its place and its own texts, for batches
// that fill statements exactly, leave a remainder, or sit just below the largest id there is
// (where the engine would draw ids at random, so rows go one by one).
void TestDatabase::batch_ids_and_side_writes_follow_the_items_data() {
    QTest::addColumn<int>("count");
    // Zero means the table starts empty; any other value is the id of a row stored before the
    // batch.
    QTest::addColumn<qint64>("highest");
    QTest::newRow("one") << 1 << qint64(0);
    QTest::newRow("a remainder") << 70 << qint64(0);
    QTest::newRow("whole statements") << 64 << qint64(0);
    QTest::newRow("after a gap") << 33 << qint64(1000);
    // 40 ids still fit above the highest one, ending 60 below the maximum, so the batch has to
    // succeed although it is close to the limit.
    QTest::newRow("near the largest id") << 40 << std::numeric_limits<qint64>::max() - 100;
}

void TestDatabase::batch_ids_and_side_writes_follow_the_items() {
    QFETCH(int, count);
    QFETCH(qint64, highest);
    DatabaseService db(path_);
    // An explicit id also raises the mark AUTOINCREMENT continues from, so the batch starts above
    // it.
    if (highest > 0) {
        raw()->exec("INSERT INTO vault_items (id, user_id, title, username, password_encrypted) VALUES (" +
                    std::to_string(highest) + ", 1, 'Highest', '', 'p')");
    }
    // The number in each text makes every record unlike the others, so a swapped row or column
    // cannot go unnoticed.
    std::vector<NewVaultItem> batch;
    for (int i = 0; i < count; ++i)
        batch.push_back({QStringLiteral("Title %1").arg(i), QStringLiteral("user %1").arg(i),
                         QStringLiteral("p%1").arg(i), QStringLiteral("n%1").arg(i)});
    // Id and place of each row in the order the side writes ran, to be held against the returned
    // ids.
    std::vector<std::pair<qint64, std::size_t>> seen;
    // The argument is a factory: given the connection, it returns the function that is called for
    // the rows. That function refers to batch and seen in the test itself, so the references
    // outlast the factory's return.
    const std::vector<qint64> ids = db.add_vault_items(1, batch, [&](SQLite::Database&) -> RowSideWrite {
        return [&](const AddedRow& row) {
            // A failing comparison leaves just this callback, before the row is recorded.
            QCOMPARE(row.item.title, batch[row.ordinal].title);
            // The row carries its texts as UTF-8 bytes beside the original item, and both forms
            // must belong to the same record.
            QCOMPARE(row.title, QByteArrayView(batch[row.ordinal].title.toUtf8()));
            QCOMPARE(row.notes_enc, QByteArrayView(batch[row.ordinal].notes_enc.toUtf8()));
            seen.emplace_back(row.id, row.ordinal);
        };
    });
    QCOMPARE(ids.size(), std::size_t(count));
    QCOMPARE(seen.size(), std::size_t(count));
    const auto conn = raw();
    SQLite::Statement query(*conn, "SELECT title, notes_encrypted FROM vault_items WHERE id = ?");
    for (int i = 0; i < count; ++i) {
        // Holds three things together: the side writes ran in the order of the items, with the
        // right place, and with the id that the caller gets for that place.
        QCOMPARE(seen[std::size_t(i)], std::make_pair(ids[std::size_t(i)], std::size_t(i)));
        if (i > 0)
            QVERIFY(ids[std::size_t(i)] > ids[std::size_t(i) - 1]);
        query.bind(1, static_cast<std::int64_t>(ids[std::size_t(i)]));
        QVERIFY(query.executeStep());
        QCOMPARE(QString::fromUtf8(query.getColumn(0).getText()), batch[std::size_t(i)].title);
        QCOMPARE(QString::fromUtf8(query.getColumn(1).getText()), batch[std::size_t(i)].notes_enc);
        query.reset();
    }
    // Counts the whole table, so rows stored in addition to the reported ones are found too; the
    // row stored beforehand adds one.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM vault_items")).front().front().toInt(),
             count + (highest > 0 ? 1 : 0));
}

void TestDatabase::only_own_additions_since() {
    QFETCH(QStringList, steps);
    QFETCH(bool, only_added);

    DatabaseService db(path_);
    // Taken once the tables exist but before the first record.
    const quint32 empty = db.file_change_counter().value();
    const qint64 first = db.add_vault_item(1, {"First", "", "p", "n"});
    // Stands for the moment a listing was made; the steps that follow are judged against it.
    const quint32 listed = db.file_change_counter().value();
    const std::vector<NewVaultItem> batch{{"One", "", "p", "n"}, {"Two", "", "p", "n"}};
    for (const QString& step : steps) {
        if (step == "add")
            db.add_vault_item(1, {"Added", "", "p", "n"});
        else if (step == "import")
            QCOMPARE(db.add_vault_items(1, batch).size(), batch.size());
        else if (step == "edit")
            QVERIFY(db.update_vault_item(1, db.get_vault_item(1, first).value(), {"Edited", "", "p", "n"}));
        else
            raw()->exec("UPDATE vault_items SET title = 'Theirs'");
    }
    const quint32 now = db.file_change_counter().value();
    QCOMPARE(db.only_added_since(listed, now), only_added);
    // A listing of the empty file lacks the first addition as well, which was ours too.
    QCOMPARE(db.only_added_since(empty, now), only_added);
}

void TestDatabase::listing_after_an_id() {
    DatabaseService db(path_);
    const qint64 first = db.add_vault_item(1, {"First", "", "p", "n"});
    const qint64 second = db.add_vault_item(1, {"Second", "", "p", "n"});
    db.add_vault_item(2, {"Other user", "", "p", "n"});
    const qint64 third = db.add_vault_item(1, {"Third", "", "p", "n"});
    // Ids that no vault of ours hands out, stored by another program, are still listed.
    raw()->exec("INSERT INTO vault_items (id, user_id, title, password_encrypted) VALUES (-7, 1, 'Negative', 'p')");

    const auto ids = [](const std::vector<VaultListing>& rows) {
        QList<qint64> found;
        for (const VaultListing& row : rows)
            found << row.id;
        return found;
    };
    // The bound itself is excluded: first is not listed again, and neither is -7, which lies below
    // it.
    QCOMPARE(ids(db.list_vault_items_after(1, first)), (QList<qint64>{second, third}));
    QCOMPARE(ids(db.list_vault_items_after(1, third)), QList<qint64>{});
    // The order follows the ids and not the time of writing, so -7 comes first although it was
    // stored last.
    QCOMPARE(ids(db.list_vault_items(1)), (QList<qint64>{-7, first, second, third}));
}

namespace {

// rows credentials of user 1 (every hundredth of user 2), some without an account or notes, one
// beyond ASCII, stored in one statement as another program might.
void fill(SQLite::Database& db, int rows) {
    // In an empty table row i gets id i, which later tests use to pick single rows. The first
    // matching CASE branch wins: row 77 is a multiple of 7 and of 11 and gets a NULL account,
    // while row 11 gets an empty one. Multiples of 5 have no notes, so NULL and empty values are
    // spread over the whole range.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO vault_items (user_id, title, username, password_encrypted, notes_encrypted) "
                           "SELECT CASE WHEN i % 100 = 0 THEN 2 ELSE 1 END, CASE WHEN i = 3 THEN 'Gr\u00fcn "
                           "\U0001F511' ELSE 'Service ' || i END, CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN "
                           "'' ELSE 'user' || i END, 'p', CASE WHEN i % 5 = 0 THEN NULL ELSE 'n' || i END FROM n")
                .arg(rows)
                .toStdString());
}

// The listing as bytes, in the listing's own terms, to compare with list_vault_items.
std::vector<VaultListing> as_listing(const ListingBytes& bytes) {
    std::vector<VaultListing> rows;
    for (std::size_t row = 0; row < bytes.size(); ++row) {
        // The reference is valid until the next emplace_back, which comes only in the next round.
        VaultListing& listed = rows.emplace_back();
        listed.id = bytes.id(row);
        listed.title = QString::fromUtf8(bytes.title(row));
        // Without a value the optional stays empty, so a NULL account and an empty one remain
        // different in the comparison.
        if (const std::optional<QByteArrayView> username = bytes.username(row))
            listed.username = QString::fromUtf8(*username);
        // Copies the bytes out of the view, so the result does not depend on the lifetime of the
        // listing it came from.
        if (const std::optional<QByteArrayView> notes = bytes.notes_encrypted(row))
            listed.notes_encrypted = notes->toByteArray();
    }
    return rows;
}

bool same_listing(const std::vector<VaultListing>& a, const std::vector<VaultListing>& b) {
    // Both ends are given for both lists, so lists of different lengths compare unequal instead of
    // being read past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const VaultListing& x, const VaultListing& y) {
        return x.id == y.id && x.title == y.title && x.username == y.username && x.notes_encrypted == y.notes_encrypted;
    });
}

} // namespace

void TestDatabase::listing_bytes_hold_what_the_listing_holds_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("far_id");
    QTest::newRow("a few rows, one part") << 20 << false;
    QTest::newRow("many rows, read in parts") << 70000 << false;
    // The far id stretches the range from about 70000 to 4000000000, which is also more than a
    // signed 32-bit integer holds.
    QTest::newRow("many rows and one far beyond, parts mostly empty") << 70000 << true;
}

void TestDatabase::listing_bytes_hold_what_the_listing_holds() {
    QFETCH(int, rows);
    QFETCH(bool, far_id);
    DatabaseService db(path_);
    {
        // The raw connection lives in this block only and is closed before the service reads.
        const auto file = raw();
        fill(*file, rows);
        // Ids that no vault of ours hands out, stored by another program, are listed too.
        file->exec("INSERT INTO vault_items (id, user_id, title, password_encrypted) VALUES (-7, 1, 'Negative', 'p')");
        if (far_id)
            file->exec("INSERT INTO vault_items (id, user_id, title, password_encrypted) VALUES (4000000000, 1, "
                       "'Far', 'p')");
    }
    // The ordinary listing is the reference; its own content is checked in another test.
    const std::vector<VaultListing> expected = db.list_vault_items(1);
    // Keeps two empty lists from passing as equal. Of 70000 rows, 700 belong to user 2; the
    // remaining 69300 and the negative id are well above the 35000 asked for.
    QVERIFY(expected.size() > std::size_t(rows / 2));
    QVERIFY(same_listing(as_listing(db.list_vault_bytes(1, true)), expected));
    // Without the notes, nothing of them.
    const ListingBytes names = db.list_vault_bytes(1, false);
    // Leaving out the notes must not leave out rows.
    QCOMPARE(names.size(), expected.size());
    for (std::size_t row = 0; row < names.size(); ++row)
        QVERIFY(!names.notes_encrypted(row));
}

void TestDatabase::listing_in_parts_refuses_the_first_bad_name() {
    DatabaseService db(path_);
    const auto file = raw();
    // None of the ids damaged below is a multiple of 100, so all of them belong to user 1 and are
    // listed.
    fill(*file, 70000);
    // A bad account late in the table, then a bad title before it: the title's is the error, as
    // a reading from the first row on would find it.
    file->exec("UPDATE vault_items SET username = CAST(X'C328' AS TEXT) WHERE id = 65001");
    // Returns an empty string when nothing is thrown, which equals neither expected message.
    const auto error_of = [&db] {
        try {
            db.list_vault_bytes(1, false);
        } catch (const std::runtime_error& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    // So far row 65001 holds the only damage.
    QCOMPARE(error_of(), QStringLiteral("stored text in column username is not valid UTF-8"));
    file->exec("UPDATE vault_items SET title = CAST(X'FF' AS TEXT) WHERE id = 30001");
    // Row 30001 comes before 65001, so its title is now the error, even if a later part of the
    // table is read sooner.
    QCOMPARE(error_of(), QStringLiteral("stored text in column title is not valid UTF-8"));
    file->exec("UPDATE vault_items SET username = CAST(X'E282' AS TEXT) WHERE id = 2");
    // The damaged account in row 2 beats the damaged title in row 30001: the row decides first,
    // and the column matters only within a row.
    QCOMPARE(error_of(), QStringLiteral("stored text in column username is not valid UTF-8"));
}

void TestDatabase::part_without_a_connection_is_read_by_the_first() {
    DatabaseService db(path_);
    fill(*raw(), 70000);
    // Every connection but the first fails to open, as one may while the file is busy.
    int opened = 0;
    const auto connect = [&]() -> std::unique_ptr<SQLite::Database> {
        // The count goes up before the throw, so failed attempts are counted as well.
        if (++opened > 1)
            throw std::runtime_error("no second connection");
        return raw();
    };
    // Calls the reader directly, because this way the test can supply the connections itself.
    const ListingBytes bytes = ListingReader::read(connect, 1, true);
    // Shows that a further connection was really asked for; a reading that never tried one would
    // prove nothing about the fallback.
    QVERIFY(opened > 1);
    QVERIFY(same_listing(as_listing(bytes), db.list_vault_items(1)));
}

void TestDatabase::relisting_shares_only_unchanged_texts() {
    DatabaseService db(path_);
    const QString foreign = QString::fromUtf8("Gr\u00fcn \U0001F511");
    db.add_vault_item(1, {"Kept", "me", "p", "n1"});
    db.add_vault_item(1, {foreign, foreign, "p", "n2"});
    const qint64 renamed = db.add_vault_item(1, {"Old name", "me", "p", "n3"});
    const qint64 resealed = db.add_vault_item(1, {"Resealed", "me", "p", "n4"});
    const qint64 emptied = db.add_vault_item(1, {"Emptied", "me", "p", "n5"});
    const qint64 gone = db.add_vault_item(1, {"Gone", "me", "p", "n6"});
    // The older listing, whose text buffers the new one may take over. Its rows are, in order,
    // kept, foreign, renamed, resealed, emptied and gone.
    const std::vector<VaultListing> held = db.list_vault_items(1);
    // Another program's changes, of the same length where a careless comparison would look no
    // further; one record gone and one new, with texts equal to held ones.
    const auto exec = [&](const QString& sql) { raw()->exec(sql.toStdString()); };
    // Both titles have eight characters, so the length alone does not give the change away.
    exec(QStringLiteral("UPDATE vault_items SET title = 'New name' WHERE id = %1").arg(renamed));
    exec(QStringLiteral("UPDATE vault_items SET notes_encrypted = 'n9' WHERE id = %1").arg(resealed));
    exec(QStringLiteral("UPDATE vault_items SET username = NULL, notes_encrypted = NULL WHERE id = %1").arg(emptied));
    exec(QStringLiteral("DELETE FROM vault_items WHERE id = %1").arg(gone));
    // Takes the last place in the new listing, where held has the deleted record. Both lists have
    // six rows, so matching by position instead of by id would pair two different records.
    db.add_vault_item(1, {"Kept", "me", "p", "n1"});

    // Read without the held listing, to give the values that the shared reading has to reproduce.
    const std::vector<VaultListing> fresh = db.list_vault_items(1);
    const std::vector<VaultListing> relisted = db.list_vault_items(1, held);
    QCOMPARE(relisted.size(), fresh.size());
    // The content is checked first: sharing a buffer would be wrong if it brought back an old
    // text.
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        QCOMPARE(relisted[i].id, fresh[i].id);
        QCOMPARE(relisted[i].title, fresh[i].title);
        QCOMPARE(relisted[i].username, fresh[i].username);
        QCOMPARE(relisted[i].notes_encrypted, fresh[i].notes_encrypted);
    }
    // Unchanged texts share the held buffers, ASCII or not; texts of another id never do.
    QVERIFY(relisted[0].title.isSharedWith(held[0].title));
    // isSharedWith asks whether two objects use the same memory; equal texts in separate buffers
    // do not count.
    QVERIFY(relisted[0].notes_encrypted->isSharedWith(*held[0].notes_encrypted));
    QVERIFY(relisted[1].title.isSharedWith(held[1].title));
    QVERIFY(relisted[1].username->isSharedWith(*held[1].username));
    // Only the title of this record changed, so its account is still shared: the decision is made
    // for each text and not for the whole row.
    QVERIFY(relisted[2].username->isSharedWith(*held[2].username));
    QVERIFY(!relisted[3].notes_encrypted->isSharedWith(*held[3].notes_encrypted));
    // The new record's title equals the held one, but it belongs to another id.
    QVERIFY(!relisted.back().title.isSharedWith(held[0].title));
}

void TestDatabase::unmatched_ids_change_nothing() {
    DatabaseService db(path_);
    db.create_user("hash", "salt");
    const qint64 id = db.add_vault_item(1, {"title", "user", "pw", "notes"});
    // Gives the whole vault as bytes, and nothing if it cannot be opened, which the check below
    // rules out.
    const auto content = [&] {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = content();
    QVERIFY(!before.isEmpty());

    const VaultItem stored = db.get_vault_item(1, id).value();
    // All fields but the id agree with a stored record, so the id alone has to cause the refusal.
    VaultItem missing = stored;
    missing.id = 99;
    // Returns nothing, so the unchanged file at the end is the evidence for this call.
    db.update_last_login(99);
    QVERIFY(!db.update_vault_item(1, missing, {"t", "u", "p", "n"}));
    QVERIFY(!db.delete_vault_item(1, missing));
    // The record exists, but it is not user 99's.
    QVERIFY(!db.update_vault_item(99, stored, {"t", "u", "p", "n"}));
    QVERIFY(!db.delete_vault_item(99, stored));
    QVERIFY(!db.update_settings(99, 1, 2, "light"));
    // Compares each byte and not just the rows, so even a commit without changes would show
    // through the counter in the file's header.
    QCOMPARE(content(), before);
}

// What another program changed in the record between the caller's read and its write.
void TestDatabase::writes_refuse_a_record_no_longer_as_seen_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("title") << "UPDATE vault_items SET title = 'Other'";
    // In SQL a comparison with NULL by = is never true, which makes this a case of its own beside
    // a changed text.
    QTest::newRow("account emptied to NULL") << "UPDATE vault_items SET username = NULL";
    QTest::newRow("password resealed") << "UPDATE vault_items SET password_encrypted = 'p2'";
    QTest::newRow("notes resealed") << "UPDATE vault_items SET notes_encrypted = 'n2'";
    // An edit that wrote the very same fields still leaves its time.
    QTest::newRow("only the time of change") << "UPDATE vault_items SET updated_at = '2001-01-01 00:00:00'";
    QTest::newRow("deleted") << "DELETE FROM vault_items";
    // The same texts under the same id, made at another time: another record.
    QTest::newRow("replaced by an equal record")
        << "DELETE FROM vault_items; INSERT INTO vault_items (id, user_id, title, username, password_encrypted, "
           "notes_encrypted, created_at, updated_at) VALUES (1, 1, 'title', 'user', 'pw', 'notes', "
           "'2001-01-01 00:00:00', '2001-01-01 00:00:00')";
}

void TestDatabase::writes_refuse_a_record_no_longer_as_seen() {
    QFETCH(QString, change);
    DatabaseService db(path_);
    const qint64 id = db.add_vault_item(1, {"title", "user", "pw", "notes"});
    // The row that replaces the record is inserted with id 1, so the test depends on this number.
    QCOMPARE(id, qint64(1));
    // The copy a caller would hold while the other program writes.
    const VaultItem seen = db.get_vault_item(1, id).value();
    raw()->exec(change.toStdString());
    // Includes both time stamps, so a refused write that touched only those would be found.
    const QList<QStringList> after_change = rows("SELECT * FROM vault_items");
    // Taken after the foreign change, so the comparison below covers just the two refused calls.
    const std::optional<quint32> counter = db.file_change_counter();

    QVERIFY(!db.update_vault_item(1, seen, {"mine", "me", "p", "n"}));
    QVERIFY(!db.delete_vault_item(1, seen));
    QCOMPARE(rows("SELECT * FROM vault_items"), after_change);
    // Not even an empty commit.
    QCOMPARE(db.file_change_counter(), counter);

    // Read again, the record is written.
    if (const std::optional<VaultItem> fresh = db.get_vault_item(1, id)) {
        // Skipped for the deleted record, where there is nothing left to read again.
        QVERIFY(db.update_vault_item(1, *fresh, {"mine", "me", "p", "n"}));
        QCOMPARE(db.get_vault_item(1, id)->title, QStringLiteral("mine"));
    }
}

// Files at the vault's path and beside it before the removal: "file" or "dir" per suffix, none
// where the name is missing.
void TestDatabase::remove_vault_files_data() {
    // Entries stand in the order of the suffixes used in the test: the vault itself, then
    // -journal, -wal and -shm.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("failed_suffix");
    QTest::addColumn<bool>("vault_removed");
    QTest::newRow("vault and every companion")
        << QStringList{"file", "file", "file", "file"} << QStringList{} << "<none>" << true;
    QTest::newRow("vault alone") << QStringList{"file"} << QStringList{} << "<none>" << true;
    // An interrupted write's journal without its file: gone as well.
    QTest::newRow("companions without the vault")
        << QStringList{"", "file", "", "file"} << QStringList{} << "<none>" << true;
    QTest::newRow("nothing there") << QStringList{} << QStringList{} << "<none>" << true;
    // The vault first: failing there leaves its journal with it.
    QTest::newRow("a directory at the vault's path")
        << QStringList{"dir", "file", "file", "file"} << QStringList{"", "-journal", "-wal", "-shm"} << "" << false;
    // Removal stops at the first failure: the vault and -journal are gone by then, -wal is the
    // directory, and -shm after it is left although it could have been deleted.
    QTest::newRow("a directory at a companion's path")
        << QStringList{"file", "file", "dir", "file"} << QStringList{"-wal", "-shm"} << "-wal" << true;
}

void TestDatabase::remove_vault_files() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, left);
    QFETCH(QString, failed_suffix);
    QFETCH(bool, vault_removed);
    const QStringList suffixes{"", "-journal", "-wal", "-shm"};
    // A row may name fewer entries than there are suffixes; the remaining files are then not
    // created.
    for (qsizetype i = 0; i < present.size(); ++i) {
        const QString name = path_ + suffixes[i];
        if (present[i] == "file") {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
        } else if (present[i] == "dir") {
            // With something inside, as a directory someone uses would hold.
            QVERIFY(QDir().mkpath(name));
            QFile inside(name + "/kept.txt");
            QVERIFY(inside.open(QIODevice::WriteOnly));
        }
    }

    const VaultFilesRemoval removal = DatabaseService::remove_vault_files(path_);
    // Collected in the order of the suffixes, which is also how the expected lists are written.
    QStringList remaining;
    for (const QString& suffix : suffixes)
        if (QFileInfo::exists(path_ + suffix))
            remaining << suffix;
    QCOMPARE(remaining, left);
    QCOMPARE(removal.vault_removed, vault_removed);
    if (failed_suffix == "<none>") {
        // Files that were missing from the start do not count as failures.
        QVERIFY(removal.complete());
        QCOMPARE(removal.reason, QString());
        return;
    }
    QVERIFY(!removal.complete());
    QCOMPARE(removal.failed_path, path_ + failed_suffix);
    // The reason is the system's own wording for an attempt to delete a directory as a file.
    QCOMPARE(removal.reason, QString::fromStdString(std::generic_category().message(EISDIR)));
    // A directory in the way keeps its content, as nothing below it is deleted.
    QVERIFY(QFileInfo::exists(removal.failed_path + "/kept.txt"));
}

void TestDatabase::a_vault_the_user_may_not_remove_stays_whole() {
    DatabaseService db(path_);
    db.create_user("hash", "salt");
    // Stands in for the journal of an interrupted write, created after the service has finished
    // its own.
    QFile journal(path_ + "-journal");
    QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write("pages") == 5);
    journal.close();
    // Read before the barrier goes up, to compare with what is left afterwards.
    const QByteArray before = read_file(path_);
    const WriteBarrier barrier(dir_->path(), true);
    // Some users and file systems can delete regardless of the folder's permissions; then there is
    // no refusal to observe.
    if (!barrier.active())
        QSKIP("this file system cannot make the folder refuse removals for this user");

    const VaultFilesRemoval removal = DatabaseService::remove_vault_files(path_);
    QVERIFY(!removal.complete());
    QVERIFY(!removal.vault_removed);
    QCOMPARE(removal.failed_path, path_);
    QCOMPARE(removal.reason, QString::fromStdString(std::generic_category().message(barrier.expected_error())));
    QCOMPARE(read_file(path_), before);
    // The journal could still be needed to restore the vault, so it must not disappear while the
    // vault stays.
    QCOMPARE(read_file(path_ + "-journal"), QByteArray("pages"));
}

void TestDatabase::write_fails_after_busy_wait() {
    DatabaseService db(path_);
    const auto other = raw();
    // Takes the write lock at once instead of at the first change, so the service meets a busy
    // file from the start.
    other->exec("BEGIN IMMEDIATE");

    QElapsedTimer timer;
    timer.start();
    int code = 0;
    const auto add = [&] { db.add_vault_item(1, {"t", "u", "p", "n"}); };
    // The helper also fills in the result code, which is compared separately because the wording
    // alone does not identify the error.
    QCOMPARE(sqlite_error_of(add, &code), QStringLiteral("database is locked"));
    QCOMPARE(code, SQLITE_BUSY);
    // The call must have kept trying for nearly five seconds rather than given up at the first
    // refusal; the limit leaves some room for the clock.
    QVERIFY2(timer.elapsed() >= 4900, qPrintable(QString::number(timer.elapsed())));

    other->exec("ROLLBACK");
    db.add_vault_item(1, {"t", "u", "p", "n"});
    // Exactly one record: the refused attempt left nothing behind, and the same connection could
    // write again once the lock was released.
    QCOMPARE(db.get_vault_items(1).size(), 1u);
}

void TestDatabase::local_timestamp_form_data() {
    using namespace std::chrono;
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<QString>("text");
    // 2024-02-29 23:59:59 UTC is 2024-03-01 05:29:59 at UTC+05:30.
    constexpr qint64 base = 1709251199LL * 1000000000LL;
    QTest::newRow("whole second") << base << "2024-03-01 05:29:59";
    // 999 nanoseconds are less than one microsecond and are cut off, which leaves no fraction to
    // write.
    QTest::newRow("below a microsecond") << base + 999 << "2024-03-01 05:29:59";
    QTest::newRow("one microsecond") << base + 1000 << "2024-03-01 05:29:59.000001";
    // Cut off and not rounded: rounding up would give 05:30:00.
    QTest::newRow("last microsecond") << base + 999999999 << "2024-03-01 05:29:59.999999";
    // 1.12 seconds after the base. The fraction keeps its trailing zeros, so it has six digits
    // whenever it is written.
    QTest::newRow("carry into the next second") << base + 1000000000LL + 120000000LL << "2024-03-01 05:30:00.120000";
}

void TestDatabase::local_timestamp_form() {
    using namespace std::chrono;
    QFETCH(qint64, nanoseconds);
    QFETCH(QString, text);
    // The clock's own unit may be coarser than a nanosecond, and such a conversion has to be
    // requested explicitly.
    const system_clock::time_point when{duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanoseconds))};
    // The expected hours hold only in the zone that initTestCase sets.
    QCOMPARE(DatabaseService::local_timestamp(when), text);
}

// Provides a main without a graphical interface, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
