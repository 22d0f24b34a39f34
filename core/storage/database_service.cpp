#include "core/storage/database_service.h"

#include "core/storage/listing_reader.h"
#include "core/storage/utf8.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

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

constexpr int BUSY_TIMEOUT_MS = 5000;

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Stored text is taken as it is: bytes that are no UTF-8 are refused rather than silently replaced.
QString text_of(const SQLite::Column& column, const char* name) {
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

std::optional<qint64> nullable_int_of(const SQLite::Column& column) {
    if (column.isNull()) {
        return std::nullopt;
    }
    return column.getInt64();
}

void bind_id(SQLite::Statement& statement, int index, qint64 id) {
    statement.bind(index, static_cast<std::int64_t>(id));
}

constexpr const char* SELECT_ITEMS = "SELECT id, title, username, password_encrypted, notes_encrypted, created_at, "
                                     "updated_at FROM vault_items WHERE user_id = ?";

VaultItem item_of(SQLite::Statement& query) {
    return VaultItem{query.getColumn(0).getInt64(),
                     text_of(query.getColumn(1), "title"),
                     nullable_text_of(query.getColumn(2), "username"),
                     nullable_text_of(query.getColumn(3), "password_encrypted"),
                     nullable_text_of(query.getColumn(4), "notes_encrypted"),
                     nullable_text_of(query.getColumn(5), "created_at"),
                     nullable_text_of(query.getColumn(6), "updated_at")};
}

std::vector<VaultItem> query_items(SQLite::Database& conn, qint64 user_id) {
    // A plain scan of the table yields the rows in id order, which the vault screen relies on.
    SQLite::Statement query(conn, SELECT_ITEMS);
    bind_id(query, 1, user_id);
    std::vector<VaultItem> items;
    while (query.executeStep())
        items.push_back(item_of(query));
    return items;
}

std::optional<UserRecord> query_user(SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT id, master_password_hash, salt FROM users LIMIT 1");
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return UserRecord{query.getColumn(0).getInt64(), text_of(query.getColumn(1), "master_password_hash"),
                      text_of(query.getColumn(2), "salt")};
}

// A statement stepped through the engine's own calls. SQLiteCpp hands out each column as an object
// holding a reference-counted pointer to the statement, which in a loop over a hundred thousand
// rows costs more than reading the columns; errors become the same exceptions as its own.
class RowReader {
public:
    RowReader(SQLite::Database& conn, const std::string& sql) : db_(conn.getHandle()) {
        check(sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement_, nullptr));
    }
    ~RowReader() { sqlite3_finalize(statement_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
    // Whether a row came; the statement then starts over on the next call after reset().
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE)
            throw SQLite::Exception(db_, status);
        return false;
    }
    void reset() { check(sqlite3_reset(statement_)); }

    qint64 id(int column) const { return sqlite3_column_int64(statement_, column); }
    bool is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    // The column's bytes as stored text; valid until the next step.
    QByteArrayView bytes(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QByteArrayView(text, sqlite3_column_bytes(statement_, column));
    }
    QString text(int column, const char* name) const { return text_of(bytes(column), name); }
    std::optional<QString> nullable_text(int column, const char* name) const {
        if (is_null(column))
            return std::nullopt;
        return text(column, name);
    }

    static QString text_of(QByteArrayView bytes, const char* name) {
        std::optional<QString> text = Utf8::decode_strict(bytes);
        if (!text)
            throw std::runtime_error(std::string("stored text in column ") + name + " is not valid UTF-8");
        return std::move(*text);
    }

private:
    void check(int status) const {
        if (status != SQLITE_OK)
            throw SQLite::Exception(db_, status);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// The text of a column, sharing the buffer of the text a previous listing held for the row when
// they are the same: a reload then allocates only for what changed, and a large vault's heap does
// not fill up with freed copies of its own listing.
QString held_or_text(QByteArrayView bytes, const QString* held, const char* name) {
    if (!held)
        return RowReader::text_of(bytes, name);
    // ASCII is its own text: compared as it is, without decoding.
    if (Utf8::is_ascii(bytes)) {
        if (*held == QLatin1StringView(bytes))
            return *held;
        return QString::fromLatin1(bytes);
    }
    QString text = RowReader::text_of(bytes, name);
    return text == *held ? *held : text;
}

// The rows of the user whose id passes the comparison with bound, in id order (the range on the
// row id keeps the table's order); texts equal to those of held, an earlier listing in id order,
// share its buffers.
std::vector<VaultListing> listing_of(SQLite::Database& conn, const char* id_comparison, qint64 user_id, qint64 bound,
                                     const std::vector<VaultListing>& held) {
    RowReader query(conn, std::string("SELECT id, title, username, notes_encrypted FROM vault_items WHERE "
                                      "user_id = ? AND ") +
                              id_comparison);
    query.bind(1, user_id);
    query.bind(2, bound);
    std::vector<VaultListing> rows;
    rows.reserve(held.size());
    std::size_t next_held = 0;
    while (query.step()) {
        const qint64 id = query.id(0);
        while (next_held < held.size() && held[next_held].id < id)
            ++next_held;
        const VaultListing* before = next_held < held.size() && held[next_held].id == id ? &held[next_held] : nullptr;
        VaultListing& row = rows.emplace_back();
        row.id = id;
        row.title = held_or_text(query.bytes(1), before ? &before->title : nullptr, "title");
        if (!query.is_null(2))
            row.username =
                held_or_text(query.bytes(2), before && before->username ? &*before->username : nullptr, "username");
        if (!query.is_null(3)) {
            const QByteArrayView bytes = query.bytes(3);
            if (before && before->notes_encrypted && *before->notes_encrypted == bytes)
                row.notes_encrypted = *before->notes_encrypted;
            else
                row.notes_encrypted.emplace(bytes.data(), bytes.size());
        }
    }
    return rows;
}

// The files that carry vault data: the vault itself and the engine's companions beside it.
constexpr std::array<const char*, 4> VAULT_FILE_SUFFIXES = {"", "-journal", "-wal", "-shm"};

// The engine creates a missing file with the umask's mode, readable by everyone under the usual
// 022; made here first, it is the person's alone, and the engine gives its journal the same mode.
// Any failure is left for the engine to report in its own words when it opens the path.
void create_private_file(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

// Vaults made before files were created private, or copied in by hand, may be readable by group
// or others. Only files the person owns are changed; a failure (a read-only file system) leaves
// the file as it was and is no reason to refuse the vault.
void tighten_existing_files(const QByteArray& path) {
    for (const char* suffix : VAULT_FILE_SUFFIXES) {
        const QByteArray name = path + suffix;
        struct stat info {};
        if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (info.st_mode & (S_IRWXG | S_IRWXO))
            ::chmod(name.constData(), info.st_mode & (S_IRWXU | S_ISUID | S_ISGID | S_ISVTX));
    }
}

void configure(SQLite::Database& conn, int option, int value) {
    if (sqlite3_db_config(conn.getHandle(), option, value, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("the database engine refused a safety setting: ") +
                                 sqlite3_errmsg(conn.getHandle()));
}

// The schema inside the file is not ours to trust: nothing stored in it may run code, change
// the file behind our statements' backs, or call functions with side effects. secure_delete is
// set here rather than left to the engine's build, so deleted secrets never stay in free pages.
void harden(SQLite::Database& conn) {
    configure(conn, SQLITE_DBCONFIG_DEFENSIVE, 1);
    configure(conn, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    configure(conn, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    configure(conn, SQLITE_DBCONFIG_ENABLE_VIEW, 0);
    conn.exec("PRAGMA secure_delete = ON");
}

// How many planted objects the refusal names before it only counts the rest, and how much of
// each name it shows: the message must stay readable whatever the file holds.
constexpr int NAMED_OBJECTS = 5;
constexpr qsizetype NAME_SHOWN = 80;

// An honest vault holds four tables and the engine's sequence table, nothing else that could
// act: a trigger or a view is someone else's doing, and the file is refused before any statement
// could set either off (they are switched off as well, in case one is added later).
void refuse_planted_schema(SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') "
                                  "ORDER BY rowid");
    QStringList found;
    int total = 0;
    while (query.executeStep()) {
        if (++total > NAMED_OBJECTS)
            continue;
        QString name = QString::fromUtf8(query.getColumn(1).getText());
        if (name.size() > NAME_SHOWN) {
            const qsizetype cut = name.at(NAME_SHOWN - 1).isHighSurrogate() ? NAME_SHOWN - 1 : NAME_SHOWN;
            name = name.left(cut) + QStringLiteral("…");
        }
        found << QStringLiteral("a %1 named \"%2\"").arg(QString::fromUtf8(query.getColumn(0).getText()), name);
    }
    if (total == 0)
        return;
    if (total > NAMED_OBJECTS)
        found << QStringLiteral("%1 more").arg(total - NAMED_OBJECTS);
    throw std::runtime_error(QStringLiteral("The vault file holds %1, which no vault of this program has. It "
                                            "was not opened, and nothing it holds was run.")
                                 .arg(found.join(QStringLiteral(", ")))
                                 .toStdString());
}

// The entry of the row query stands on: SELECT id, title, username, created_at, updated_at.
VaultEntry entry_of(RowReader& query) {
    return VaultEntry{query.id(0), query.text(1, "title"), query.nullable_text(2, "username"),
                      query.nullable_text(3, "created_at"), query.nullable_text(4, "updated_at")};
}

} // namespace

DatabaseService::DatabaseService(QString db_path) : db_path_(std::move(db_path)) {
    tighten_existing_files(QFile::encodeName(db_path_));
    _initialize_db();
}

DatabaseService::DatabaseService(QString db_path, Existing) : db_path_(std::move(db_path)) {}

DatabaseService::~DatabaseService() = default;

std::unique_ptr<SQLite::Database> DatabaseService::_get_connection(bool create) const {
    const QByteArray path = QFile::encodeName(db_path_);
    // A vault file that vanished while the program runs is never made anew as an empty one: the
    // open fails instead, and the caller says the file is gone.
    if (create)
        create_private_file(path);
    // Each connection serves one operation on one thread, so the engine's lock around every call
    // on it (taken for each column read, too) guards nothing.
    const int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX | (create ? SQLite::OPEN_CREATE : 0);
    auto conn = std::make_unique<SQLite::Database>(path.toStdString(), flags, BUSY_TIMEOUT_MS);
    harden(*conn);
    refuse_planted_schema(*conn);
    return conn;
}

void DatabaseService::_initialize_db() {
    const auto conn = _get_connection(true);
    // Outside a transaction each CREATE commits on its own.
    for (const char* create : {CREATE_USERS, CREATE_VAULT_ITEMS, CREATE_SETTINGS, CREATE_META}) {
        conn->exec(create);
    }
    qint64 meta_rows = 0;
    {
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

qint64 DatabaseService::create_user(const QString& password_hash, const QString& salt) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement insert_user(*conn, "INSERT INTO users (master_password_hash, salt) VALUES (?, ?)");
    insert_user.bind(1, utf8(password_hash));
    insert_user.bind(2, utf8(salt));
    insert_user.exec();
    const qint64 user_id = conn->getLastInsertRowid();
    SQLite::Statement insert_settings(*conn, "INSERT INTO settings (user_id) VALUES (?)");
    bind_id(insert_settings, 1, user_id);
    insert_settings.exec();
    transaction.commit();
    return user_id;
}

std::optional<UserRecord> DatabaseService::get_user() {
    const auto conn = _get_connection();
    return query_user(*conn);
}

void DatabaseService::update_last_login(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn);
    SQLite::Statement update(*conn, "UPDATE users SET last_login = ? WHERE id = ?");
    update.bind(1, utf8(local_timestamp()));
    bind_id(update, 2, user_id);
    update.exec();
    transaction.commit();
}

qint64 DatabaseService::add_vault_item(qint64 user_id, const NewVaultItem& item) {
    return add_vault_items(user_id, std::span(&item, 1)).front();
}

std::vector<VaultItem> DatabaseService::get_vault_items(qint64 user_id) {
    const auto conn = _get_connection();
    return query_items(*conn, user_id);
}

std::vector<VaultListing> DatabaseService::list_vault_items(qint64 user_id, const std::vector<VaultListing>& held) {
    // Another program may have stored ids of 0 and below; every row is listed.
    return listing_of(*_get_connection(), "id >= ?", user_id, std::numeric_limits<qint64>::min(), held);
}

std::vector<VaultListing> DatabaseService::list_vault_items_after(qint64 user_id, qint64 after_id) {
    return listing_of(*_get_connection(), "id > ?", user_id, after_id, {});
}

std::optional<VaultItem> DatabaseService::get_vault_item(qint64 user_id, qint64 item_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, std::string(SELECT_ITEMS) + " AND id = ?");
    bind_id(query, 1, user_id);
    bind_id(query, 2, item_id);
    if (!query.executeStep())
        return std::nullopt;
    return item_of(query);
}

qint64 DatabaseService::count_vault_items(qint64 user_id) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, "SELECT COUNT(*) FROM vault_items WHERE user_id = ?");
    bind_id(query, 1, user_id);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

QStringList DatabaseService::side_tables() {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT IN ('users', "
                                   "'vault_items', 'settings', 'meta') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                   "ORDER BY name");
    QStringList names;
    while (query.executeStep())
        names.append(text_of(query.getColumn(0), "name"));
    return names;
}

std::vector<VaultItem> DatabaseService::get_vault_items_titled(qint64 user_id, const QString& title) {
    const auto conn = _get_connection();
    SQLite::Statement query(*conn, std::string(SELECT_ITEMS) + " AND title = ?");
    bind_id(query, 1, user_id);
    query.bind(2, utf8(title));
    std::vector<VaultItem> items;
    while (query.executeStep())
        items.push_back(item_of(query));
    return items;
}

std::vector<VaultEntry> DatabaseService::list_vault_entries(qint64 user_id) {
    const auto conn = _get_connection();
    RowReader query(*conn, "SELECT id, title, username, created_at, updated_at FROM vault_items WHERE user_id = ?");
    query.bind(1, user_id);
    std::vector<VaultEntry> entries;
    while (query.step())
        entries.push_back(entry_of(query));
    return entries;
}

std::vector<VaultEntry> DatabaseService::list_vault_entries(qint64 user_id, std::span<const qint64> ids) {
    const auto conn = _get_connection();
    // One reading transaction, so that every entry comes from the same state of the file.
    SQLite::Transaction transaction(*conn);
    RowReader query(*conn, "SELECT id, title, username, created_at, updated_at FROM vault_items WHERE user_id = ? "
                           "AND id = ?");
    std::vector<VaultEntry> entries;
    entries.reserve(ids.size());
    for (const qint64 id : ids) {
        query.bind(1, user_id);
        query.bind(2, id);
        if (query.step())
            entries.push_back(entry_of(query));
        query.reset();
    }
    return entries;
}

ListingBytes DatabaseService::list_vault_bytes(qint64 user_id, bool with_notes) {
    return ListingReader::read([this] { return _get_connection(); }, user_id, with_notes);
}

SealedPasswords DatabaseService::list_sealed_passwords(qint64 user_id) {
    const auto conn = _get_connection();
    // The engine's own calls in this one loop over every record: the wrapper's per-column objects
    // and locks cost more than the reading.
    sqlite3* handle = conn->getHandle();
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(
        handle, "SELECT id, title, username, password_encrypted FROM vault_items WHERE user_id = ?", -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    if (prepared != SQLITE_OK)
        throw SQLite::Exception(handle, prepared);
    sqlite3_bind_int64(raw, 1, static_cast<sqlite3_int64>(user_id));
    const auto text = [&](int column) { return reinterpret_cast<const char*>(sqlite3_column_text(raw, column)); };
    SealedPasswords rows;
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(raw)) == SQLITE_ROW) {
        // Each text first, then its length, as the engine asks.
        const char* title = text(1);
        const int title_size = sqlite3_column_bytes(raw, 1);
        const char* username = text(2);
        const int username_size = sqlite3_column_bytes(raw, 2);
        const char* password = text(3);
        const int password_size = sqlite3_column_bytes(raw, 3);
        rows.append(sqlite3_column_int64(raw, 0), title, title_size, username, username_size, password, password_size);
    }
    if (stepped != SQLITE_DONE)
        throw SQLite::Exception(handle, stepped);
    return rows;
}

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
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

bool DatabaseService::only_added_since(quint32 since, quint32 now) const {
    return additions_ && additions_->to == now && additions_->from <= since && since <= now;
}

void DatabaseService::_note_addition(std::optional<quint32> before) {
    // Every commit moves the counter by one: only then is the commit after before ours.
    const std::optional<quint32> after = file_change_counter();
    if (!before || !after || *after != *before + 1) {
        additions_.reset();
        return;
    }
    if (additions_ && additions_->to == *before)
        additions_->to = *after;
    else
        additions_ = Counters{*before, *after};
}

namespace {

// Whether the user's record with seen's id is stored exactly as seen; read inside the caller's
// write transaction, so that nobody can change it between this look and the write.
bool still_as_seen(SQLite::Database& conn, qint64 user_id, const VaultItem& seen) {
    SQLite::Statement query(conn, std::string(SELECT_ITEMS) + " AND id = ?");
    bind_id(query, 1, user_id);
    bind_id(query, 2, seen.id);
    return query.executeStep() && item_of(query) == seen;
}

} // namespace

bool DatabaseService::update_vault_item(qint64 user_id, const VaultItem& seen, const NewVaultItem& fields,
                                        const SideWrite& side) {
    const std::optional<FileIdentity> file = file_identity();
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn, SQLite::TransactionBehavior::IMMEDIATE);
    _check_owner(*conn);
    if (!still_as_seen(*conn, user_id, seen))
        return false;
    SQLite::Statement update(*conn, "UPDATE vault_items SET title=?, username=?, password_encrypted=?, "
                                    "notes_encrypted=?, updated_at=? WHERE id=?");
    update.bind(1, utf8(fields.title));
    update.bind(2, utf8(fields.username));
    update.bind(3, utf8(fields.password_enc));
    update.bind(4, utf8(fields.notes_enc));
    update.bind(5, utf8(local_timestamp()));
    bind_id(update, 6, seen.id);
    update.exec();
    if (side)
        side(*conn);
    transaction.commit();
    _check_landing(file, *conn);
    return true;
}

bool DatabaseService::delete_vault_item(qint64 user_id, const VaultItem& seen, const SideWrite& side) {
    const std::optional<FileIdentity> file = file_identity();
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn, SQLite::TransactionBehavior::IMMEDIATE);
    _check_owner(*conn);
    if (!still_as_seen(*conn, user_id, seen))
        return false;
    SQLite::Statement remove(*conn, "DELETE FROM vault_items WHERE id = ?");
    bind_id(remove, 1, seen.id);
    remove.exec();
    if (side)
        side(*conn);
    transaction.commit();
    _check_landing(file, *conn);
    return true;
}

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
    const int matched = update.exec();
    transaction.commit();
    return matched > 0;
}

namespace {

// The row statement of an addition, stepped through the engine's own calls: SQLiteCpp's binding
// copies every text into a string of its own first. Errors become its exceptions all the same.
class RowInsert {
public:
    RowInsert(SQLite::Database& conn, const char* sql) : db_(conn.getHandle()) {
        check(sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr));
    }
    ~RowInsert() { sqlite3_finalize(statement_); }
    RowInsert(const RowInsert&) = delete;
    RowInsert& operator=(const RowInsert&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
    // Text that stays where it is until the step: an empty one is still text, never NULL.
    void bind(int index, QByteArrayView text) {
        check(sqlite3_bind_text(statement_, index, text.isEmpty() ? "" : text.constData(), int(text.size()),
                                SQLITE_STATIC));
    }
    void run() {
        const int status = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        if (status != SQLITE_DONE)
            throw SQLite::Exception(db_, status);
    }

private:
    void check(int status) const {
        if (status != SQLITE_OK)
            throw SQLite::Exception(db_, status);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace

namespace {

// Rows an addition writes with one statement: the engine's work per statement (its program, the
// sequence of ids, the statement's own journal) then comes once for all of them.
constexpr std::size_t ROWS_PER_STATEMENT = 32;
constexpr int COLUMNS_PER_ROW = 5;

std::string insert_of(std::size_t rows) {
    std::string sql = "INSERT INTO vault_items (user_id, title, username, password_encrypted, notes_encrypted) VALUES ";
    for (std::size_t i = 0; i < rows; ++i)
        sql += i == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    return sql;
}

// Ids the engine gives rows of one statement follow each other (the highest id so far, or the
// table's sequence, plus one, row by row) unless the highest id is the largest there is, when it
// draws them at random. Below this, no batch comes near.
constexpr qint64 HIGHEST_ID_FOR_GROUPS = std::numeric_limits<qint64>::max() - (qint64(1) << 40);

} // namespace

void DatabaseService::add_vault_items_from(qint64 user_id, const std::function<void(const StoreItem& store)>& fill,
                                           const SideWriteOfAdded& side) {
    const std::optional<FileIdentity> file = file_identity();
    const auto conn = _get_connection();
    // A batch as large as an import goes to the file ahead of its commit in pieces of this size,
    // so that memory holds them and not every row; the engine's usual 2 MiB would be more than
    // the file being imported takes.
    conn->exec("PRAGMA cache_size = -512");
    // The write lock from the start: no other commit can land before ours, and the counter read
    // now is the one this commit moves on, even when the engine writes pages ahead of it.
    SQLite::Transaction transaction(*conn, SQLite::TransactionBehavior::IMMEDIATE);
    const std::optional<quint32> before = file_change_counter();
    const bool grouped = [&] {
        SQLite::Statement highest(*conn, "SELECT coalesce(max(id), 0) FROM vault_items");
        return highest.executeStep() && highest.getColumn(0).getInt64() < HIGHEST_ID_FOR_GROUPS;
    }();
    RowInsert one(*conn, insert_of(1).c_str());
    std::optional<RowInsert> group;
    if (grouped)
        group.emplace(*conn, insert_of(ROWS_PER_STATEMENT).c_str());
    // Made after the connection, so that its statements go before it.
    const RowSideWrite row_side = side ? side(*conn) : RowSideWrite();

    // The rows handed over and not yet written, each with its texts as UTF-8 in buffers that are
    // reused from group to group.
    struct Pending {
        NewVaultItem item;
        std::array<QByteArray, 4> texts;
    };
    std::array<Pending, ROWS_PER_STATEMENT> pending;
    std::size_t waiting = 0;
    std::size_t ordinal = 0;
    qint64 stored = 0;
    const auto bind_row = [&](RowInsert& insert, int first, const Pending& row) {
        insert.bind(first, user_id);
        for (int i = 0; i < 4; ++i)
            insert.bind(first + 1 + i, QByteArrayView(row.texts[std::size_t(i)]));
    };
    const auto written = [&](const Pending& row, qint64 id) {
        ++stored;
        if (row_side)
            row_side(AddedRow{id, ordinal++, row.item, row.texts[0], row.texts[1], row.texts[2], row.texts[3]});
    };
    const auto write_waiting = [&] {
        if (waiting == ROWS_PER_STATEMENT && group) {
            for (std::size_t r = 0; r < waiting; ++r)
                bind_row(*group, int(r) * COLUMNS_PER_ROW + 1, pending[r]);
            group->run();
            const auto last = static_cast<qint64>(conn->getLastInsertRowid());
            if (sqlite3_changes(conn->getHandle()) != int(waiting))
                throw std::logic_error("a group of rows was not written whole");
            for (std::size_t r = 0; r < waiting; ++r)
                written(pending[r], last - qint64(waiting - 1 - r));
        } else {
            for (std::size_t r = 0; r < waiting; ++r) {
                bind_row(one, 1, pending[r]);
                one.run();
                written(pending[r], static_cast<qint64>(conn->getLastInsertRowid()));
            }
        }
        waiting = 0;
    };
    fill([&](const NewVaultItem& item) {
        Pending& row = pending[waiting++];
        row.item = item;
        Utf8::encode_into(row.texts[0], item.title);
        Utf8::encode_into(row.texts[1], item.username);
        Utf8::encode_into(row.texts[2], item.password_enc);
        Utf8::encode_into(row.texts[3], item.notes_enc);
        if (waiting == ROWS_PER_STATEMENT || !group)
            write_waiting();
    });
    write_waiting();
    // Under the write lock the inserts took, which holds until the commit.
    _check_owner(*conn);
    transaction.commit();
    _note_addition(stored > 0 ? before : std::nullopt);
    _check_landing(file, *conn);
}

std::vector<qint64> DatabaseService::add_vault_items(qint64 user_id, std::span<const NewVaultItem> items,
                                                     const SideWriteOfAdded& side) {
    std::vector<qint64> ids;
    ids.reserve(items.size());
    add_vault_items_from(
        user_id,
        [&](const StoreItem& store) {
            for (const NewVaultItem& item : items)
                store(item);
        },
        [&](SQLite::Database& conn) -> RowSideWrite {
            const RowSideWrite row_side = side ? side(conn) : RowSideWrite();
            return [&ids, row_side](const AddedRow& row) {
                ids.push_back(row.id);
                if (row_side)
                    row_side(row);
            };
        });
    return ids;
}

void DatabaseService::reseal_vault(qint64 user_id, const QString& expected_hash, const QString& new_hash,
                                   const QString& new_salt,
                                   const std::function<ResealedFields(const VaultItem&)>& reseal,
                                   const SideWrite& before, const SideWrite& after) {
    const std::optional<FileIdentity> file = file_identity();
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn, SQLite::TransactionBehavior::IMMEDIATE);
    if (before)
        before(*conn);
    SQLite::Statement update(*conn, "UPDATE vault_items SET password_encrypted=?, notes_encrypted=? WHERE id=?");
    for (const VaultItem& item : query_items(*conn, user_id)) {
        const ResealedFields fields = reseal(item);
        if (!fields.password_enc && !fields.notes_enc)
            continue;
        // A field left alone is written back as it was read, NULL included.
        const std::optional<QString>& password = fields.password_enc ? fields.password_enc : item.password_encrypted;
        const std::optional<QString>& notes = fields.notes_enc ? fields.notes_enc : item.notes_encrypted;
        if (password)
            update.bind(1, utf8(*password));
        else
            update.bind(1);
        if (notes)
            update.bind(2, utf8(*notes));
        else
            update.bind(2);
        bind_id(update, 3, item.id);
        update.exec();
        update.reset();
    }
    SQLite::Statement owner(*conn, "UPDATE users SET master_password_hash=?, salt=? WHERE id=? AND "
                                   "master_password_hash=?");
    owner.bind(1, utf8(new_hash));
    owner.bind(2, utf8(new_salt));
    bind_id(owner, 3, user_id);
    owner.bind(4, utf8(expected_hash));
    if (owner.exec() != 1)
        throw std::runtime_error("the master password was changed by another program meanwhile; nothing was changed");
    if (after)
        after(*conn);
    transaction.commit();
    _check_landing(file, *conn);
}

QByteArray DatabaseService::snapshot() const {
    const auto source = _get_connection();
    SQLite::Database destination(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_MEMORY);
    {
        SQLite::Backup backup(destination, *source);
        // All pages in one step: the copy is of one moment, whatever other connections write. A
        // writer holding the source makes the step report busy (the wrapper throws only for other
        // errors); it is retried as long as the usual busy wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
        int status = backup.executeStep(-1);
        while ((status == SQLITE_BUSY || status == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            status = backup.executeStep(-1);
        }
        if (status != SQLITE_DONE)
            throw std::runtime_error(std::string("the backup could not be completed: ") + sqlite3_errstr(status));
    }
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(destination.getHandle(), "main", &size, 0);
    if (!bytes)
        throw std::runtime_error("the backup could not be completed: out of memory");
    QByteArray copy(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    sqlite3_free(bytes);
    return copy;
}

VaultFilesRemoval DatabaseService::remove_vault_files(const QString& path) {
    VaultFilesRemoval removal;
    for (const char* suffix : VAULT_FILE_SUFFIXES) {
        const QString name = path + QLatin1StringView(suffix);
        // unlink, not a recursive remove: a directory standing at the path is never deleted.
        const int error = ::unlink(QFile::encodeName(name).constData()) == 0 ? 0 : errno;
        if (error != 0 && error != ENOENT) {
            removal.failed_path = name;
            removal.reason = QString::fromStdString(std::generic_category().message(error));
            return removal;
        }
        if (*suffix == '\0')
            removal.vault_removed = true;
    }
    return removal;
}

VaultSnapshot DatabaseService::read_vault_file(const QString& path) {
    const QString shown = QStringLiteral("\"%1\"").arg(path);
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("There is no file at %1.").arg(shown).toStdString());
    SQLite::Database conn(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY, BUSY_TIMEOUT_MS);
    // A file brought in from elsewhere is trusted no more than our own.
    harden(conn);
    refuse_planted_schema(conn);
    std::optional<UserRecord> user;
    try {
        user = query_user(conn);
    } catch (const SQLite::Exception& error) {
        throw std::runtime_error(QStringLiteral("%1 is not a Corvane Pro vault file (%2).")
                                     .arg(shown, QString::fromUtf8(error.what()))
                                     .toStdString());
    }
    if (!user)
        throw std::runtime_error(
            QStringLiteral("The vault file %1 has no master password yet.").arg(shown).toStdString());
    std::vector<VaultItem> items = query_items(conn, user->id);
    return VaultSnapshot{std::move(*user), std::move(items)};
}

QString DatabaseService::local_timestamp() {
    return local_timestamp(std::chrono::system_clock::now());
}

QString DatabaseService::local_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(when.time_since_epoch());
    const auto whole_seconds = floor<seconds>(since_epoch);
    const auto micros = (since_epoch - whole_seconds).count();
    const std::time_t secs = static_cast<std::time_t>(whole_seconds.count());
    std::tm local{};
    if (localtime_r(&secs, &local) == nullptr) {
        throw std::runtime_error("local time is not representable");
    }
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    if (micros != 0) {
        length += static_cast<std::size_t>(
            std::snprintf(text + length, sizeof text - length, ".%06lld", static_cast<long long>(micros)));
    }
    return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

void DatabaseService::write(const SideWrite& work) {
    const std::optional<FileIdentity> file = file_identity();
    const auto conn = _get_connection();
    SQLite::Transaction transaction(*conn, SQLite::TransactionBehavior::IMMEDIATE);
    _check_owner(*conn);
    work(*conn);
    transaction.commit();
    additions_.reset();
    _check_landing(file, *conn);
}

void DatabaseService::read(const SideWrite& work) const {
    const auto conn = _get_connection();
    work(*conn);
}

void DatabaseService::read_file(const QString& path, const SideWrite& work) {
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("There is no file at \"%1\".").arg(path).toStdString());
    SQLite::Database conn(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY, BUSY_TIMEOUT_MS);
    harden(conn);
    refuse_planted_schema(conn);
    work(conn);
}

std::optional<FileIdentity> DatabaseService::file_identity() const {
    struct stat info {};
    if (::stat(QFile::encodeName(db_path_).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

void DatabaseService::_check_owner(SQLite::Database& conn) const {
    if (!expected_owner_)
        return;
    SQLite::Statement owner(conn, "SELECT master_password_hash, salt FROM users WHERE id = ?");
    bind_id(owner, 1, expected_owner_->id);
    if (!owner.executeStep() ||
        nullable_text_of(owner.getColumn(0), "master_password_hash") != expected_owner_->master_password_hash ||
        nullable_text_of(owner.getColumn(1), "salt") != expected_owner_->salt)
        throw OwnerChangedError();
}

std::optional<QByteArray> DatabaseService::take_stranded() {
    return std::exchange(stranded_, std::nullopt);
}

void DatabaseService::_check_landing(const std::optional<FileIdentity>& before, SQLite::Database& conn) {
    if (file_identity() == before)
        return;
    // The connection still holds the file it wrote into, linked or not: its bytes are what the
    // commit made. A false alarm (the engine opened the new file after all) costs a merge that
    // changes nothing.
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(conn.getHandle(), "main", &size, 0);
    if (!bytes)
        return;
    stranded_.emplace(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    sqlite3_free(bytes);
    additions_.reset();
}
