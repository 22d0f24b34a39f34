#include "core/sync/copy_merge.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database.h"
#include "core/sync/sync_store.h"
#include "core/sync/vault_merge.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace {

// Every version of state sealed again from one key to the other; a field that does not open
// stays as it is (it was unreadable before and stays so).
void reseal(SyncState& state, const SecureBytes& from, const SecureBytes& to) {
    DecryptContext opener(from);
    const auto one = [&](std::optional<QString>& sealed) {
        if (!sealed)
            return;
        std::optional<QString> opened = opener.decrypt(QStringView(*sealed));
        if (!opened)
            return;
        const SecretString plain(std::move(*opened));
        sealed = EncryptionService::encrypt(plain.text(), &to);
    };
    for (auto& [identity, credential] : state.credentials)
        for (CredentialVersion& version : credential.versions) {
            one(version.password_encrypted);
            one(version.notes_encrypted);
        }
}

} // namespace

SyncState CopyMerge::read_copy(const QString& path) {
    SyncState state;
    DatabaseService::read_file(path, [&](SQLite::Database& conn) {
        qint64 user_id = 0;
        try {
            SQLite::Statement owner(conn, "SELECT id FROM users LIMIT 1");
            if (!owner.executeStep())
                throw std::runtime_error("no owner");
            user_id = owner.getColumn(0).getInt64();
        } catch (const std::exception&) {
            throw std::runtime_error(QStringLiteral("\"%1\" is not a Corvane Pro vault file with a master password.")
                                         .arg(path)
                                         .toStdString());
        }
        state = SyncStore::read(conn, user_id);
    });
    return state;
}

bool CopyMerge::same_key(const OwnerState& a, const OwnerState& b) {
    return a.user.salt == b.user.salt && a.user.master_password_hash == b.user.master_password_hash;
}

bool CopyMerge::related(const SyncState& ours, const SyncState& copy) {
    for (const auto& [identity, credential] : copy.credentials)
        if (ours.credentials.contains(identity))
            return true;
    return false;
}

SyncState CopyMerge::read_own(DatabaseService& db, qint64 user_id) {
    SyncState state;
    db.read([&](SQLite::Database& conn) { state = SyncStore::read(conn, user_id); });
    return state;
}

MergeReport CopyMerge::run(DatabaseService& db, qint64 user_id, const SecureBytes& own_key, const SyncState& copy,
                           const SecureBytes* copy_key, bool& copy_key_in_force) {
    MergeReport report;
    copy_key_in_force = false;
    db.write([&](SQLite::Database& conn) {
        const SyncState ours = SyncStore::read(conn, user_id);
        SyncState joined;
        bool resealed = false;
        if (same_key(ours.owner, copy.owner)) {
            joined = VaultMerge::join(ours, copy);
        } else {
            if (!copy_key)
                throw std::logic_error("the copy's key is needed for a merge across master passwords");
            report.passwords_differed = true;
            if (VaultMerge::owner_newer(copy.owner, ours.owner)) {
                SyncState mine = ours;
                reseal(mine, own_key, *copy_key);
                joined = VaultMerge::join(copy, mine);
                resealed = true;
                report.copy_password_in_force = true;
            } else {
                SyncState theirs = copy;
                reseal(theirs, *copy_key, own_key);
                joined = VaultMerge::join(ours, theirs);
            }
        }
        report.counts = SyncStore::apply(conn, user_id, ours, joined, resealed);
    });
    copy_key_in_force = report.copy_password_in_force;
    return report;
}
