#pragma once

#include "core/crypto/secure_bytes.h"
#include "core/sync/merge_report.h"
#include "core/sync/sync_state.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class DatabaseService;

// Merges another copy of the vault into the open one in one transaction: the file's state is
// read under the write lock, joined with the copy's, and only what differs is written. Under one
// master password only the clocks of both are read whole, and the fields of just the credentials
// in which they differ. When the copies are under different master passwords, the result is
// sealed under the one whose change is newer: the other side's versions are opened with their
// key and sealed again.
class CopyMerge {
public:
    CopyMerge() = delete;

    // What the file at path holds for its owner, or only who the owner is. Throws
    // std::runtime_error when it is no vault.
    static SyncState read_copy(const QString& path);
    static OwnerState owner_of(const QString& path);
    // True when the two owners' fields are sealed under one key: the same salt and hash.
    static bool same_key(const OwnerState& a, const OwnerState& b);
    // True when the copy holds a credential or removal the file knows too: a copy of this vault
    // rather than another person's.
    static bool related(const SyncState& ours, const SyncState& copy);

    // copy_key is the copy's key, needed only when the keys differ; copy_key_in_force tells
    // whether the file is now sealed under it. alongside_reading runs on a thread of its own
    // once the file is locked against other writers, while both copies are read; nothing is
    // written before it has returned, and what it throws ends the merge.
    static MergeReport run(DatabaseService& db, qint64 user_id, const SecureBytes& own_key, const QString& copy_path,
                           const SecureBytes* copy_key, bool& copy_key_in_force,
                           const std::function<void()>& alongside_reading = {});
    // The file's own state, read as a merge reads it.
    static SyncState read_own(DatabaseService& db, qint64 user_id);
};
