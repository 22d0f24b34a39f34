/*
 * Joins two states of a vault in memory and tells beforehand which identities a join could change.
 * join pools the versions and removals of both sides per identity, then settle brings each pool
 * into its final order and length. touched compares clocks alone, so outlines without fields are
 * enough for it.
 */
#include "core/sync/vault_merge.h"

#include <algorithm>

void VaultMerge::settle(TrackedCredential& credential) {
    std::vector<CredentialVersion>& versions = credential.versions;
    if (versions.size() < 2 && !credential.removed)
        return;
    // Stable: of two versions with one clock, the one that came first (preferred's) stays.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const CredentialVersion& a, const CredentialVersion& b) { return a.clock > b.clock; });
    // std::unique drops only neighbours, so this relies on the sort above.
    versions.erase(
        std::unique(versions.begin(), versions.end(),
                    [](const CredentialVersion& a, const CredentialVersion& b) { return a.clock == b.clock; }),
        versions.end());
    if (credential.removed) {
        const ChangeClock& removed = *credential.removed;
        // With the newest first, everything from the first version not newer than the removal
        // goes: a removal at 5 leaves only 7 of 7, 5, 3. A version with the removal's own clock
        // goes too.
        versions.erase(std::find_if(versions.begin(), versions.end(),
                                    [&](const CredentialVersion& version) { return !(version.clock > removed); }),
                       versions.end());
    }
    if (versions.size() > HISTORY_KEPT + 1)
        versions.resize(HISTORY_KEPT + 1);
}

bool VaultMerge::owner_newer(const OwnerState& candidate, const OwnerState& incumbent) {
    // Equal clocks and equal hashes give false, so the incumbent stays.
    if (candidate.clock == incumbent.clock)
        return candidate.user.master_password_hash > incumbent.user.master_password_hash;
    return candidate.clock > incumbent.clock;
}

SyncState VaultMerge::join(const SyncState& preferred, const SyncState& other) {
    SyncState joined;
    joined.owner = owner_newer(other.owner, preferred.owner) ? other.owner : preferred.owner;
    joined.credentials = preferred.credentials;
    for (auto& [identity, credential] : joined.credentials) {
        // The row id and clocked flag describe preferred's own file, not the joined state.
        credential.item_id.reset();
        credential.clocked = false;
    }
    for (const auto& [identity, theirs] : other.credentials) {
        // Creates an empty entry for an identity only other holds; its row id is not taken over.
        TrackedCredential& credential = joined.credentials[identity];
        // Appended behind preferred's versions, which the stable sort in settle needs to keep
        // preferred's on equal clocks.
        credential.versions.insert(credential.versions.end(), theirs.versions.begin(), theirs.versions.end());
        if (theirs.removed && (!credential.removed || *theirs.removed > *credential.removed))
            credential.removed = theirs.removed;
    }
    for (auto& [identity, credential] : joined.credentials)
        settle(credential);
    return joined;
}

std::set<QByteArray> VaultMerge::touched(const SyncState& ours, const SyncState& other) {
    const auto same_clocks = [](const TrackedCredential& a, const TrackedCredential& b) {
        return a.removed == b.removed &&
               std::equal(a.versions.begin(), a.versions.end(), b.versions.begin(), b.versions.end(),
                          [](const CredentialVersion& x, const CredentialVersion& y) { return x.clock == y.clock; });
    };
    // Both maps in step, in the order of their identities.
    std::set<QByteArray> identities;
    auto mine = ours.credentials.begin();
    auto theirs = other.credentials.begin();
    while (mine != ours.credentials.end() || theirs != other.credentials.end()) {
        const bool only_theirs =
            mine == ours.credentials.end() || (theirs != other.credentials.end() && theirs->first < mine->first);
        if (only_theirs) {
            // Identities come in ascending order, so the end is always the right hint.
            identities.insert(identities.end(), theirs->first);
            ++theirs;
            continue;
        }
        const bool both = theirs != other.credentials.end() && theirs->first == mine->first;
        const bool unclocked = mine->second.item_id && !mine->second.clocked;
        // With A and C in ours, B and C in other, B is listed, C only if clocks or removals differ
        // or its row is unclocked, and A only if unclocked.
        if (unclocked || (both && !same_clocks(mine->second, theirs->second)))
            identities.insert(identities.end(), mine->first);
        ++mine;
        if (both)
            ++theirs;
    }
    return identities;
}
