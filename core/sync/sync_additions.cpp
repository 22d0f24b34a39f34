/*
 * Writes a side row for each newly added vault row. The constructor makes sure the tables exist
 * and prepares one insert; record() then runs it with the row's digest, the shared clock and the
 * next identity from a pool of random bytes. The statement belongs to the connection, so this
 * object must go before the connection closes.
 */
#include "core/sync/sync_additions.h"

#include "core/crypto/random_source.h"
#include "core/storage/database_service.h"
#include "core/sync/credential_identity.h"
#include "core/sync/sync_store.h"

#include <sqlite3.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QByteArray>

#include <cstdint>

namespace {

// Identities drawn from the random source at a time.
constexpr std::size_t IDENTITIES_PER_DRAW = 256;

} // namespace

SyncAdditions::SyncAdditions(SQLite::Database& conn, const ChangeClock& clock)
    : clock_(clock), machine_(clock.machine.toStdString()), db_(conn.getHandle()) {
    SyncStore::ensure_tables(conn);
    // A fresh identity is random: no row can claim it already.
    const int status = sqlite3_prepare_v2(db_,
                                          "INSERT OR REPLACE INTO sync_credentials (item_id, identity, clock_micros, "
                                          "clock_machine, digest) VALUES (?, ?, ?, ?, ?)",
                                          -1, &insert_, nullptr);
    if (status != SQLITE_OK)
        throw SQLite::Exception(db_, status);
}

SyncAdditions::~SyncAdditions() {
    sqlite3_finalize(insert_);
}

const unsigned char* SyncAdditions::_next_identity() {
    // Both sides are 0 at first, so the first call draws. One draw of 4096 bytes serves 256 rows;
    // the returned pointer holds until the next draw.
    if (next_identity_ == identities_.size()) {
        identities_.resize(IDENTITIES_PER_DRAW * CredentialIdentity::SIZE);
        RandomSource::fill(identities_.data(), identities_.size());
        next_identity_ = 0;
    }
    const unsigned char* identity = identities_.data() + next_identity_;
    next_identity_ += CredentialIdentity::SIZE;
    return identity;
}

void SyncAdditions::record(const AddedRow& row) {
    const unsigned char* identity = _next_identity();
    const QByteArray digest = CredentialIdentity::digest(row.title, row.username, row.password_enc, row.notes_enc);
    int status = SQLITE_OK;
    // Keeps the first failure, so later binds cannot hide it.
    const auto check = [&](int result) {
        if (status == SQLITE_OK)
            status = result;
    };
    check(sqlite3_bind_int64(insert_, 1, static_cast<sqlite3_int64>(row.id)));
    // SQLITE_STATIC makes no copy: the bytes must stay in place until the step below is done.
    check(sqlite3_bind_blob(insert_, 2, identity, int(CredentialIdentity::SIZE), SQLITE_STATIC));
    check(sqlite3_bind_int64(insert_, 3, static_cast<sqlite3_int64>(clock_.micros)));
    check(sqlite3_bind_text(insert_, 4, machine_.c_str(), int(machine_.size()), SQLITE_STATIC));
    check(sqlite3_bind_blob(insert_, 5, digest.constData(), int(digest.size()), SQLITE_STATIC));
    if (status != SQLITE_OK)
        throw SQLite::Exception(db_, status);
    status = sqlite3_step(insert_);
    // Reset before the check, so the statement can be bound again even after a failed row.
    sqlite3_reset(insert_);
    if (status != SQLITE_DONE)
        throw SQLite::Exception(db_, status);
}
