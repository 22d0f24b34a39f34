#pragma once

#include "core/storage/database_service.h"
#include "core/sync/change_clock.h"
#include "core/sync/credential_version.h"
#include "core/sync/sync_state.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include <functional>
#include <set>
#include <span>
#include <vector>

namespace SQLite {
class Database;
}

// How a merge changed the credentials of the file it wrote into.
struct MergeCounts {
    int added = 0;
    int changed = 0;
    int removed = 0;
    // Versions that went into history without changing what is current.
    int history = 0;
};

// The side tables that carry what keeping copies in step needs, beside the four tables and never
// instead of them: each credential's identity and clock (sync_credentials), its earlier versions
// sealed like the current one (sync_history), removal records (sync_removals) and the clock of
// the last change of master password (sync_owner). This program creates them the first time it
// writes a vault; a file without them reads as if every credential were written by a program
// that keeps no clocks. Every function works on a connection inside its caller's transaction.
class SyncStore {
public:
    SyncStore() = delete;

    static bool has_tables(SQLite::Database& conn);
    static void ensure_tables(SQLite::Database& conn);

    // The file's owner with the clock of its last change of master password. Throws
    // std::runtime_error when the file has no owner yet.
    static OwnerState owner(SQLite::Database& conn);
    // Everything the file holds for the user, settled: its rows are exactly the live credentials.
    static SyncState read(SQLite::Database& conn, qint64 user_id);
    // The same without the fields of any version, only their clocks: enough to tell which
    // credentials two copies hold alike, at a fraction of the cost for a large vault.
    static SyncState outline(SQLite::Database& conn, qint64 user_id);
    // What read() gives for the identities named, fields included; outline is this file's, read
    // in the same transaction.
    static SyncState read_some(SQLite::Database& conn, qint64 user_id, const SyncState& outline,
                               const std::set<QByteArray>& identities);

    // The bookkeeping of the vault's own writes, in the transaction that stores the rows (for
    // additions, SyncAdditions).
    // Earlier versions of the row just added (its identity recorded already), as another
    // manager's file kept them; the oldest beyond what the history keeps are left out.
    static void record_history(SQLite::Database& conn, qint64 id, const std::vector<CredentialVersion>& versions);
    static void record_updated(SQLite::Database& conn, const VaultItem& seen, const NewVaultItem& fields,
                               const ChangeClock& clock);
    static void record_removed(SQLite::Database& conn, const VaultItem& seen, const ChangeClock& clock);

    // The earlier versions of the credential that item shows, newest first.
    static std::vector<CredentialVersion> history(SQLite::Database& conn, const VaultItem& item);

    // A change of master password: before the rows are re-sealed, every row's clock is pinned
    // (a row another program changed keeps the clock it is read with); after, history is
    // re-sealed with the same function, the digests follow the new sealed texts and the owner's
    // clock records the change.
    static void pin_clocks(SQLite::Database& conn, qint64 user_id);
    static void after_reseal(SQLite::Database& conn, qint64 user_id,
                             const std::function<ResealedFields(const VaultItem&)>& reseal, const ChangeClock& clock);

    // Writes result, a join that includes ours (the file as read in this transaction), into the
    // file: only credentials that differ are touched, all of them when every sealed text changed
    // (resealed).
    static MergeCounts apply(SQLite::Database& conn, qint64 user_id, const SyncState& ours, const SyncState& result,
                             bool resealed);
};
