#pragma once

#include "core/storage/listing_bytes.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace SQLite {
class Database;
}

// Reads the listing of a user's records as the file's bytes (see ListingBytes). A large vault is
// read in parts by id, on connections of their own on threads of their own, all of them reading
// the same state of the file: the first part's reading transaction holds the file's shared lock
// while every other part takes its own, so no commit can land in between. A part that cannot take
// its lock at once (a writer is waiting for the file) is read by the first part's connection
// instead, inside its transaction. A file in write-ahead-log mode, whose readers do not hold
// writers back, is read in one part.
class ListingReader {
public:
    // Opens a new connection to the vault file, as every operation of the database does.
    using Connect = std::function<std::unique_ptr<SQLite::Database>()>;

    ListingReader() = delete;

    // Throws what the engine throws, and std::runtime_error for a name that is no UTF-8: the one
    // of the first such row in id order, as a reading in one part would.
    static ListingBytes read(const Connect& connect, qint64 user_id, bool with_notes);
};
