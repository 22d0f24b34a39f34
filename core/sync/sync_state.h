#pragma once

#include "core/storage/database_service.h"
#include "core/sync/change_clock.h"
#include "core/sync/credential_version.h"

#include <QByteArray>

#include <map>
#include <optional>
#include <vector>

// What one copy of the vault knows of one credential: every version it keeps, newest first (the
// first is the current one while there is any), and its removal, if one was recorded.
struct TrackedCredential {
    std::vector<CredentialVersion> versions;
    std::optional<ChangeClock> removed;
    // Where it is in this copy's file: its row, and whether a side row records the clock of
    // exactly what the row holds.
    std::optional<qint64> item_id;
    bool clocked = false;

    bool live() const { return !versions.empty(); }
};

// The owner of a copy with the clock of its last change of master password (zero when none was
// recorded).
struct OwnerState {
    UserRecord user;
    ChangeClock clock;
};

// Everything a merge reads of one copy: its owner and its credentials by identity.
struct SyncState {
    OwnerState owner;
    std::map<QByteArray, TrackedCredential> credentials;
};
