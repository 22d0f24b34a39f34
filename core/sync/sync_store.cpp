#include "core/sync/sync_store.h"

#include "core/storage/utf8.h"
#include "core/sync/credential_identity.h"
#include "core/sync/vault_merge.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr const char* CREATE_SIDE_TABLES[] = {
    "CREATE TABLE IF NOT EXISTS sync_credentials (item_id INTEGER PRIMARY KEY, identity BLOB NOT NULL UNIQUE, "
    "clock_micros INTEGER NOT NULL, clock_machine TEXT NOT NULL, digest BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sync_history (identity BLOB NOT NULL, clock_micros INTEGER NOT NULL, "
    "clock_machine TEXT NOT NULL, title TEXT NOT NULL, username TEXT, password_encrypted TEXT, notes_encrypted TEXT, "
    "PRIMARY KEY (identity, clock_micros, clock_machine))",
    "CREATE TABLE IF NOT EXISTS sync_removals (identity BLOB PRIMARY KEY, clock_micros INTEGER NOT NULL, "
    "clock_machine TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sync_owner (id INTEGER PRIMARY KEY CHECK (id = 1), clock_micros INTEGER NOT NULL, "
    "clock_machine TEXT NOT NULL)"};

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Stored text of a file from elsewhere is taken as strictly as our own: the bytes of a column
// that holds UTF-8, checked without making a text of them.
std::optional<QByteArrayView> checked_bytes(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    const QByteArrayView bytes(column.getText(), column.getBytes());
    // Sealed fields are Base64: ASCII, taken without the full decoder.
    if (!Utf8::is_ascii(bytes) && !Utf8::decode_strict(bytes))
        throw std::runtime_error(std::string("stored text in column ") + column.getName() + " is not valid UTF-8");
    return bytes;
}

std::optional<QString> text_of(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    const QByteArrayView bytes(column.getText(), column.getBytes());
    if (Utf8::is_ascii(bytes))
        return QString::fromLatin1(bytes);
    std::optional<QString> text = Utf8::decode_strict(bytes);
    if (!text)
        throw std::runtime_error(std::string("stored text in column ") + column.getName() + " is not valid UTF-8");
    return text;
}

QByteArray blob_of(const SQLite::Column& column) {
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

void bind_text(SQLite::Statement& statement, int index, const std::optional<QString>& text) {
    if (text)
        statement.bind(index, utf8(*text));
    else
        statement.bind(index);
}

void bind_blob(SQLite::Statement& statement, int index, const QByteArray& bytes) {
    statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
}

void bind_clock(SQLite::Statement& statement, int index, const ChangeClock& clock) {
    statement.bind(index, static_cast<std::int64_t>(clock.micros));
    statement.bind(index + 1, utf8(clock.machine));
}

ChangeClock clock_of(SQLite::Statement& query, int index) {
    return ChangeClock{query.getColumn(index).getInt64(), text_of(query.getColumn(index + 1)).value_or(QString())};
}

// Just after clock, for the removal of a row that another program deleted: it beats every version
// this file knew and loses to any made later.
ChangeClock just_after(const ChangeClock& clock) {
    return ChangeClock{clock.micros + 1, QStringLiteral("~removed")};
}

// A clock of this machine that is later than after: a version that another program stamped with
// a time ahead of ours (a clock set wrong, a local time read as UTC) is still replaced.
ChangeClock later_than(const ChangeClock& now, const ChangeClock& after) {
    return now > after ? now : ChangeClock{after.micros + 1, now.machine};
}

// Who a row is and which clock its current version has, as read() would find it.
struct RowIdentity {
    QByteArray identity;
    ChangeClock clock;
};

RowIdentity identity_of(SQLite::Database& conn, const VaultItem& item) {
    const QByteArray digest =
        CredentialIdentity::digest(item.title, item.username, item.password_encrypted, item.notes_encrypted);
    if (SyncStore::has_tables(conn)) {
        SQLite::Statement query(
            conn, "SELECT identity, clock_micros, clock_machine, digest FROM sync_credentials WHERE item_id = ?");
        query.bind(1, static_cast<std::int64_t>(item.id));
        if (query.executeStep()) {
            const QByteArray identity = blob_of(query.getColumn(0));
            if (identity.size() == CredentialIdentity::SIZE) {
                if (blob_of(query.getColumn(3)) == digest)
                    return {identity, clock_of(query, 1)};
                return {identity, ChangeClock::of_unclocked(item.updated_at, digest)};
            }
        }
    }
    return {CredentialIdentity::derived(item.id, item.created_at), ChangeClock::of_unclocked(item.updated_at, digest)};
}

// Whether a read makes texts of the versions it meets, or keeps only their clocks: enough to tell
// which credentials two copies hold alike.
enum class Texts { With, Without };

// Every statement that reads rows gives a vault_items row v with its side row s in the columns
// stored_row() reads, and an earlier version as identity, clock and fields.
constexpr const char* ALL_ROWS = "SELECT v.id, v.title, v.username, v.password_encrypted, v.notes_encrypted, "
                                 "v.created_at, v.updated_at, s.identity, s.clock_micros, s.clock_machine, s.digest "
                                 "FROM vault_items v LEFT JOIN sync_credentials s ON s.item_id = v.id WHERE "
                                 "v.user_id = ?";
constexpr const char* ALL_PLAIN_ROWS = "SELECT id, title, username, password_encrypted, notes_encrypted, created_at, "
                                       "updated_at, NULL, NULL, NULL, NULL FROM vault_items WHERE user_id = ?";
constexpr const char* ONE_ROW = "SELECT v.id, v.title, v.username, v.password_encrypted, v.notes_encrypted, "
                                "v.created_at, v.updated_at, s.identity, s.clock_micros, s.clock_machine, s.digest "
                                "FROM vault_items v LEFT JOIN sync_credentials s ON s.item_id = v.id WHERE v.user_id "
                                "= ? AND v.id = ?";
constexpr const char* ONE_PLAIN_ROW =
    "SELECT id, title, username, password_encrypted, notes_encrypted, created_at, "
    "updated_at, NULL, NULL, NULL, NULL FROM vault_items WHERE user_id = ? AND id = ?";
constexpr const char* ALL_HISTORY = "SELECT identity, clock_micros, clock_machine, title, username, "
                                    "password_encrypted, notes_encrypted FROM sync_history";
constexpr const char* ALL_HISTORY_CLOCKS = "SELECT identity, clock_micros, clock_machine FROM sync_history";
// In the order the whole table gives them, as a read of everything meets them.
constexpr const char* HISTORY_OF = "SELECT identity, clock_micros, clock_machine, title, username, "
                                   "password_encrypted, notes_encrypted FROM sync_history WHERE identity = ? ORDER "
                                   "BY rowid";

// One row as the statement stands on it: its version, and the identity its side row claims
// (empty when there is none of the right size).
struct StoredRow {
    qint64 id = 0;
    QByteArray claimed;
    bool clocked = false;
    CredentialVersion version;
};

// An identity held in place, with the position of its row in the file: sorting these compares
// bytes at hand, where comparing the identities themselves would fetch each from elsewhere.
struct KeyOf {
    std::array<char, CredentialIdentity::SIZE> key;
    std::size_t row = 0;
    auto operator<=>(const KeyOf&) const = default;
};

std::array<char, CredentialIdentity::SIZE> key_of(const QByteArray& identity) {
    std::array<char, CredentialIdentity::SIZE> key{};
    std::copy_n(identity.constData(), std::min(identity.size(), CredentialIdentity::SIZE), key.begin());
    return key;
}

StoredRow stored_row(SQLite::Statement& items, Texts texts) {
    StoredRow row;
    row.id = items.getColumn(0).getInt64();
    const QByteArrayView title = checked_bytes(items.getColumn(1)).value_or(QByteArrayView(""));
    const std::optional<QByteArrayView> username = checked_bytes(items.getColumn(2));
    const std::optional<QByteArrayView> password = checked_bytes(items.getColumn(3));
    const std::optional<QByteArrayView> notes = checked_bytes(items.getColumn(4));
    checked_bytes(items.getColumn(5));
    checked_bytes(items.getColumn(6));
    const QByteArray digest = CredentialIdentity::digest(title, username, password, notes);
    if (!items.getColumn(7).isNull()) {
        row.claimed = blob_of(items.getColumn(7));
        if (row.claimed.size() != CredentialIdentity::SIZE)
            row.claimed.clear();
    }
    const SQLite::Column recorded = items.getColumn(10);
    row.clocked = !row.claimed.isEmpty() &&
                  QByteArrayView(static_cast<const char*>(recorded.getBlob()), recorded.getBytes()) == digest;
    row.version.clock =
        row.clocked ? clock_of(items, 8) : ChangeClock::of_unclocked(text_of(items.getColumn(6)), digest);
    if (texts == Texts::With) {
        row.version.title = text_of(items.getColumn(1)).value_or(QString());
        row.version.username = text_of(items.getColumn(2));
        row.version.password_encrypted = text_of(items.getColumn(3));
        row.version.notes_encrypted = text_of(items.getColumn(4));
    }
    return row;
}

// An earlier version: identity, clock and, with texts, its fields.
void file_history(SQLite::Statement& history, Texts texts, TrackedCredential& credential) {
    CredentialVersion version{clock_of(history, 1), {}, {}, {}, {}};
    if (texts == Texts::With) {
        version.title = text_of(history.getColumn(3)).value_or(QString());
        version.username = text_of(history.getColumn(4));
        version.password_encrypted = text_of(history.getColumn(5));
        version.notes_encrypted = text_of(history.getColumn(6));
    }
    credential.versions.push_back(std::move(version));
}

// A side row whose credential row is gone (identity, clock): another program removed it.
void file_orphan(SQLite::Statement& orphan, TrackedCredential& credential) {
    if (!credential.item_id)
        credential.versions.push_back(CredentialVersion{clock_of(orphan, 1), {}, {}, {}, {}});
}

void file_removal(SQLite::Statement& removal, TrackedCredential& credential) {
    const ChangeClock clock = clock_of(removal, 1);
    if (!credential.removed || clock > *credential.removed)
        credential.removed = clock;
}

// Everything one file holds of a credential, met in the order above, put into the form a merge
// works on.
void settle_in_file(TrackedCredential& credential) {
    // What this file shows is the truth of this file: a credential without a row is removed,
    // after the newest version it kept, whatever records say.
    if (!credential.item_id && !credential.versions.empty()) {
        ChangeClock newest = credential.versions.front().clock;
        for (const CredentialVersion& version : credential.versions)
            if (version.clock > newest)
                newest = version.clock;
        if (!credential.removed || !(*credential.removed > newest))
            credential.removed = just_after(newest);
    }
    if (credential.item_id) {
        // The row's version is current in this file, even when an older program stamped it
        // earlier than a version in history, or a removal record claims otherwise.
        CredentialVersion& current = credential.versions.front();
        for (std::size_t i = 1; i < credential.versions.size(); ++i)
            if (!(current.clock > credential.versions[i].clock))
                current.clock = ChangeClock{credential.versions[i].clock.micros + 1, current.clock.machine};
        if (credential.removed && !(current.clock > *credential.removed))
            credential.removed.reset();
    }
    VaultMerge::settle(credential);
}

} // namespace

OwnerState SyncStore::owner(SQLite::Database& conn) {
    OwnerState owner;
    SQLite::Statement user(conn, "SELECT id, master_password_hash, salt FROM users LIMIT 1");
    if (!user.executeStep())
        throw std::runtime_error("the vault file has no master password yet");
    owner.user = UserRecord{user.getColumn(0).getInt64(), text_of(user.getColumn(1)).value_or(QString()),
                            text_of(user.getColumn(2)).value_or(QString())};
    if (has_tables(conn)) {
        SQLite::Statement clock(conn, "SELECT clock_micros, clock_machine FROM sync_owner WHERE id = 1");
        if (clock.executeStep())
            owner.clock = clock_of(clock, 0);
    }
    return owner;
}

namespace {

SyncState read_file(SQLite::Database& conn, qint64 user_id, Texts texts) {
    SyncState state;
    state.owner = SyncStore::owner(conn);
    const bool tables = SyncStore::has_tables(conn);
    SQLite::Statement items(conn, tables ? ALL_ROWS : ALL_PLAIN_ROWS);
    items.bind(1, static_cast<std::int64_t>(user_id));
    // The rows are gathered and put in the order of their identities first, so that the map is
    // built from its end instead of searched for each of ten thousand random keys.
    std::vector<StoredRow> rows;
    std::vector<KeyOf> order;
    while (items.executeStep()) {
        StoredRow row = stored_row(items, texts);
        if (row.claimed.isEmpty())
            row.claimed = CredentialIdentity::derived(row.id, text_of(items.getColumn(5)));
        order.push_back(KeyOf{key_of(row.claimed), rows.size()});
        rows.push_back(std::move(row));
    }
    std::sort(order.begin(), order.end());
    std::vector<std::size_t> told_apart;
    for (std::size_t i = 0; i < order.size(); ++i) {
        StoredRow& row = rows[order[i].row];
        // Two rows that claim one identity (copied by hand, say): the later one is told apart
        // the way a row without side row is.
        if (i > 0 && order[i - 1].key == order[i].key) {
            told_apart.push_back(order[i].row);
            continue;
        }
        TrackedCredential& credential =
            state.credentials.emplace_hint(state.credentials.end(), row.claimed, TrackedCredential{})->second;
        credential.item_id = row.id;
        credential.clocked = row.clocked;
        credential.versions.push_back(std::move(row.version));
    }
    for (const std::size_t index : told_apart) {
        StoredRow& row = rows[index];
        SQLite::Statement created(conn, "SELECT created_at FROM vault_items WHERE id = ?");
        created.bind(1, static_cast<std::int64_t>(row.id));
        created.executeStep();
        TrackedCredential& credential =
            state.credentials[CredentialIdentity::derived(row.id, text_of(created.getColumn(0)))];
        credential.item_id = row.id;
        credential.clocked = row.clocked;
        credential.versions.insert(credential.versions.begin(), std::move(row.version));
    }
    if (tables) {
        SQLite::Statement history(conn, texts == Texts::With ? ALL_HISTORY : ALL_HISTORY_CLOCKS);
        while (history.executeStep())
            file_history(history, texts, state.credentials[blob_of(history.getColumn(0))]);
        SQLite::Statement orphans(conn, "SELECT s.identity, s.clock_micros, s.clock_machine FROM sync_credentials s "
                                        "LEFT JOIN vault_items v ON v.id = s.item_id WHERE v.id IS NULL");
        while (orphans.executeStep())
            file_orphan(orphans, state.credentials[blob_of(orphans.getColumn(0))]);
        SQLite::Statement removals(conn, "SELECT identity, clock_micros, clock_machine FROM sync_removals");
        while (removals.executeStep())
            file_removal(removals, state.credentials[blob_of(removals.getColumn(0))]);
    }
    for (auto& [identity, credential] : state.credentials)
        settle_in_file(credential);
    return state;
}

void upsert_credential(SQLite::Database& conn, qint64 item_id, const QByteArray& identity, const ChangeClock& clock,
                       const QByteArray& digest) {
    // The identity is unique: a stale row that claims it (written by hand, say) gives way.
    SQLite::Statement stale(conn, "DELETE FROM sync_credentials WHERE identity = ? AND item_id <> ?");
    bind_blob(stale, 1, identity);
    stale.bind(2, static_cast<std::int64_t>(item_id));
    stale.exec();
    SQLite::Statement upsert(conn, "INSERT OR REPLACE INTO sync_credentials (item_id, identity, clock_micros, "
                                   "clock_machine, digest) VALUES (?, ?, ?, ?, ?)");
    upsert.bind(1, static_cast<std::int64_t>(item_id));
    bind_blob(upsert, 2, identity);
    bind_clock(upsert, 3, clock);
    bind_blob(upsert, 5, digest);
    upsert.exec();
}

void insert_history(SQLite::Database& conn, const QByteArray& identity, const CredentialVersion& version) {
    SQLite::Statement insert(conn, "INSERT OR IGNORE INTO sync_history (identity, clock_micros, clock_machine, title, "
                                   "username, password_encrypted, notes_encrypted) VALUES (?, ?, ?, ?, ?, ?, ?)");
    bind_blob(insert, 1, identity);
    bind_clock(insert, 2, version.clock);
    insert.bind(4, utf8(version.title));
    bind_text(insert, 5, version.username);
    bind_text(insert, 6, version.password_encrypted);
    bind_text(insert, 7, version.notes_encrypted);
    insert.exec();
}

void trim_history(SQLite::Database& conn, const QByteArray& identity) {
    SQLite::Statement trim(conn, "DELETE FROM sync_history WHERE identity = ? AND rowid NOT IN (SELECT rowid FROM "
                                 "sync_history WHERE identity = ? ORDER BY clock_micros DESC, clock_machine DESC "
                                 "LIMIT ?)");
    bind_blob(trim, 1, identity);
    bind_blob(trim, 2, identity);
    trim.bind(3, static_cast<int>(VaultMerge::HISTORY_KEPT));
    trim.exec();
}

void delete_history(SQLite::Database& conn, const QByteArray& identity) {
    SQLite::Statement remove(conn, "DELETE FROM sync_history WHERE identity = ?");
    bind_blob(remove, 1, identity);
    remove.exec();
}

void record_removal(SQLite::Database& conn, const QByteArray& identity, const ChangeClock& clock) {
    SQLite::Statement insert(
        conn, "INSERT OR REPLACE INTO sync_removals (identity, clock_micros, clock_machine) VALUES (?, ?, ?)");
    bind_blob(insert, 1, identity);
    bind_clock(insert, 2, clock);
    insert.exec();
}

void set_owner_clock(SQLite::Database& conn, const ChangeClock& clock) {
    SQLite::Statement owner(conn,
                            "INSERT OR REPLACE INTO sync_owner (id, clock_micros, clock_machine) VALUES (1, ?, ?)");
    bind_clock(owner, 1, clock);
    owner.exec();
}

QString timestamp_of(const ChangeClock& clock) {
    return DatabaseService::local_timestamp(
        std::chrono::system_clock::time_point(std::chrono::microseconds(clock.micros)));
}

// Whether both hold the same earlier versions (by clock), without copying them.
bool same_history(const TrackedCredential& a, const TrackedCredential& b) {
    const std::size_t earlier = a.versions.empty() ? 0 : a.versions.size() - 1;
    if (earlier != (b.versions.empty() ? 0 : b.versions.size() - 1))
        return false;
    for (std::size_t i = 1; i <= earlier; ++i)
        if (a.versions[i].clock != b.versions[i].clock)
            return false;
    return true;
}

std::vector<ChangeClock> history_clocks(const TrackedCredential& credential) {
    std::vector<ChangeClock> clocks;
    for (std::size_t i = 1; i < credential.versions.size(); ++i)
        clocks.push_back(credential.versions[i].clock);
    return clocks;
}

} // namespace

bool SyncStore::has_tables(SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                                  "('sync_credentials', 'sync_history', 'sync_removals', 'sync_owner')");
    query.executeStep();
    return query.getColumn(0).getInt() == 4;
}

void SyncStore::ensure_tables(SQLite::Database& conn) {
    if (has_tables(conn))
        return;
    for (const char* create : CREATE_SIDE_TABLES)
        conn.exec(create);
}

SyncState SyncStore::read(SQLite::Database& conn, qint64 user_id) {
    return read_file(conn, user_id, Texts::With);
}

SyncState SyncStore::outline(SQLite::Database& conn, qint64 user_id) {
    return read_file(conn, user_id, Texts::Without);
}

SyncState SyncStore::read_some(SQLite::Database& conn, qint64 user_id, const SyncState& outline,
                               const std::set<QByteArray>& identities) {
    SyncState state;
    state.owner = SyncStore::owner(conn);
    const bool tables = has_tables(conn);
    SQLite::Statement row(conn, tables ? ONE_ROW : ONE_PLAIN_ROW);
    std::optional<SQLite::Statement> history, orphan, removal;
    if (tables) {
        history.emplace(conn, HISTORY_OF);
        orphan.emplace(conn, "SELECT s.identity, s.clock_micros, s.clock_machine FROM sync_credentials s LEFT JOIN "
                             "vault_items v ON v.id = s.item_id WHERE s.identity = ? AND v.id IS NULL");
        removal.emplace(conn, "SELECT identity, clock_micros, clock_machine FROM sync_removals WHERE identity = ?");
    }
    for (const QByteArray& identity : identities) {
        const auto known = outline.credentials.find(identity);
        if (known == outline.credentials.end())
            continue;
        TrackedCredential& credential = state.credentials[identity];
        if (known->second.item_id) {
            row.bind(1, static_cast<std::int64_t>(user_id));
            row.bind(2, static_cast<std::int64_t>(*known->second.item_id));
            if (!row.executeStep())
                throw std::logic_error("a row read in this transaction is gone");
            const StoredRow stored = stored_row(row, Texts::With);
            credential.item_id = stored.id;
            credential.clocked = stored.clocked;
            credential.versions.push_back(stored.version);
            row.reset();
        }
        if (tables) {
            bind_blob(*history, 1, identity);
            while (history->executeStep())
                file_history(*history, Texts::With, credential);
            history->reset();
            bind_blob(*orphan, 1, identity);
            while (orphan->executeStep())
                file_orphan(*orphan, credential);
            orphan->reset();
            bind_blob(*removal, 1, identity);
            while (removal->executeStep())
                file_removal(*removal, credential);
            removal->reset();
        }
        settle_in_file(credential);
    }
    return state;
}

void SyncStore::record_history(SQLite::Database& conn, qint64 id, const std::vector<CredentialVersion>& versions) {
    SQLite::Statement query(conn, "SELECT identity FROM sync_credentials WHERE item_id = ?");
    query.bind(1, static_cast<std::int64_t>(id));
    if (!query.executeStep())
        throw std::logic_error("the history of a credential whose identity was not recorded");
    const QByteArray identity = blob_of(query.getColumn(0));
    for (const CredentialVersion& version : versions)
        insert_history(conn, identity, version);
    trim_history(conn, identity);
}

void SyncStore::record_updated(SQLite::Database& conn, const VaultItem& seen, const NewVaultItem& fields,
                               const ChangeClock& clock) {
    ensure_tables(conn);
    const RowIdentity row = identity_of(conn, seen);
    insert_history(
        conn, row.identity,
        CredentialVersion{row.clock, seen.title, seen.username, seen.password_encrypted, seen.notes_encrypted});
    trim_history(conn, row.identity);
    upsert_credential(conn, seen.id, row.identity, later_than(clock, row.clock),
                      CredentialIdentity::digest(fields.title, fields.username, fields.password_enc, fields.notes_enc));
}

void SyncStore::record_removed(SQLite::Database& conn, const VaultItem& seen, const ChangeClock& clock) {
    ensure_tables(conn);
    const RowIdentity row = identity_of(conn, seen);
    delete_history(conn, row.identity);
    SQLite::Statement remove(conn, "DELETE FROM sync_credentials WHERE item_id = ?");
    remove.bind(1, static_cast<std::int64_t>(seen.id));
    remove.exec();
    record_removal(conn, row.identity, later_than(clock, row.clock));
}

std::vector<CredentialVersion> SyncStore::history(SQLite::Database& conn, const VaultItem& item) {
    std::vector<CredentialVersion> versions;
    if (!has_tables(conn))
        return versions;
    const RowIdentity row = identity_of(conn, item);
    SQLite::Statement query(conn, "SELECT clock_micros, clock_machine, title, username, password_encrypted, "
                                  "notes_encrypted FROM sync_history WHERE identity = ? ORDER BY clock_micros DESC, "
                                  "clock_machine DESC");
    bind_blob(query, 1, row.identity);
    while (query.executeStep())
        versions.push_back(CredentialVersion{clock_of(query, 0), text_of(query.getColumn(2)).value_or(QString()),
                                             text_of(query.getColumn(3)), text_of(query.getColumn(4)),
                                             text_of(query.getColumn(5))});
    return versions;
}

void SyncStore::pin_clocks(SQLite::Database& conn, qint64 user_id) {
    ensure_tables(conn);
    const SyncState state = read(conn, user_id);
    for (const auto& [identity, credential] : state.credentials) {
        if (!credential.item_id || credential.clocked || credential.versions.empty())
            continue;
        const CredentialVersion& current = credential.versions.front();
        upsert_credential(conn, *credential.item_id, identity, current.clock,
                          CredentialIdentity::digest(current.title, current.username, current.password_encrypted,
                                                     current.notes_encrypted));
    }
}

void SyncStore::after_reseal(SQLite::Database& conn, qint64 user_id,
                             const std::function<ResealedFields(const VaultItem&)>& reseal, const ChangeClock& clock) {
    ensure_tables(conn);
    {
        SQLite::Statement query(conn, "SELECT rowid, title, username, password_encrypted, notes_encrypted FROM "
                                      "sync_history");
        SQLite::Statement update(conn,
                                 "UPDATE sync_history SET password_encrypted = ?, notes_encrypted = ? WHERE rowid = ?");
        std::vector<std::pair<qint64, ResealedFields>> changed;
        while (query.executeStep()) {
            VaultItem item{query.getColumn(0).getInt64(),
                           text_of(query.getColumn(1)).value_or(QString()),
                           text_of(query.getColumn(2)),
                           text_of(query.getColumn(3)),
                           text_of(query.getColumn(4)),
                           std::nullopt,
                           std::nullopt};
            ResealedFields fields = reseal(item);
            if (!fields.password_enc)
                fields.password_enc = item.password_encrypted;
            if (!fields.notes_enc)
                fields.notes_enc = item.notes_encrypted;
            changed.emplace_back(item.id, std::move(fields));
        }
        for (const auto& [rowid, fields] : changed) {
            bind_text(update, 1, fields.password_enc);
            bind_text(update, 2, fields.notes_enc);
            update.bind(3, static_cast<std::int64_t>(rowid));
            update.exec();
            update.reset();
        }
    }
    // Every row was clocked by pin_clocks: its clock stays, its digest follows the new texts.
    SQLite::Statement rows(conn, "SELECT v.id, v.title, v.username, v.password_encrypted, v.notes_encrypted FROM "
                                 "vault_items v JOIN sync_credentials s ON s.item_id = v.id WHERE v.user_id = ?");
    rows.bind(1, static_cast<std::int64_t>(user_id));
    std::vector<std::pair<qint64, QByteArray>> digests;
    while (rows.executeStep())
        digests.emplace_back(rows.getColumn(0).getInt64(),
                             CredentialIdentity::digest(text_of(rows.getColumn(1)).value_or(QString()),
                                                        text_of(rows.getColumn(2)), text_of(rows.getColumn(3)),
                                                        text_of(rows.getColumn(4))));
    SQLite::Statement update(conn, "UPDATE sync_credentials SET digest = ? WHERE item_id = ?");
    for (const auto& [id, digest] : digests) {
        bind_blob(update, 1, digest);
        update.bind(2, static_cast<std::int64_t>(id));
        update.exec();
        update.reset();
    }
    set_owner_clock(conn, clock);
}

MergeCounts SyncStore::apply(SQLite::Database& conn, qint64 user_id, const SyncState& ours, const SyncState& result,
                             bool resealed) {
    ensure_tables(conn);
    MergeCounts counts;
    const TrackedCredential none;
    SQLite::Statement update(conn, "UPDATE vault_items SET title=?, username=?, password_encrypted=?, "
                                   "notes_encrypted=?, updated_at=? WHERE id=?");
    SQLite::Statement insert(conn, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                   "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    SQLite::Statement remove(conn, "DELETE FROM vault_items WHERE id = ?");
    SQLite::Statement forget(conn, "DELETE FROM sync_credentials WHERE item_id = ?");
    for (const auto& [identity, wanted] : result.credentials) {
        const auto found = ours.credentials.find(identity);
        const TrackedCredential& held = found == ours.credentials.end() ? none : found->second;
        if (wanted.live()) {
            const CredentialVersion& current = wanted.versions.front();
            const auto digest = [&] {
                return CredentialIdentity::digest(current.title, current.username, current.password_encrypted,
                                                  current.notes_encrypted);
            };
            const bool same_current = held.item_id && held.live() && held.versions.front().clock == current.clock;
            if (!held.item_id) {
                insert.bind(1, static_cast<std::int64_t>(user_id));
                insert.bind(2, utf8(current.title));
                bind_text(insert, 3, current.username);
                insert.bind(4, utf8(current.password_encrypted.value_or(QString())));
                bind_text(insert, 5, current.notes_encrypted);
                insert.exec();
                insert.reset();
                upsert_credential(conn, conn.getLastInsertRowid(), identity, current.clock, digest());
                ++counts.added;
            } else if (!same_current || !held.clocked || resealed) {
                if (!same_current || resealed) {
                    update.bind(1, utf8(current.title));
                    bind_text(update, 2, current.username);
                    update.bind(3, utf8(current.password_encrypted.value_or(QString())));
                    bind_text(update, 4, current.notes_encrypted);
                    update.bind(5, utf8(timestamp_of(current.clock)));
                    update.bind(6, static_cast<std::int64_t>(*held.item_id));
                    update.exec();
                    update.reset();
                }
                upsert_credential(conn, *held.item_id, identity, current.clock, digest());
                if (!same_current)
                    ++counts.changed;
            }
            if (resealed || !same_history(held, wanted)) {
                const std::vector<ChangeClock> before = history_clocks(held);
                delete_history(conn, identity);
                for (std::size_t i = 1; i < wanted.versions.size(); ++i)
                    insert_history(conn, identity, wanted.versions[i]);
                if (same_current && held.clocked) {
                    const std::set<ChangeClock> had(before.begin(), before.end());
                    for (std::size_t i = 1; i < wanted.versions.size(); ++i)
                        counts.history += had.contains(wanted.versions[i].clock) ? 0 : 1;
                }
            }
        } else {
            if (held.item_id) {
                remove.bind(1, static_cast<std::int64_t>(*held.item_id));
                remove.exec();
                remove.reset();
                forget.bind(1, static_cast<std::int64_t>(*held.item_id));
                forget.exec();
                forget.reset();
                ++counts.removed;
            }
            if (!held.versions.empty())
                delete_history(conn, identity);
        }
        if (wanted.removed && held.removed != wanted.removed)
            record_removal(conn, identity, *wanted.removed);
    }
    if (result.owner.user.master_password_hash != ours.owner.user.master_password_hash ||
        result.owner.user.salt != ours.owner.user.salt) {
        SQLite::Statement owner(conn, "UPDATE users SET master_password_hash=?, salt=? WHERE id=?");
        owner.bind(1, utf8(result.owner.user.master_password_hash));
        owner.bind(2, utf8(result.owner.user.salt));
        owner.bind(3, static_cast<std::int64_t>(user_id));
        owner.exec();
    }
    if (result.owner.clock != ours.owner.clock)
        set_owner_clock(conn, result.owner.clock);
    return counts;
}
