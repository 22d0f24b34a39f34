#include "core/storage/listing_reader.h"

#include <sqlite3.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <latch>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ids per part below which another connection costs more than it saves.
constexpr qint64 IDS_PER_PART = 16384;
// Beyond a few parts the file's pages, not the threads, set the pace.
constexpr qint64 MAX_PARTS = 4;
// Rows reserved for a part at most: ids far apart say little about how many rows lie between.
constexpr qint64 MAX_RESERVED = qint64(1) << 20;

// One prepared statement on a connection, stepped through the engine's own calls: the wrapper's
// per-column objects would cost more than the reading.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr)); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
    int step() { return sqlite3_step(statement_); }
    sqlite3_stmt* get() const { return statement_; }
    [[noreturn]] void fail(int status) const { throw SQLite::Exception(db_, status); }

private:
    void check(int status) const {
        if (status != SQLITE_OK)
            fail(status);
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// A pass over the table reads each page once. A small page cache, whose pages stay in the
// processor's cache, beats the engine's usual two megabytes of fresh memory for each connection.
constexpr const char* SMALL_CACHE = "PRAGMA cache_size = 64";

void execute(sqlite3* db, const char* sql) {
    Statement statement(db, sql);
    const int status = statement.step();
    if (status != SQLITE_DONE && status != SQLITE_ROW)
        statement.fail(status);
}

// Which ids a part covers, both included.
struct Range {
    qint64 first = std::numeric_limits<qint64>::min();
    qint64 last = std::numeric_limits<qint64>::max();
};

// Reads the user's rows in range into rows. After the first step, which takes the file's shared
// lock, locked() is called. With give_up_when_busy, a lock that cannot be had at once ends the
// reading with nothing read and false.
bool read_range(sqlite3* db, qint64 user_id, bool with_notes, const Range& range, ListingBytes& rows,
                bool give_up_when_busy, const std::function<void()>& locked = {}) {
    Statement query(db, with_notes ? "SELECT id, title, username, notes_encrypted FROM vault_items WHERE user_id = ? "
                                     "AND id >= ? AND id <= ?"
                                   : "SELECT id, title, username FROM vault_items WHERE user_id = ? AND id >= ? AND "
                                     "id <= ?");
    query.bind(1, user_id);
    query.bind(2, range.first);
    query.bind(3, range.last);
    sqlite3_stmt* raw = query.get();
    const auto text = [raw](int column) { return reinterpret_cast<const char*>(sqlite3_column_text(raw, column)); };
    int status = query.step();
    if (status == SQLITE_BUSY && give_up_when_busy)
        return false;
    if (locked)
        locked();
    for (; status == SQLITE_ROW; status = query.step()) {
        // Each text first, then its length, as the engine asks; a NULL column's text is a null
        // pointer, which is how the rows take NULL.
        const char* title = text(1);
        const int title_size = sqlite3_column_bytes(raw, 1);
        const char* username = text(2);
        const int username_size = sqlite3_column_bytes(raw, 2);
        const char* notes = with_notes ? text(3) : nullptr;
        const int notes_size = with_notes ? sqlite3_column_bytes(raw, 3) : 0;
        rows.append(sqlite3_column_int64(raw, 0), title, title_size, username, username_size, notes, notes_size);
    }
    if (status != SQLITE_DONE)
        query.fail(status);
    return true;
}

// The lowest and highest id in the table, each found by the index of row ids in a few steps.
std::optional<std::pair<qint64, qint64>> id_bounds(sqlite3* db) {
    Statement query(db, "SELECT (SELECT min(id) FROM vault_items), (SELECT max(id) FROM vault_items)");
    const int status = query.step();
    if (status != SQLITE_ROW)
        query.fail(status);
    if (sqlite3_column_type(query.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return std::pair(qint64(sqlite3_column_int64(query.get(), 0)), qint64(sqlite3_column_int64(query.get(), 1)));
}

bool in_wal_mode(sqlite3* db) {
    Statement query(db, "PRAGMA journal_mode");
    const int status = query.step();
    if (status != SQLITE_ROW)
        query.fail(status);
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
    return mode && std::string(mode) == "wal";
}

// A part read on a thread of its own.
struct Part {
    Range range;
    ListingBytes rows;
    // Whether the part was read; if not, the first part's connection reads it.
    bool read = false;
    std::exception_ptr error;
};

} // namespace

ListingBytes ListingReader::read(const Connect& connect, qint64 user_id, bool with_notes) {
    const std::unique_ptr<SQLite::Database> conn = connect();
    sqlite3* db = conn->getHandle();
    execute(db, SMALL_CACHE);
    const std::optional<std::pair<qint64, qint64>> bounds = id_bounds(db);
    // Ids first to last in equal stretches; the outer parts reach beyond them, so that rows
    // added since the bounds were read are listed all the same.
    qint64 span = 0;
    if (bounds) {
        const quint64 apart = quint64(bounds->second) - quint64(bounds->first);
        span = apart >= quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                    : qint64(apart) + 1;
    }
    const qint64 parts = bounds && !in_wal_mode(db) ? std::clamp<qint64>(span / IDS_PER_PART, 1, MAX_PARTS) : 1;
    ListingBytes rows;
    rows.reserve(std::size_t(std::min(span / parts + 1, MAX_RESERVED)));
    if (parts == 1) {
        read_range(db, user_id, with_notes, Range{}, rows, false);
        return rows;
    }

    const qint64 stretch = span / parts;
    std::vector<Part> others(std::size_t(parts - 1));
    for (qint64 k = 1; k < parts; ++k) {
        Part& part = others[std::size_t(k - 1)];
        part.range.first = bounds->first + k * stretch;
        if (k + 1 < parts)
            part.range.last = bounds->first + (k + 1) * stretch - 1;
        part.rows.reserve(std::size_t(std::min(stretch + 1, MAX_RESERVED)));
    }
    const Range own{std::numeric_limits<qint64>::min(), others.front().range.first - 1};

    // Each other part opens its connection, waits until the first part holds the shared lock,
    // and then reads, giving up rather than waiting for the lock.
    std::latch opened(std::ptrdiff_t(others.size()));
    std::latch locked(1);
    bool released = false;
    const auto release = [&] {
        if (!released) {
            released = true;
            locked.count_down();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(others.size());
        try {
            for (Part& part : others)
                threads.emplace_back([&, &part = part] {
                    std::unique_ptr<SQLite::Database> own_conn;
                    try {
                        own_conn = connect();
                        execute(own_conn->getHandle(), SMALL_CACHE);
                        sqlite3_busy_timeout(own_conn->getHandle(), 0);
                    } catch (...) {
                        own_conn.reset();
                    }
                    opened.count_down();
                    locked.wait();
                    if (!own_conn)
                        return;
                    try {
                        part.read = read_range(own_conn->getHandle(), user_id, with_notes, part.range, part.rows, true);
                    } catch (const SQLite::Exception& error) {
                        // The schema read again while a writer waits: left to the first part too.
                        if (error.getErrorCode() == SQLITE_BUSY) {
                            part.rows = ListingBytes();
                        } else {
                            part.error = std::current_exception();
                            part.read = true;
                        }
                    } catch (...) {
                        part.error = std::current_exception();
                        part.read = true;
                    }
                });
            opened.wait();
            execute(db, "BEGIN");
            read_range(db, user_id, with_notes, own, rows, false, release);
        } catch (...) {
            // The threads end before anything they use goes.
            release();
            throw;
        }
        release();
    }
    // In id order, so that the error given is the first row's, as in one part.
    for (Part& part : others) {
        if (part.error)
            std::rethrow_exception(part.error);
        if (!part.read)
            read_range(db, user_id, with_notes, part.range, part.rows, false);
        rows.append(std::move(part.rows));
    }
    execute(db, "COMMIT");
    return rows;
}
