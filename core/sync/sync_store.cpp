/*
 * Keeps a vault's sync records in four side tables and turns a file into the SyncState a merge
 * compares. Reading gathers rows first, then history, orphaned side rows and removals, and ends in
 * settle_in_file(). Writing goes through the record functions for single edits, apply() for a
 * joined state, and pin_clocks() and after_reseal() around a change of key. A side row's digest
 * ties its clock to the exact stored fields; once they differ, the clock is worked out from
 * updated_at. Nothing here opens a transaction, so callers must hold one around steps that belong
 * together.
 */
#include "core/sync/sync_store.h"

#include "core/storage/utf8.h"
#include "core/sync/credential_identity.h"
#include "core/sync/vault_merge.h"

#include <sqlite3.h>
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

// has_tables() looks for these four names and expects to find four, so a table added here must be
// added there too. The key of sync_history lets one credential hold one version per clock.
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

// NULL stays apart from empty text, because the digest tells the two apart. Bytes that are not
// valid UTF-8 throw instead of being replaced, since replaced characters would change the text and
// its digest without notice.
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

// Fills two parameters, index and index + 1, so statements must name clock_micros and
// clock_machine side by side in that order.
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
    // A newest version at 1000 gives a removal at 1001. The fixed machine name keeps the result
    // the same on each machine that notices the missing row.
    return ChangeClock{clock.micros + 1, QStringLiteral("~removed")};
}

// A clock of this machine that is later than after: a version that another program stamped with
// a time ahead of ours (a clock set wrong, a local time read as UTC) is still replaced.
ChangeClock later_than(const ChangeClock& now, const ChangeClock& after) {
    // With now at 500 and after at 900 the result is 901 under this machine's name; with now at
    // 1000 it is now itself.
    return now > after ? now : ChangeClock{after.micros + 1, now.machine};
}

// Who a row is and which clock its current version has, as read() would find it.
struct RowIdentity {
    QByteArray identity;
    ChangeClock clock;
};

// Finds the identity by three routes: the side row with its clock when the digest still matches,
// the side row's identity with a clock from updated_at when it does not, and the derived identity
// when there is no usable side row. It must run before the side row is rewritten or deleted, as
// the answer depends on it.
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
                // Another program changed the row after its clock was recorded. The credential is
                // still the same one, so the identity holds, but the recorded clock belongs to the
                // former content and cannot be used.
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
// For files without side tables, where the join would fail to prepare. The four NULLs fill cells 7
// to 10, so stored_row() reads both shapes with the same indexes and finds no claimed identity.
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
// The first three columns stand as in ALL_HISTORY, so file_history() can read either; without
// texts it must not touch cells 3 to 6, which are not there.
constexpr const char* ALL_HISTORY_CLOCKS = "SELECT identity, clock_micros, clock_machine FROM sync_history";
// In the order the whole table gives them, as a read of everything meets them.
constexpr const char* HISTORY_OF = "SELECT identity, clock_micros, clock_machine, title, username, "
                                   "password_encrypted, notes_encrypted FROM sync_history WHERE identity = ? ORDER "
                                   "BY rowid";

// The cells of the row a query stands on, read straight from the engine: a read of a whole vault
// meets a dozen cells in each of ten thousand rows, where a column object for each cell costs
// more than the cell.
class Cells {
public:
    explicit Cells(sqlite3_stmt* row) : row_(row) {}

    bool null(int index) const { return sqlite3_column_type(row_, index) == SQLITE_NULL; }
    qint64 integer(int index) const { return sqlite3_column_int64(row_, index); }
    // The text of a cell; empty for NULL.
    QByteArrayView bytes(int index) const {
        // The view borrows SQLite's own memory and ends with the next step, reset or finalize, so
        // what must outlive the row has to be copied. The text is asked for before its length,
        // because the length counts the form the cell was last converted to.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row_, index));
        return text ? QByteArrayView(text, sqlite3_column_bytes(row_, index)) : QByteArrayView();
    }
    QByteArrayView blob(int index) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row_, index));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(row_, index)) : QByteArrayView();
    }
    [[noreturn]] void refuse(int index) const {
        throw std::runtime_error(std::string("stored text in column ") + sqlite3_column_name(row_, index) +
                                 " is not valid UTF-8");
    }

    // Stored text of a file from elsewhere is taken as strictly as our own: the bytes of a cell
    // that holds UTF-8, checked without making a text of them.
    std::optional<QByteArrayView> checked(int index) const {
        if (null(index))
            return std::nullopt;
        const QByteArrayView text = bytes(index);
        // Sealed fields are Base64: ASCII, taken without the full decoder.
        if (!Utf8::is_ascii(text) && !Utf8::decode_strict(text))
            refuse(index);
        return text;
    }
    // As text_of() takes a column.
    std::optional<QString> text(int index) const {
        if (null(index))
            return std::nullopt;
        const QByteArrayView text = bytes(index);
        if (Utf8::is_ascii(text))
            return QString::fromLatin1(text);
        std::optional<QString> decoded = Utf8::decode_strict(text);
        if (!decoded)
            refuse(index);
        return decoded;
    }
    QByteArray blob_copy(int index) const { return blob(index).toByteArray(); }

private:
    sqlite3_stmt* row_;
};

// A statement that reads rows, failing as the wrapper's statements fail.
class Query {
public:
    // If preparing fails, the constructor throws and the destructor does not run. Nothing leaks,
    // since SQLite leaves the statement null on an error.
    Query(SQLite::Database& conn, const char* sql) : db_(conn.getHandle()) {
        check(sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr));
    }
    ~Query() { sqlite3_finalize(statement_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
    void bind(int index, const QByteArray& blob) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's array may go right after
        // the call.
        check(sqlite3_bind_blob(statement_, index, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
    }
    // Whether a row came; after the last, reset() starts the statement over.
    bool step() {
        const int status = sqlite3_step(statement_);
        if (status == SQLITE_ROW)
            return true;
        // The end of the rows is no error and is mapped to SQLITE_OK; other codes, such as a busy
        // or damaged file, throw instead of looking like an end.
        check(status == SQLITE_DONE ? SQLITE_OK : status);
        return false;
    }
    // Needed before binding again: SQLite refuses new values on a statement that still stands on a
    // row.
    void reset() { check(sqlite3_reset(statement_)); }
    Cells cells() const { return Cells(statement_); }

private:
    void check(int status) const {
        if (status != SQLITE_OK)
            throw SQLite::Exception(db_, status);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// The machine ids one read meets, each made a text once: a file holds a few of them, on thousands
// of versions.
class MachineNames {
public:
    // The clock in the cells at index (micros) and index + 1 (machine), as clock_of() reads it.
    ChangeClock clock(const Cells& cells, int index) {
        return ChangeClock{cells.integer(index), machine(cells, index + 1)};
    }

private:
    QString machine(const Cells& cells, int index) {
        if (cells.null(index))
            return QString();
        // Compares raw bytes with the names already met, so a known name is neither decoded nor
        // allocated again; the texts handed out share one buffer. The search is linear, which is
        // why the list is bounded.
        const QByteArrayView bytes = cells.bytes(index);
        for (const auto& [known, text] : known_)
            if (known == bytes)
                return text;
        QString text = cells.text(index).value_or(QString());
        // A seventeenth name is not kept: it is decoded each time it appears, which costs time but
        // gives the same clock.
        if (known_.size() < KEPT)
            known_.emplace_back(bytes.toByteArray(), text);
        return text;
    }

    static constexpr std::size_t KEPT = 16;
    std::vector<std::pair<QByteArray, QString>> known_;
};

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
    // The default comparison goes by key and then by row, so rows with the same identity end up
    // next to each other in the order they were read. read_file() relies on this to keep the first
    // and tell the later ones apart.
    std::array<char, CredentialIdentity::SIZE> key;
    std::size_t row = 0;
    auto operator<=>(const KeyOf&) const = default;
};

// A shorter identity is filled up with zero bytes and a longer one is cut at 16. The rows given
// here carry exactly 16, from a claim checked for size or from derived().
std::array<char, CredentialIdentity::SIZE> key_of(const QByteArray& identity) {
    std::array<char, CredentialIdentity::SIZE> key{};
    std::copy_n(identity.constData(), std::min(identity.size(), CredentialIdentity::SIZE), key.begin());
    return key;
}

// Turns the current row into a version with its clock. The digest is taken from the raw bytes even
// when no texts are wanted, because it decides whether the recorded clock still holds. An outline
// and a full read therefore give a row the same clock.
StoredRow stored_row(const Cells& cells, Texts texts, MachineNames& machines) {
    StoredRow row;
    row.id = cells.integer(0);
    // A NULL title is hashed as an empty one. It also becomes an empty QString below, so a digest
    // made later from the texts agrees with this one.
    const QByteArrayView title = cells.checked(1).value_or(QByteArrayView(""));
    const std::optional<QByteArrayView> username = cells.checked(2);
    const std::optional<QByteArrayView> password = cells.checked(3);
    const std::optional<QByteArrayView> notes = cells.checked(4);
    // The results of these two calls are dropped; they are made so that created_at and updated_at
    // with bad UTF-8 are refused here, in an outline as in a full read.
    cells.checked(5);
    cells.checked(6);
    const QByteArray digest = CredentialIdentity::digest(title, username, password, notes);
    if (!cells.null(7)) {
        const QByteArrayView claimed = cells.blob(7);
        // An identity of another size is ignored. The row then counts as having no side row, and
        // read_file() gives it a derived identity.
        if (claimed.size() == CredentialIdentity::SIZE)
            row.claimed = claimed.toByteArray();
    }
    // The side row's clock is good only for the content it was recorded with, so both the identity
    // and the digest must fit.
    row.clocked = !row.claimed.isEmpty() && cells.blob(10) == QByteArrayView(digest);
    // Without a fitting side row the clock comes from updated_at and the digest. An edit by a
    // program that leaves the side tables alone is thus still seen as a new version.
    row.version.clock = row.clocked ? machines.clock(cells, 8) : ChangeClock::of_unclocked(cells.text(6), digest);
    if (texts == Texts::With) {
        row.version.title = cells.text(1).value_or(QString());
        row.version.username = cells.text(2);
        row.version.password_encrypted = cells.text(3);
        row.version.notes_encrypted = cells.text(4);
    }
    return row;
}

// An earlier version: identity, clock and, with texts, its fields.
void file_history(const Cells& cells, Texts texts, MachineNames& machines, TrackedCredential& credential) {
    CredentialVersion version{machines.clock(cells, 1), {}, {}, {}, {}};
    if (texts == Texts::With) {
        version.title = cells.text(3).value_or(QString());
        version.username = cells.text(4);
        version.password_encrypted = cells.text(5);
        version.notes_encrypted = cells.text(6);
    }
    // Appended at the end, so the version of the row must already be in place: settle_in_file()
    // takes the first one as current.
    credential.versions.push_back(std::move(version));
}

// A side row whose credential row is gone (identity, clock): another program removed it.
void file_orphan(const ChangeClock& clock, TrackedCredential& credential) {
    // The version has empty texts and is there for its clock alone, from which settle_in_file()
    // dates the removal. If the identity has a row after all, the side row is merely stale and
    // adds nothing.
    if (!credential.item_id)
        credential.versions.push_back(CredentialVersion{clock, {}, {}, {}, {}});
}

void file_removal(const ChangeClock& clock, TrackedCredential& credential) {
    // Of several removals the latest counts, whatever order they are met in.
    if (!credential.removed || clock > *credential.removed)
        credential.removed = clock;
}

// Everything one file holds of a credential, met in the order above, put into the form a merge
// works on.
void settle_in_file(TrackedCredential& credential) {
    // What this file shows is the truth of this file: a credential without a row is removed,
    // after the newest version it kept, whatever records say.
    if (!credential.item_id && !credential.versions.empty()) {
        // The versions need not be in order yet, so the newest is searched for. With versions at
        // 100 and 300 and no removal, the removal is set at 301; a recorded removal at 400 stays,
        // while one at 300 or earlier is moved to 301.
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
        // Raises the current clock above each earlier version in one pass. A row at 100 with
        // history at 200 and 250 goes to 201 and then to 251; with 250 met first it goes to 251
        // and stays there. The machine name is kept.
        for (std::size_t i = 1; i < credential.versions.size(); ++i)
            if (!(current.clock > credential.versions[i].clock))
                current.clock = ChangeClock{credential.versions[i].clock.micros + 1, current.clock.machine};
        // Runs after the clock was raised, so the removal is compared with the final value. One
        // that is as late or later contradicts the row that is there and is dropped; an older one
        // stays on record.
        if (credential.removed && !(current.clock > *credential.removed))
            credential.removed.reset();
    }
    // Comes last, as it must see the corrected clocks.
    VaultMerge::settle(credential);
}

} // namespace

// Reads the first user and, when the side tables are there, the clock of the last master password
// change. A file that never recorded one keeps the default clock. Throws when there is no user, so
// a returned state has an owner.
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

// Builds the state in a fixed order: vault rows, then history, orphans and removals, then
// settling. The rows must come first, because file_orphan() looks at item_id and settle_in_file()
// expects the row's version at the front.
SyncState read_file(SQLite::Database& conn, qint64 user_id, Texts texts) {
    SyncState state;
    state.owner = SyncStore::owner(conn);
    const bool tables = SyncStore::has_tables(conn);
    Query items(conn, tables ? ALL_ROWS : ALL_PLAIN_ROWS);
    items.bind(1, user_id);
    MachineNames machines;
    // The rows are gathered and put in the order of their identities first, so that the map is
    // built from its end instead of searched for each of ten thousand random keys.
    std::vector<StoredRow> rows;
    std::vector<KeyOf> order;
    while (items.step()) {
        StoredRow row = stored_row(items.cells(), texts, machines);
        // created_at is read from the cells now, as they are gone after the next step.
        if (row.claimed.isEmpty())
            row.claimed = CredentialIdentity::derived(row.id, items.cells().text(5));
        // Keeps the row's position in rows, so sorting moves small keys and leaves the versions
        // where they are.
        order.push_back(KeyOf{key_of(row.claimed), rows.size()});
        rows.push_back(std::move(row));
    }
    std::vector<qint64> listed;
    listed.reserve(rows.size());
    for (const StoredRow& row : rows)
        listed.push_back(row.id);
    // Sorted for the binary search among the side rows below.
    std::sort(listed.begin(), listed.end());
    std::sort(order.begin(), order.end());
    std::vector<std::size_t> told_apart;
    for (std::size_t i = 0; i < order.size(); ++i) {
        StoredRow& row = rows[order[i].row];
        // Two rows that claim one identity (copied by hand, say): the later one is told apart
        // the way a row without side row is.
        if (i > 0 && order[i - 1].key == order[i].key) {
            // The first row read keeps the claimed identity. For rows 4 and 9 with the same claim,
            // read in that order, row 4 keeps it and row 9 waits for the loop below.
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
        // created_at is looked up again, because StoredRow does not carry it and the row query has
        // moved on.
        SQLite::Statement created(conn, "SELECT created_at FROM vault_items WHERE id = ?");
        created.bind(1, static_cast<std::int64_t>(row.id));
        created.executeStep();
        TrackedCredential& credential =
            state.credentials[CredentialIdentity::derived(row.id, text_of(created.getColumn(0)))];
        credential.item_id = row.id;
        credential.clocked = row.clocked;
        // Put at the front and not at the end, since the first version is taken as the one in the
        // row.
        credential.versions.insert(credential.versions.begin(), std::move(row.version));
    }
    if (tables) {
        Query history(conn, texts == Texts::With ? ALL_HISTORY : ALL_HISTORY_CLOCKS);
        // An identity without a row gets its entry here. With no item_id to its name, it is later
        // settled as removed.
        while (history.step())
            file_history(history.cells(), texts, machines, state.credentials[history.cells().blob_copy(0)]);
        // Side rows whose row is gone. The rows just read answer for nearly all of them, without
        // looking up a row for each side row; one that names no row read (another owner's, in a
        // file edited by hand) is looked up.
        Query sides(conn, "SELECT item_id, identity, clock_micros, clock_machine FROM sync_credentials ORDER BY "
                          "item_id");
        std::optional<Query> row_of;
        while (sides.step()) {
            const Cells cells = sides.cells();
            const qint64 item = cells.integer(0);
            // The row of this side row was read above, so it is no orphan. The check goes by row
            // id and not by identity, and so also holds for rows that were told apart.
            if (std::binary_search(listed.begin(), listed.end(), item))
                continue;
            if (!row_of)
                row_of.emplace(conn, "SELECT 1 FROM vault_items WHERE id = ?");
            row_of->bind(1, item);
            const bool row_there = row_of->step();
            // Reset right after the answer, so the next side row can bind its id.
            row_of->reset();
            if (!row_there)
                file_orphan(machines.clock(cells, 2), state.credentials[cells.blob_copy(1)]);
        }
        // A removal can be all that a file knows of a credential; the entry then has neither
        // versions nor a row, and a merge still needs it to keep another copy from bringing the
        // credential back.
        Query removals(conn, "SELECT identity, clock_micros, clock_machine FROM sync_removals");
        while (removals.step()) {
            const Cells cells = removals.cells();
            file_removal(machines.clock(cells, 1), state.credentials[cells.blob_copy(0)]);
        }
    }
    // Only now is everything about a credential gathered. Settling earlier could date a removal
    // before a version still to be read.
    for (auto& [identity, credential] : state.credentials)
        settle_in_file(credential);
    return state;
}

// The statements that write side rows, each prepared at its first use and used again for every
// credential a merge writes.
class SideWrites {
public:
    // The prepared statements belong to this connection, so the object must not outlive it. A
    // method's SQL is fixed, so one slot per statement is enough.
    explicit SideWrites(SQLite::Database& conn) : conn_(conn) {}

    void upsert_credential(qint64 item_id, const QByteArray& identity, const ChangeClock& clock,
                           const QByteArray& digest) {
        // The identity is unique: a stale row that claims it (written by hand, say) gives way.
        SQLite::Statement& stale = prepared(stale_, "DELETE FROM sync_credentials WHERE identity = ? AND item_id <> ?");
        // The row's own side row is spared by item_id and replaced by the upsert that follows.
        bind_blob(stale, 1, identity);
        stale.bind(2, static_cast<std::int64_t>(item_id));
        run(stale);
        SQLite::Statement& upsert =
            prepared(upsert_, "INSERT OR REPLACE INTO sync_credentials (item_id, identity, clock_micros, "
                              "clock_machine, digest) VALUES (?, ?, ?, ?, ?)");
        upsert.bind(1, static_cast<std::int64_t>(item_id));
        bind_blob(upsert, 2, identity);
        bind_clock(upsert, 3, clock);
        bind_blob(upsert, 5, digest);
        run(upsert);
    }

    void insert_history(const QByteArray& identity, const CredentialVersion& version) {
        // OR IGNORE keeps what is already stored under the same identity and clock. Texts sealed
        // anew under an unchanged clock therefore do not get in this way, which is why apply()
        // deletes the history before it writes it again.
        SQLite::Statement& insert =
            prepared(history_, "INSERT OR IGNORE INTO sync_history (identity, clock_micros, clock_machine, title, "
                               "username, password_encrypted, notes_encrypted) VALUES (?, ?, ?, ?, ?, ?, ?)");
        bind_blob(insert, 1, identity);
        bind_clock(insert, 2, version.clock);
        insert.bind(4, utf8(version.title));
        bind_text(insert, 5, version.username);
        bind_text(insert, 6, version.password_encrypted);
        bind_text(insert, 7, version.notes_encrypted);
        run(insert);
    }

    void delete_history(const QByteArray& identity) {
        SQLite::Statement& remove = prepared(forget_, "DELETE FROM sync_history WHERE identity = ?");
        bind_blob(remove, 1, identity);
        run(remove);
    }

    void record_removal(const QByteArray& identity, const ChangeClock& clock) {
        SQLite::Statement& insert = prepared(
            removal_, "INSERT OR REPLACE INTO sync_removals (identity, clock_micros, clock_machine) VALUES (?, ?, ?)");
        bind_blob(insert, 1, identity);
        bind_clock(insert, 2, clock);
        run(insert);
    }

private:
    SQLite::Statement& prepared(std::optional<SQLite::Statement>& statement, const char* sql) {
        if (!statement)
            statement.emplace(conn_, sql);
        return *statement;
    }
    static void run(SQLite::Statement& statement) {
        statement.exec();
        // Makes the statement ready for the next values. Reset does not clear the old ones, so a
        // caller has to bind each parameter again, NULLs included, or the former credential's
        // value would be written.
        statement.reset();
    }

    SQLite::Database& conn_;
    std::optional<SQLite::Statement> stale_, upsert_, history_, forget_, removal_;
};

void upsert_credential(SQLite::Database& conn, qint64 item_id, const QByteArray& identity, const ChangeClock& clock,
                       const QByteArray& digest) {
    SideWrites(conn).upsert_credential(item_id, identity, clock, digest);
}

void insert_history(SQLite::Database& conn, const QByteArray& identity, const CredentialVersion& version) {
    SideWrites(conn).insert_history(identity, version);
}

void trim_history(SQLite::Database& conn, const QByteArray& identity) {
    // Keeps the newest HISTORY_KEPT versions by micros, then by machine name, and deletes the
    // rest. The identity is bound twice, for the outer and the inner condition; without the inner
    // one, other credentials' versions would use up the limit.
    SQLite::Statement trim(conn, "DELETE FROM sync_history WHERE identity = ? AND rowid NOT IN (SELECT rowid FROM "
                                 "sync_history WHERE identity = ? ORDER BY clock_micros DESC, clock_machine DESC "
                                 "LIMIT ?)");
    bind_blob(trim, 1, identity);
    bind_blob(trim, 2, identity);
    trim.bind(3, static_cast<int>(VaultMerge::HISTORY_KEPT));
    trim.exec();
}

void delete_history(SQLite::Database& conn, const QByteArray& identity) {
    SideWrites(conn).delete_history(identity);
}

void record_removal(SQLite::Database& conn, const QByteArray& identity, const ChangeClock& clock) {
    SideWrites(conn).record_removal(identity, clock);
}

// The table holds a single row with id 1, so a new clock replaces the former one.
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
    // The version at index 0 is the current one and is left out. No versions and one version both
    // mean no history, and the test for empty keeps the subtraction from wrapping round.
    const std::size_t earlier = a.versions.empty() ? 0 : a.versions.size() - 1;
    if (earlier != (b.versions.empty() ? 0 : b.versions.size() - 1))
        return false;
    // Goes by position, so both lists must be in the same order; the same clocks in another order
    // count as different.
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

// A file with some but not all of the tables counts as having none, so no reader meets a missing
// table halfway.
bool SyncStore::has_tables(SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                                  "('sync_credentials', 'sync_history', 'sync_removals', 'sync_owner')");
    query.executeStep();
    return query.getColumn(0).getInt() == 4;
}

void SyncStore::ensure_tables(SQLite::Database& conn) {
    if (has_tables(conn))
        return;
    // Tables that are already there stay as they are, so a partial set is completed without losing
    // rows.
    for (const char* create : CREATE_SIDE_TABLES)
        conn.exec(create);
}

SyncState SyncStore::read(SQLite::Database& conn, qint64 user_id) {
    return read_file(conn, user_id, Texts::With);
}

SyncState SyncStore::outline(SQLite::Database& conn, qint64 user_id) {
    return read_file(conn, user_id, Texts::Without);
}

// Reads in full just the credentials named, with the outline supplying the row of each. The
// outline must come from the same file in the same transaction. The steps follow read_file() and
// end in the same settling, so a credential gets the same clocks as in the outline.
SyncState SyncStore::read_some(SQLite::Database& conn, qint64 user_id, const SyncState& outline,
                               const std::set<QByteArray>& identities) {
    SyncState state;
    state.owner = SyncStore::owner(conn);
    const bool tables = has_tables(conn);
    Query row(conn, tables ? ONE_ROW : ONE_PLAIN_ROW);
    MachineNames machines;
    std::optional<Query> history, orphan, removal;
    if (tables) {
        history.emplace(conn, HISTORY_OF);
        orphan.emplace(conn, "SELECT s.identity, s.clock_micros, s.clock_machine FROM sync_credentials s LEFT JOIN "
                             "vault_items v ON v.id = s.item_id WHERE s.identity = ? AND v.id IS NULL");
        removal.emplace(conn, "SELECT identity, clock_micros, clock_machine FROM sync_removals WHERE identity = ?");
    }
    for (const QByteArray& identity : identities) {
        const auto known = outline.credentials.find(identity);
        // The identity is known to the other copy alone. It is left out here, and the join sees it
        // as missing from this file.
        if (known == outline.credentials.end())
            continue;
        TrackedCredential& credential = state.credentials[identity];
        // The row is found through the outline's item_id and not through its side row, so a row
        // that was told apart and goes by a derived identity is found as well.
        if (known->second.item_id) {
            row.bind(1, user_id);
            row.bind(2, *known->second.item_id);
            // The outline named this row, so its absence means that the outline is from another
            // moment or another file.
            if (!row.step())
                throw std::logic_error("a row read in this transaction is gone");
            StoredRow stored = stored_row(row.cells(), Texts::With, machines);
            credential.item_id = stored.id;
            credential.clocked = stored.clocked;
            credential.versions.push_back(std::move(stored.version));
            // The stored version owns its texts, so the cells may go; the next credential needs
            // the statement free.
            row.reset();
        }
        if (tables) {
            history->bind(1, identity);
            while (history->step())
                file_history(history->cells(), Texts::With, machines, credential);
            history->reset();
            // Asked after the row was read, because file_orphan() ignores the side row when
            // item_id is set.
            orphan->bind(1, identity);
            while (orphan->step())
                file_orphan(machines.clock(orphan->cells(), 1), credential);
            orphan->reset();
            removal->bind(1, identity);
            while (removal->step())
                file_removal(machines.clock(removal->cells(), 1), credential);
            removal->reset();
        }
        settle_in_file(credential);
    }
    return state;
}

// Adds versions to the history of the row with this id. Its side row must have been written
// before, as the identity is taken from there. Versions whose clock is already stored are left
// alone, and trimming once at the end bounds the whole batch.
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

// Moves the version in seen to the history under the clock it had and records the new fields under
// a later one. seen must hold the row as it was before the change, since its digest decides which
// clock that version had.
void SyncStore::record_updated(SQLite::Database& conn, const VaultItem& seen, const NewVaultItem& fields,
                               const ChangeClock& clock) {
    ensure_tables(conn);
    const RowIdentity row = identity_of(conn, seen);
    insert_history(
        conn, row.identity,
        CredentialVersion{row.clock, seen.title, seen.username, seen.password_encrypted, seen.notes_encrypted});
    trim_history(conn, row.identity);
    // If the old version had the clock 900 and this machine's time says 500, the history gets 900
    // and the new version 901. Without that step, the old version would count as the newer one in
    // the next merge.
    upsert_credential(conn, seen.id, row.identity, later_than(clock, row.clock),
                      CredentialIdentity::digest(fields.title, fields.username, fields.password_enc, fields.notes_enc));
}

// Forgets the credential's history and side row and leaves a removal in their place. seen is the
// row as it was; the vault row itself is not deleted here.
void SyncStore::record_removed(SQLite::Database& conn, const VaultItem& seen, const ChangeClock& clock) {
    ensure_tables(conn);
    // Taken before the deletions below, which would leave only the derived identity to find.
    const RowIdentity row = identity_of(conn, seen);
    delete_history(conn, row.identity);
    SQLite::Statement remove(conn, "DELETE FROM sync_credentials WHERE item_id = ?");
    remove.bind(1, static_cast<std::int64_t>(seen.id));
    remove.exec();
    // The removal must be later than the version removed, or a copy that still holds that version
    // would win and bring it back.
    record_removal(conn, row.identity, later_than(clock, row.clock));
}

// Gives the earlier versions, newest first, without the current one. Passwords and notes come back
// still sealed. The result is empty when the file has no side tables or nothing was recorded.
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

// Writes down the clock of rows that have no fitting side row. It has to run before the fields are
// sealed anew: sealing changes the texts and with them the digest, and a clock worked out from
// updated_at and the old digest could not be found again.
void SyncStore::pin_clocks(SQLite::Database& conn, qint64 user_id) {
    ensure_tables(conn);
    const SyncState state = read(conn, user_id);
    for (const auto& [identity, credential] : state.credentials) {
        // Rows with a fitting side row need nothing, and a credential without a row has nothing to
        // pin.
        if (!credential.item_id || credential.clocked || credential.versions.empty())
            continue;
        const CredentialVersion& current = credential.versions.front();
        upsert_credential(conn, *credential.item_id, identity, current.clock,
                          CredentialIdentity::digest(current.title, current.username, current.password_encrypted,
                                                     current.notes_encrypted));
    }
}

// Brings the side tables in line after the vault rows were sealed under a new key: the history is
// sealed anew through the callback, the digests are taken again from the vault rows, and the
// owner's clock is set. The vault rows must already hold their new texts, or the digests would
// describe the old ones.
void SyncStore::after_reseal(SQLite::Database& conn, qint64 user_id,
                             const std::function<ResealedFields(const VaultItem&)>& reseal, const ChangeClock& clock) {
    ensure_tables(conn);
    {
        SQLite::Statement query(conn, "SELECT rowid, title, username, password_encrypted, notes_encrypted FROM "
                                      "sync_history");
        SQLite::Statement update(conn,
                                 "UPDATE sync_history SET password_encrypted = ?, notes_encrypted = ? WHERE rowid = ?");
        // Collected first and written afterwards, because changing a table while a query walks it
        // leaves open which rows the query still gives.
        std::vector<std::pair<qint64, ResealedFields>> changed;
        while (query.executeStep()) {
            // The id here is the rowid in sync_history, not a vault row; it is used below to write
            // the fields back.
            VaultItem item{query.getColumn(0).getInt64(),
                           text_of(query.getColumn(1)).value_or(QString()),
                           text_of(query.getColumn(2)),
                           text_of(query.getColumn(3)),
                           text_of(query.getColumn(4)),
                           std::nullopt,
                           std::nullopt};
            ResealedFields fields = reseal(item);
            // A field the callback leaves out keeps its stored text; otherwise the update would
            // write NULL over it.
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
    // The digests are gathered before the writes for the same reason as the history above: the
    // query reads the table that is updated.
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
    // Marks when the master password changed, which a merge needs to choose between two passwords.
    set_owner_clock(conn, clock);
}

// Writes the difference between ours and result. ours must be what this connection holds now, read
// in the same transaction, because it decides which rows are inserted, updated or left alone. With
// resealed set, clocks no longer tell whether texts differ, so each live credential in result is
// written again.
MergeCounts SyncStore::apply(SQLite::Database& conn, qint64 user_id, const SyncState& ours, const SyncState& result,
                             bool resealed) {
    ensure_tables(conn);
    MergeCounts counts;
    // Stands for a credential this file does not know, so the code below needs no separate case
    // for it.
    const TrackedCredential none;
    SQLite::Statement update(conn, "UPDATE vault_items SET title=?, username=?, password_encrypted=?, "
                                   "notes_encrypted=?, updated_at=? WHERE id=?");
    SQLite::Statement insert(conn, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                   "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    SQLite::Statement remove(conn, "DELETE FROM vault_items WHERE id = ?");
    SQLite::Statement forget(conn, "DELETE FROM sync_credentials WHERE item_id = ?");
    SideWrites side(conn);
    for (const auto& [identity, wanted] : result.credentials) {
        const auto found = ours.credentials.find(identity);
        const TrackedCredential& held = found == ours.credentials.end() ? none : found->second;
        if (wanted.live()) {
            const CredentialVersion& current = wanted.versions.front();
            // Worked out only where a side row is written, which spares the hashing for
            // credentials that stay as they are.
            const auto digest = [&] {
                return CredentialIdentity::digest(current.title, current.username, current.password_encrypted,
                                                  current.notes_encrypted);
            };
            // Versions are compared by clock alone: the same clock is taken to mean the same
            // content.
            const bool same_current = held.item_id && held.live() && held.versions.front().clock == current.clock;
            if (!held.item_id) {
                insert.bind(1, static_cast<std::int64_t>(user_id));
                insert.bind(2, utf8(current.title));
                bind_text(insert, 3, current.username);
                insert.bind(4, utf8(current.password_encrypted.value_or(QString())));
                bind_text(insert, 5, current.notes_encrypted);
                insert.exec();
                insert.reset();
                // The new row's id has to be read before another insert, and the side row's own
                // insert would already change it.
                side.upsert_credential(conn.getLastInsertRowid(), identity, current.clock, digest());
                ++counts.added;
            } else if (!same_current || !held.clocked || resealed) {
                // When the clock is the same and nothing was resealed, only the side row was
                // missing or out of date. It is then written without touching the vault row or
                // counting a change.
                if (!same_current || resealed) {
                    update.bind(1, utf8(current.title));
                    bind_text(update, 2, current.username);
                    update.bind(3, utf8(current.password_encrypted.value_or(QString())));
                    bind_text(update, 4, current.notes_encrypted);
                    // Takes the time of the version and not of the merge, so a program that reads
                    // only vault_items sees when the change was made.
                    update.bind(5, utf8(timestamp_of(current.clock)));
                    update.bind(6, static_cast<std::int64_t>(*held.item_id));
                    update.exec();
                    update.reset();
                }
                side.upsert_credential(*held.item_id, identity, current.clock, digest());
                // Sealing under another key alone is no change to the user's data and is not
                // counted.
                if (!same_current)
                    ++counts.changed;
            }
            if (resealed || !same_history(held, wanted)) {
                const std::vector<ChangeClock> before = history_clocks(held);
                // The history is replaced as a whole. This drops versions the join left out, and
                // after resealing it lets the new texts in where a row with the same clock would
                // block them.
                side.delete_history(identity);
                for (std::size_t i = 1; i < wanted.versions.size(); ++i)
                    side.insert_history(identity, wanted.versions[i]);
                // History is counted only when nothing else was written for this credential, so
                // one credential does not show up as both a change and its history. With clocks
                // 200 and 100 held and 250, 200 and 100 wanted, the count grows by 1.
                if (same_current && held.clocked) {
                    const std::set<ChangeClock> had(before.begin(), before.end());
                    for (std::size_t i = 1; i < wanted.versions.size(); ++i)
                        counts.history += had.contains(wanted.versions[i].clock) ? 0 : 1;
                }
            }
        } else {
            // The side row goes with the vault row. Left behind, it would be read next time as an
            // orphan, the sign that another program deleted the row.
            if (held.item_id) {
                remove.bind(1, static_cast<std::int64_t>(*held.item_id));
                remove.exec();
                remove.reset();
                forget.bind(1, static_cast<std::int64_t>(*held.item_id));
                forget.exec();
                forget.reset();
                ++counts.removed;
            }
            // Texts of a removed credential do not stay in the history.
            if (!held.versions.empty())
                side.delete_history(identity);
        }
        // Stands outside both branches, since a live credential can carry an older removal too. An
        // unchanged record is not written again.
        if (wanted.removed && held.removed != wanted.removed)
            side.record_removal(identity, *wanted.removed);
    }
    // Hash and salt are compared and written together, as they belong to one master password. They
    // differ when the other copy's password won, and the fields written above are then sealed
    // under its key.
    if (result.owner.user.master_password_hash != ours.owner.user.master_password_hash ||
        result.owner.user.salt != ours.owner.user.salt) {
        SQLite::Statement owner(conn, "UPDATE users SET master_password_hash=?, salt=? WHERE id=?");
        owner.bind(1, utf8(result.owner.user.master_password_hash));
        owner.bind(2, utf8(result.owner.user.salt));
        owner.bind(3, static_cast<std::int64_t>(user_id));
        owner.exec();
    }
    // Checked apart from hash and salt, because the clock can differ while the password is the
    // same.
    if (result.owner.clock != ours.owner.clock)
        set_owner_clock(conn, result.owner.clock);
    return counts;
}
