#pragma once

#include "core/sync/change_clock.h"

#include <QtGlobal>

#include <memory>
#include <string>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

struct NewVaultItem;

// Gives each row one transaction adds its identity and clock in the side tables, with the
// statement prepared once for all of them: an import of thousands of rows pays for one.
class SyncAdditions {
public:
    // Makes the side tables when the file has none yet.
    SyncAdditions(SQLite::Database& conn, const ChangeClock& clock);
    ~SyncAdditions();
    SyncAdditions(const SyncAdditions&) = delete;
    SyncAdditions& operator=(const SyncAdditions&) = delete;

    void record(qint64 id, const NewVaultItem& item);

private:
    ChangeClock clock_;
    std::string machine_;
    std::unique_ptr<SQLite::Statement> insert_;
};
