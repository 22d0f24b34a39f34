#include "core/sync/sync_additions.h"

#include "core/storage/database_service.h"
#include "core/sync/credential_identity.h"
#include "core/sync/sync_store.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QByteArray>

#include <cstdint>

SyncAdditions::SyncAdditions(SQLite::Database& conn, const ChangeClock& clock)
    : clock_(clock), machine_(clock.machine.toStdString()) {
    SyncStore::ensure_tables(conn);
    // A fresh identity is random: no row can claim it already.
    insert_ = std::make_unique<SQLite::Statement>(conn, "INSERT OR REPLACE INTO sync_credentials (item_id, identity, "
                                                        "clock_micros, clock_machine, digest) VALUES (?, ?, ?, ?, ?)");
}

SyncAdditions::~SyncAdditions() = default;

void SyncAdditions::record(qint64 id, const NewVaultItem& item) {
    const QByteArray identity = CredentialIdentity::fresh();
    const QByteArray digest = CredentialIdentity::digest(item.title, item.username, item.password_enc, item.notes_enc);
    insert_->bind(1, static_cast<std::int64_t>(id));
    insert_->bind(2, identity.constData(), static_cast<int>(identity.size()));
    insert_->bind(3, static_cast<std::int64_t>(clock_.micros));
    insert_->bind(4, machine_);
    insert_->bind(5, digest.constData(), static_cast<int>(digest.size()));
    insert_->exec();
    insert_->reset();
}
