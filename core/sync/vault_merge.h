#pragma once

#include "core/sync/sync_state.h"

#include <QByteArray>

#include <cstddef>
#include <set>

// The rule that brings copies of one vault together, as a join: per identity every version met is
// kept (the newest current, the others its history, the newest HISTORY_KEPT of them), and a
// removal drops the versions older than it while a newer version outlives it. The result depends
// only on the union of what the copies hold, so merging is commutative, associative and
// idempotent; the owner is the one whose change of master password is newer. Versions must be
// sealed under one key: where both copies hold a version, preferred's texts are kept.
class VaultMerge {
public:
    VaultMerge() = delete;

    static constexpr std::size_t HISTORY_KEPT = 20;

    static SyncState join(const SyncState& preferred, const SyncState& other);
    // The identities for which joining other into ours could give something else than ours holds,
    // told from outlines (clocks only): those where the two hold other clocks or removals, and
    // those whose row in ours has no clock of its own yet. Every other credential of ours is
    // its own join.
    static std::set<QByteArray> touched(const SyncState& ours, const SyncState& other);
    // Puts one credential into the form the join gives: versions newest first, each clock once,
    // none older than its removal, at most the current one and HISTORY_KEPT earlier ones.
    static void settle(TrackedCredential& credential);
    // True when the change of master password of candidate is newer than that of incumbent; two
    // owners of the same moment are told apart by their hashes, so both sides choose alike.
    static bool owner_newer(const OwnerState& candidate, const OwnerState& incumbent);
};
