#include "core/sync/copy_merge.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "core/sync/sync_store.h"
#include "core/sync/vault_merge.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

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

namespace {

// A merge meets every page of both files, some of them several times: the engine's usual cache
// of 2 MiB would read the pages of a vault of ten thousand credentials again for each pass.
void make_room(SQLite::Database& conn) {
    conn.exec("PRAGMA cache_size = -16384");
}

// The owner's id in a file from elsewhere, told as the file's fault when there is none.
qint64 owner_id(SQLite::Database& conn, const QString& path) {
    try {
        SQLite::Statement owner(conn, "SELECT id FROM users LIMIT 1");
        if (!owner.executeStep())
            throw std::runtime_error("no owner");
        return owner.getColumn(0).getInt64();
    } catch (const std::exception&) {
        throw std::runtime_error(
            QStringLiteral("\"%1\" is not a Corvane Pro vault file with a master password.").arg(path).toStdString());
    }
}

} // namespace

SyncState CopyMerge::read_copy(const QString& path) {
    SyncState state;
    DatabaseService::read_file(path,
                               [&](SQLite::Database& conn) { state = SyncStore::read(conn, owner_id(conn, path)); });
    return state;
}

OwnerState CopyMerge::owner_of(const QString& path) {
    OwnerState owner;
    DatabaseService::read_file(path, [&](SQLite::Database& conn) {
        owner_id(conn, path);
        owner = SyncStore::owner(conn);
    });
    return owner;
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

MergeReport CopyMerge::run(DatabaseService& db, qint64 user_id, const SecureBytes& own_key, const QString& copy_path,
                           const SecureBytes* copy_key, bool& copy_key_in_force,
                           const std::function<void()>& alongside_reading) {
    MergeReport report;
    copy_key_in_force = false;
    // What the merge read, let go only once the file is unlocked again.
    SyncState ours, theirs, our_clocks, their_clocks, joined;
    std::future<void> letting_go;
    DatabaseService::read_file(copy_path, [&](SQLite::Database& copy_conn) {
        // The copy as of one moment, for as long as the merge reads it.
        SQLite::Transaction reading(copy_conn);
        const qint64 copy_user = owner_id(copy_conn, copy_path);
        make_room(copy_conn);
        db.write([&](SQLite::Database& conn) {
            std::future<void> alongside;
            if (alongside_reading)
                alongside = std::async(std::launch::async, alongside_reading);
            const auto before_writing = [&] {
                if (alongside.valid())
                    alongside.get();
            };
            make_room(conn);
            if (same_key(SyncStore::owner(conn), SyncStore::owner(copy_conn))) {
                // Every credential both hold alike is its own join: only the others are read
                // whole, joined and written. The clocks of the two files are read side by side,
                // each on a thread with its own connection.
                std::future<SyncState> copy_outline = std::async(
                    std::launch::async, [&copy_conn, copy_user] { return SyncStore::outline(copy_conn, copy_user); });
                our_clocks = SyncStore::outline(conn, user_id);
                their_clocks = copy_outline.get();
                const std::set<QByteArray> touched = VaultMerge::touched(our_clocks, their_clocks);
                ours = SyncStore::read_some(conn, user_id, our_clocks, touched);
                theirs = SyncStore::read_some(copy_conn, copy_user, their_clocks, touched);
                joined = VaultMerge::join(ours, theirs);
                before_writing();
                report.counts = SyncStore::apply(conn, user_id, ours, joined, false);
                // The clocks of ten thousand credentials take a while to free: that is done while
                // the commit waits for the disk.
                auto outlines =
                    std::make_unique<std::pair<SyncState, SyncState>>(std::move(our_clocks), std::move(their_clocks));
                letting_go =
                    std::async(std::launch::async, [outlines = std::move(outlines)]() mutable { outlines.reset(); });
                return;
            }
            if (!copy_key)
                throw std::logic_error("the copy's key is needed for a merge across master passwords");
            ours = SyncStore::read(conn, user_id);
            theirs = SyncStore::read(copy_conn, copy_user);
            report.passwords_differed = true;
            const bool resealed = VaultMerge::owner_newer(theirs.owner, ours.owner);
            if (resealed) {
                SyncState mine = ours;
                reseal(mine, own_key, *copy_key);
                joined = VaultMerge::join(theirs, mine);
                report.copy_password_in_force = true;
            } else {
                reseal(theirs, *copy_key, own_key);
                joined = VaultMerge::join(ours, theirs);
            }
            before_writing();
            report.counts = SyncStore::apply(conn, user_id, ours, joined, resealed);
        });
    });
    copy_key_in_force = report.copy_password_in_force;
    return report;
}
