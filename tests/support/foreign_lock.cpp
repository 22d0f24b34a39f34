/*
 * Opens a connection of its own to the file and keeps a transaction open on it, which release() or
 * the destructor rolls back.
 */
#include "support/foreign_lock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>

ForeignLock::ForeignLock(const QString& path, Kind kind)
    : db_(std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE)) {
    db_->exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE");
    held_ = true;
}

ForeignLock::~ForeignLock() {
    // A rollback that fails ends the connection's transaction all the same.
    try {
        release();
    } catch (const std::exception&) {
    }
}

void ForeignLock::release() {
    if (!held_)
        return;
    // Cleared before the rollback, so one that throws is not tried again by the destructor.
    held_ = false;
    db_->exec("ROLLBACK");
}
