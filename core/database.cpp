/*
 * Stores the user's record, vault items and settings in an SQLite file. The constructor creates
 * the tables, so the other methods can count on them. Each query or update opens its own
 * connection, binds its values to a prepared statement and closes the connection on return, so the
 * object keeps nothing between calls but the path. Writes run in a transaction that rolls back
 * when an exception comes before the commit. Text goes in as UTF-8 and is checked strictly on the
 * way out, except for the encrypted columns that the two listings return as raw bytes.
 */
#include "core/database.h"

#include "core/utf8.h"

#include <QByteArrayView>
#include <QFile>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

// The layout of these texts reaches the schema recorded in every vault file, so it stays as it is.
constexpr const char* CREATE_USERS = "\n                CREATE TABLE IF NOT EXISTS users (\n"
                                     "                    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                     "                    master_password_hash TEXT NOT NULL,\n"
                                     "                    salt TEXT NOT NULL,\n"
                                     "                    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                                     "                    last_login TIMESTAMP\n"
                                     "                )\n"
                                     "            ";

// AUTOINCREMENT keeps the id of a deleted row from being given out again, so an id held too long
// cannot come to mean another item.
constexpr const char* CREATE_VAULT_ITEMS = "\n                CREATE TABLE IF NOT EXISTS vault_items (\n"
                                           "                    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                           "                    user_id INTEGER,\n"
                                           "                    title TEXT NOT NULL,\n"
                                           "                    username TEXT,\n"
                                           "                    password_encrypted TEXT NOT NULL,\n"
                                           "                    notes_encrypted TEXT,\n"
                                           "                    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                                           "                    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                                           "                    FOREIGN KEY (user_id) REFERENCES users (id)\n"
                                           "                )\n"
                                           "            ";

// create_user inserts only user_id, so these defaults are the settings a new user starts with: 10
// minutes, 30 seconds, 'dark'. Changing them here does not reach existing files, because IF NOT
// EXISTS leaves a table that is already there alone.
constexpr const char* CREATE_SETTINGS = "\n                CREATE TABLE IF NOT EXISTS settings (\n"
                                        "                    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                        "                    user_id INTEGER,\n"
                                        "                    auto_lock_minutes INTEGER DEFAULT 10,\n"
                                        "                    clipboard_clear_seconds INTEGER DEFAULT 30,\n"
                                        "                    theme TEXT DEFAULT 'dark',\n"
                                        "                    FOREIGN KEY (user_id) REFERENCES users (id)\n"
                                        "                )\n"
                                        "            ";

constexpr const char* CREATE_META = "\n                CREATE TABLE IF NOT EXISTS meta (\n"
                                    "                    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                    "                    db_version INTEGER DEFAULT 1,\n"
                                    "                    integrity_hash TEXT\n"
                                    "                )\n"
                                    "            ";

// How long SQLite waits for a lock held by another connection before a statement fails as busy.
constexpr int BUSY_TIMEOUT_MS = 5000;

// The length is passed along, so a zero character inside the text does not cut it short.
std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Stored text is taken as it is: bytes that are no UTF-8 are refused rather than silently replaced.
QString text_of(const SQLite::Column& column, const char* name) {
    // Uses the byte count rather than the terminator, so zero bytes inside the text are kept. A
    // NULL column would read as empty here; callers that must tell the two apart use
    // nullable_text_of.
    std::optional<QString> text = Utf8::decode_strict(QByteArrayView(column.getText(), column.getBytes()));
    if (!text) {
        throw std::runtime_error(std::string("stored text in column ") + name + " is not valid UTF-8");
    }
    return std::move(*text);
}

std::optional<QString> nullable_text_of(const SQLite::Column& column, const char* name) {
    if (column.isNull()) {
        return std::nullopt;
    }
    return text_of(column, name);
}

// Without the check a NULL would come back as 0 and look like a stored number.
std::optional<qint64> nullable_int_of(const SQLite::Column& column) {
    if (column.isNull()) {
        return std::nullopt;
    }
    return column.getInt64();
}

// qint64 and std::int64_t can be different types (long long and long on 64-bit Linux), which would
// leave the choice among the bind overloads ambiguous; the cast settles it.
void bind_id(SQLite::Statement& statement, int index, qint64 id) {
    statement.bind(index, static_cast<std::int64_t>(id));
}

} // namespace

// An exception while opening the file or creating the tables leaves no object behind, so an
// existing service has its tables.
DatabaseService::DatabaseService(QString db_path) : db_path_(std::move(db_path)) {
    _initialize_db();
}

DatabaseService::~DatabaseService() = default;

// Creates the file when it is missing. Statements and transactions refer to the connection without
// owning it, so callers declare it first and it is destroyed last. encodeName gives the path in
// the bytes the file system uses.
std::unique_ptr<SQLite::Database> DatabaseService::_get_connection() const {
    return std::make_unique<SQLite::Database>(QFile::encodeName(db_path_).toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_TIMEOUT_MS);
}

// Runs on each construction and is harmless to repeat: existing tables are kept, and the meta row
// is added only when there is none.
void DatabaseService::_initialize_db() {
    const auto conn = _get_connection();
    // Outside a transaction each CREATE commits on its own.
    for (const char* create : {CREATE_USERS, CREATE_VAULT_ITEMS, CREATE_SETTINGS, CREATE_META}) {
        conn->exec(create);
    }
    qint64 meta_rows = 0;
    {
        // The block ends this SELECT before the insert below; after a single step it is not
        // finished and would still hold its read open.
        SQLite::Statement count(*conn, "SELECT COUNT(*) FROM meta");
        count.executeStep();
        meta_rows = count.getColumn(0).getInt64();
    }
    if (meta_rows == 0) {
        SQLite::Transaction transaction(*conn);
        SQLite::Statement insert(*conn, "INSERT INTO meta (db_version) VALUES (1)");
        insert.exec();
        transaction.commit();
    }
}

// The user and the settings row are committed together. A user without settings would get nothing
// from get_settings, and update_settings would find no row to change.
qint64 DatabaseService::create_user(const QString& password_hash, const QString& salt) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement insert_user(*conn, "INSERT INTO users (master_password_hash, salt) VALUES (?, ?)");
    insert_user.bind(1, utf8(password_hash));
    insert_user.bind(2, utf8(salt));
    insert_user.exec();
    // Must be read before the settings insert, which replaces the connection's last row id with
    // its own.
    const qint64 user_id = conn->getLastInsertRowid();
    SQLite::Statement insert_settings(*conn, "INSERT INTO settings (user_id) VALUES (?)");
    bind_id(insert_settings, 1, user_id);
    insert_settings.exec();
    transaction.commit();
    return user_id;
}

// Takes the first user row SQLite yields, without a filter; nullopt means that no user has been
// created yet.
std::optional<UserRecord> DatabaseService::get_user() {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, "SELECT id, master_password_hash, salt FROM users LIMIT 1");
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return UserRecord{query.getColumn(0).getInt64(), text_of(query.getColumn(1), "master_password_hash"),
                      text_of(query.getColumn(2), "salt")};
}

// An id that matches no user changes nothing and raises no error.
void DatabaseService::update_last_login(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement update(*conn, "UPDATE users SET last_login = ? WHERE id = ?");
    update.bind(1, utf8(local_timestamp()));
    bind_id(update, 2, user_id);
    update.exec();
    transaction.commit();
}

// Username and notes are bound as text even when empty, so rows added here hold an empty string
// rather than NULL. The two timestamps are left to the table's defaults.
qint64 DatabaseService::add_vault_item(qint64 user_id, const QString& title, const QString& username,
                                       const QString& password_enc, const QString& notes_enc) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement insert(*conn, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                    "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    bind_id(insert, 1, user_id);
    insert.bind(2, utf8(title));
    insert.bind(3, utf8(username));
    insert.bind(4, utf8(password_enc));
    insert.bind(5, utf8(notes_enc));
    insert.exec();
    const qint64 item_id = conn->getLastInsertRowid();
    transaction.commit();
    return item_id;
}

namespace {

// item_of reads these columns by position, so a change to their order must be made there too. The
// text has to end in its WHERE clause, because get_vault_item appends a further condition.
constexpr const char* SELECT_ITEMS = "SELECT id, title, username, password_encrypted, notes_encrypted, created_at, "
                                     "updated_at FROM vault_items WHERE user_id = ?";

// Reads the row the query stands on, so executeStep must have returned true first. Invalid UTF-8
// in a text column throws.
VaultItem item_of(SQLite::Statement& query) {
    return VaultItem{query.getColumn(0).getInt64(),
                     text_of(query.getColumn(1), "title"),
                     nullable_text_of(query.getColumn(2), "username"),
                     nullable_text_of(query.getColumn(3), "password_encrypted"),
                     nullable_text_of(query.getColumn(4), "notes_encrypted"),
                     nullable_text_of(query.getColumn(5), "created_at"),
                     nullable_text_of(query.getColumn(6), "updated_at")};
}

} // namespace

// One row with invalid text makes the whole call throw; no partial list is returned. A user
// without items gets an empty vector.
std::vector<VaultItem> DatabaseService::get_vault_items(qint64 user_id) {
    const auto conn = _get_connection();
    // A plain scan of the table yields the rows in id order, which the vault screen relies on.
    SQLite::Statement query(*conn, SELECT_ITEMS);
    bind_id(query, 1, user_id);
    std::vector<VaultItem> items;
    while (query.executeStep())
        items.push_back(item_of(query));
    return items;
}

// Leaves the password column unread and passes the notes on as raw bytes, so notes that are not
// valid UTF-8 do not stop the listing; a bad title or username still does.
std::vector<VaultListing> DatabaseService::list_vault_items(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, "SELECT id, title, username, notes_encrypted FROM vault_items WHERE user_id = ?");
    bind_id(query, 1, user_id);
    std::vector<VaultListing> rows;
    while (query.executeStep()) {
        // SQLite's text pointer is good only until the next step, so the bytes are copied into a
        // QByteArray while the row is current. NULL notes stay distinct from empty ones.
        const SQLite::Column notes = query.getColumn(3);
        rows.push_back(VaultListing{query.getColumn(0).getInt64(), text_of(query.getColumn(1), "title"),
                                    nullable_text_of(query.getColumn(2), "username"),
                                    notes.isNull()
                                        ? std::nullopt
                                        : std::optional<QByteArray>(std::in_place, notes.getText(), notes.getBytes())});
    }
    return rows;
}

// Both ids must match, so an item that belongs to another user looks the same as one that does not
// exist.
std::optional<VaultItem> DatabaseService::get_vault_item(qint64 user_id, qint64 item_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, std::string(SELECT_ITEMS) + " AND id = ?");
    bind_id(query, 1, user_id);
    bind_id(query, 2, item_id);
    if (!query.executeStep())
        return std::nullopt;
    return item_of(query);
}

// The counterpart of list_vault_items for passwords: the notes stay unread, and the password bytes
// are copied undecoded before the next step.
std::vector<SealedPassword> DatabaseService::list_sealed_passwords(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, "SELECT id, title, username, password_encrypted FROM vault_items WHERE user_id = ?");
    bind_id(query, 1, user_id);
    std::vector<SealedPassword> rows;
    while (query.executeStep()) {
        const SQLite::Column sealed = query.getColumn(3);
        rows.push_back(SealedPassword{
            query.getColumn(0).getInt64(), text_of(query.getColumn(1), "title"),
            nullable_text_of(query.getColumn(2), "username"),
            sealed.isNull() ? std::nullopt
                            : std::optional<QByteArray>(std::in_place, sealed.getText(), sealed.getBytes())});
    }
    return rows;
}

// Reads the file directly, without an SQLite connection or its locks. Two results should be
// compared for equality, not order, since a 32-bit counter can wrap. nullopt means that the file
// could not be opened or ends before byte 28.
std::optional<quint32> DatabaseService::file_change_counter() const {
    QFile file(db_path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Big-endian, at offset 24 of the 100-byte header; every committed write in rollback-journal
    // mode, from any connection of any process, changes it.
    constexpr qint64 COUNTER_OFFSET = 24;
    unsigned char bytes[4];
    if (!file.seek(COUNTER_OFFSET) || file.read(reinterpret_cast<char*>(bytes), 4) != 4)
        return std::nullopt;
    // Widened before shifting, so a first byte of 128 or more does not overflow a signed int.
    // Bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

// Replaces every editable column, so a caller that changes one field must pass the others again.
// created_at is left alone, and an id that matches no row changes nothing without an error.
void DatabaseService::update_vault_item(qint64 item_id, const QString& title, const QString& username,
                                        const QString& password_enc, const QString& notes_enc) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement update(*conn, "UPDATE vault_items SET title=?, username=?, password_encrypted=?, "
                                    "notes_encrypted=?, updated_at=? WHERE id=?");
    update.bind(1, utf8(title));
    update.bind(2, utf8(username));
    update.bind(3, utf8(password_enc));
    update.bind(4, utf8(notes_enc));
    update.bind(5, utf8(local_timestamp()));
    bind_id(update, 6, item_id);
    update.exec();
    transaction.commit();
}

// Deleting an id that is already gone is not an error.
void DatabaseService::delete_vault_item(qint64 item_id) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement remove(*conn, "DELETE FROM vault_items WHERE id = ?");
    bind_id(remove, 1, item_id);
    remove.exec();
    transaction.commit();
}

// Absence has two levels: nullopt as a whole means the user has no settings row, while an empty
// member means that its column is NULL.
std::optional<SettingsRecord> DatabaseService::get_settings(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn,
                            "SELECT auto_lock_minutes, clipboard_clear_seconds, theme FROM settings WHERE user_id = ?");
    bind_id(query, 1, user_id);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return SettingsRecord{nullable_int_of(query.getColumn(0)), nullable_int_of(query.getColumn(1)),
                          nullable_text_of(query.getColumn(2), "theme")};
}

bool DatabaseService::update_settings(qint64 user_id, qint64 auto_lock, qint64 clipboard_clear, const QString& theme) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement update(
        *conn, "UPDATE settings SET auto_lock_minutes=?, clipboard_clear_seconds=?, theme=? WHERE user_id=?");
    update.bind(1, static_cast<std::int64_t>(auto_lock));
    update.bind(2, static_cast<std::int64_t>(clipboard_clear));
    update.bind(3, utf8(theme));
    bind_id(update, 4, user_id);
    // SQLite counts the rows the WHERE clause matched, even when the new values equal the old.
    // Saving unchanged settings therefore still returns true, and false means that the user has no
    // settings row.
    const int matched = update.exec();
    transaction.commit();
    return matched > 0;
}

QString DatabaseService::local_timestamp() {
    return local_timestamp(std::chrono::system_clock::now());
}

QString DatabaseService::local_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(when.time_since_epoch());
    // floor rounds down where duration_cast would round toward zero, which keeps the fraction from
    // going negative before 1970: -0.25 s becomes second -1 plus 750000 microseconds, not second 0
    // minus 250000.
    const auto whole_seconds = floor<seconds>(since_epoch);
    const auto micros = (since_epoch - whole_seconds).count();
    const std::time_t secs = static_cast<std::time_t>(whole_seconds.count());
    std::tm local{};
    // localtime_r fills the caller's struct, so concurrent calls do not share a result buffer. It
    // returns null when the year does not fit.
    if (localtime_r(&secs, &local) == nullptr) {
        throw std::runtime_error("local time is not representable");
    }
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // A whole second gets no fraction, so the text has 19 or 26 characters for a four-digit year.
    // The padding keeps the value right: 5 microseconds after 12:00:00 reads 12:00:00.000005.
    if (micros != 0) {
        length += static_cast<std::size_t>(
            std::snprintf(text + length, sizeof text - length, ".%06lld", static_cast<long long>(micros)));
    }
    return QString::fromLatin1(text, static_cast<qsizetype>(length));
}
