#pragma once

#include "core/sync/change_clock.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <string>
#include <vector>

namespace SQLite {
class Database;
} // namespace SQLite

struct AddedRow;
struct sqlite3;
struct sqlite3_stmt;

// Gives each row one transaction adds its identity and clock in the side tables, with the
// statement prepared once for all of them and the random identities drawn many at a time: an
// import of thousands of rows pays for one preparation and a few draws.
class SyncAdditions {
public:
    // Makes the side tables when the file has none yet.
    SyncAdditions(SQLite::Database& conn, const ChangeClock& clock);
    ~SyncAdditions();
    SyncAdditions(const SyncAdditions&) = delete;
    SyncAdditions& operator=(const SyncAdditions&) = delete;

    void record(const AddedRow& row);

private:
    const unsigned char* _next_identity();

    ChangeClock clock_;
    std::string machine_;
    sqlite3* db_;
    sqlite3_stmt* insert_ = nullptr;
    // Identities drawn but not yet given; each is given once, in order.
    std::vector<unsigned char> identities_;
    std::size_t next_identity_ = 0;
};
