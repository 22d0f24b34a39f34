#include "core/vault.h"

#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/seal_context.h"
#include "core/search/listing_search.h"
#include "core/storage/private_file.h"
#include "core/sync/change_clock.h"
#include "core/sync/copy_merge.h"
#include "core/sync/pre_merge_backup.h"
#include "core/sync/sync_additions.h"
#include "core/sync/sync_store.h"
#include "core/sync/syncthing_ignore.h"

#include <sqlite3.h>
#include <SQLiteCpp/Exception.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// The sealed fields of a record: its password and its notes.
constexpr std::size_t FIELDS_PER_RECORD = 2;
// Records of a file being read whose nonces are drawn at a time.
constexpr std::size_t IMPORT_NONCES_AHEAD = 256;

} // namespace

Vault::Vault(std::unique_ptr<DatabaseService> db, qint64 user_id, SecureBytes key,
             std::shared_ptr<AttemptCounter> attempts, std::optional<UserRecord> owner)
    : db_(std::move(db)), user_id_(user_id), attempts_(std::move(attempts)), key_(std::move(key)) {
    if (!owner) {
        try {
            owner = db_->get_user();
        } catch (const std::exception&) {
            // An unreadable file: every operation tells so itself, and nothing can be written.
        }
    }
    owner_ = owner.value_or(UserRecord{user_id_, {}, {}});
    if (owner)
        db_->expect_owner(owner_);
}

Vault::~Vault() {
    lock();
}

void Vault::lock() {
    // The notes and the cipher context were opened under the key: they go first, the key with
    // them, each wiped before its memory is released. Audits still at work stop.
    strengths_->retire();
    _stop_audit_preparation();
    notes_.clear();
    opener_.reset();
    key_.reset();
}

const QString& Vault::path() const {
    return db_->db_path();
}

const SecureBytes& Vault::_key() const {
    if (!key_)
        throw VaultLockedError();
    return *key_;
}

namespace {

// A stat per operation: cheap beside the engine's own opening of the file.
void refuse_a_gone_file(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists() || file.size() == 0)
        throw VaultFileGoneError(
            QStringLiteral("The vault file \"%1\" %2. Nothing was written; this window shows what the file held "
                           "until it locks. Restore the file from a backup, or close the window.")
                .arg(file.absoluteFilePath(), file.exists() ? QStringLiteral("was replaced by an empty file")
                                                            : QStringLiteral("is no longer there"))
                .toStdString());
}

// A copy of the key for work on another thread, in locked pages of its own.
std::shared_ptr<SecureBytes> copy_of(const SecureBytes& key) {
    auto copy = std::make_shared<SecureBytes>(SecureBytes::locked(key.size()));
    std::copy_n(key.data(), key.size(), copy->data());
    return copy;
}

} // namespace

DatabaseService& Vault::_database() const {
    if (!key_)
        throw VaultLockedError();
    refuse_a_gone_file(db_->db_path());
    return *db_;
}

DecryptContext& Vault::_opener() {
    if (!opener_)
        opener_ = std::make_unique<DecryptContext>(_key());
    return *opener_;
}

NewVaultItem Vault::_sealed(const PlainCredential& credential, SealContext& sealer) {
    return NewVaultItem{credential.title, credential.username, sealer.seal(credential.password.text()),
                        sealer.seal(credential.notes.text())};
}

std::optional<SecretString> Vault::_open(const std::optional<QString>& sealed) {
    if (!sealed)
        return std::nullopt;
    std::optional<QString> plain = _opener().decrypt(QStringView(*sealed));
    if (!plain)
        return std::nullopt;
    return SecretString(std::move(*plain));
}

namespace {

// The engine refuses to begin writing into a file that was renamed away since it was opened (a
// sync tool brought a newer copy): the write is made again, on the file now at the path.
template <typename Write> auto on_current_file(Write&& write) {
    try {
        return write();
    } catch (const SQLite::Exception& error) {
        if (error.getExtendedErrorCode() != SQLITE_READONLY_DBMOVED)
            throw;
    }
    return write();
}

// Every row added gets its identity and clock in the transaction that stores it.
SideWriteOfAdded record_added() {
    return [clock = ChangeClock::now()](SQLite::Database& conn) -> RowSideWrite {
        auto additions = std::make_shared<SyncAdditions>(conn, clock);
        return [additions](const AddedRow& row) { additions->record(row); };
    };
}

} // namespace

VaultRows Vault::list() {
    VaultRows rows;
    reread(rows);
    return rows;
}

bool Vault::changed_since(const VaultRows& rows) const {
    _key();
    // A file that went has nothing new to show: the rows read last are all there is.
    const QFileInfo file(db_->db_path());
    if (!file.exists() || file.size() == 0)
        return false;
    return !rows.counter || db_->file_change_counter() != rows.counter || db_->file_identity() != rows.file;
}

void Vault::reread(VaultRows& rows) {
    DatabaseService& db = _database();
    // Read before the rows, so that a commit landing in between shows up at the next look.
    const std::optional<FileIdentity> file = db.file_identity();
    const std::optional<quint32> counter = db.file_change_counter();
    const bool only_added =
        rows.counter && counter && file == rows.file && db.only_added_since(*rows.counter, *counter);
    if (only_added) {
        const qint64 last_id = rows.rows.empty() ? std::numeric_limits<qint64>::min() : rows.rows.back().id;
        std::vector<VaultListing> added = db.list_vault_items_after(user_id_, last_id);
        rows.rows.insert(rows.rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    } else {
        rows.rows = db.list_vault_items(user_id_, rows.rows);
    }
    rows.counter = counter;
    rows.file = file;
}

std::optional<VaultItem> Vault::record(qint64 id) {
    return _database().get_vault_item(user_id_, id);
}

std::vector<VaultItem> Vault::records_titled(const QString& title) {
    return _database().get_vault_items_titled(user_id_, title);
}

std::vector<VaultEntry> Vault::entries() {
    return _database().list_vault_entries(user_id_);
}

std::vector<VaultEntry> Vault::entries(std::span<const qint64> ids) {
    return _database().list_vault_entries(user_id_, ids);
}

ListingBytes Vault::listing_bytes(bool with_notes) {
    return _database().list_vault_bytes(user_id_, with_notes);
}

std::vector<std::size_t> Vault::search(const ListingBytes& rows, const QString& text) {
    return ListingSearch::matches(rows, text, _key());
}

std::vector<VaultItem> Vault::records() {
    return _database().get_vault_items(user_id_);
}

std::optional<SecretString> Vault::password_of(const VaultItem& record) {
    return _open(record.password_encrypted);
}

std::optional<SecretString> Vault::notes_of(const VaultItem& record) {
    // Never sealed, so nothing to open: notes that were never written are empty.
    if (!record.notes_encrypted) {
        _key();
        return SecretString();
    }
    return _open(record.notes_encrypted);
}

qint64 Vault::add(const PlainCredential& credential) {
    SealContext sealer(_key(), FIELDS_PER_RECORD);
    const NewVaultItem sealed = _sealed(credential, sealer);
    const qint64 id = on_current_file([&] {
                          return _database().add_vault_items(user_id_, std::span(&sealed, 1), record_added());
                      }).front();
    _after_write();
    return id;
}

void Vault::add(const std::vector<PlainCredential>& credentials) {
    on_current_file([&] {
        // One cipher set-up and one draw of nonces for the whole batch. Each credential is sealed
        // as it is stored, so that its texts, sealed and not, are read while they are still in the
        // processor's cache instead of once per stage over a batch far larger than it.
        SealContext sealer(_key(), FIELDS_PER_RECORD * credentials.size());
        _database().add_vault_items_from(
            user_id_,
            [&](const DatabaseService::StoreItem& store) {
                for (const PlainCredential& credential : credentials)
                    store(_sealed(credential, sealer));
            },
            record_added());
    });
    _after_write();
}

void Vault::add_each(const std::function<void(const Store& store)>& fill) {
    // The histories of the rows handed over and not yet written, by their place in the order
    // stored, for the side write that follows each insert.
    std::unordered_map<std::size_t, std::vector<CredentialVersion>> histories;
    std::size_t handed = 0;
    std::optional<SealContext> sealer;
    // Taken before the current versions' clock, so that every earlier version comes before it.
    const ChangeClock now = ChangeClock::now();
    const SideWriteOfAdded added = record_added();
    // Not made again on a moved file as the other writes are: fill reads its source once.
    _database().add_vault_items_from(
        user_id_,
        [&](const DatabaseService::StoreItem& insert) {
            fill([&](const PlainCredential& credential, const std::vector<EarlierVersion>& earlier) {
                // Sealed only while the vault is unlocked: it may lock between two of them.
                const SecureBytes& key = _key();
                if (!sealer)
                    sealer.emplace(key, FIELDS_PER_RECORD * IMPORT_NONCES_AHEAD);
                if (!earlier.empty()) {
                    std::vector<CredentialVersion>& history = histories[handed];
                    for (std::size_t i = 0; i < earlier.size(); ++i)
                        history.push_back(
                            _version_of(earlier[i], now, static_cast<qint64>(earlier.size() - i), *sealer));
                }
                ++handed;
                insert(_sealed(credential, *sealer));
            });
        },
        [&](SQLite::Database& conn) -> RowSideWrite {
            return [&conn, &histories, record = added(conn)](const AddedRow& row) {
                record(row);
                if (const auto history = histories.find(row.ordinal); history != histories.end()) {
                    SyncStore::record_history(conn, row.id, history->second);
                    histories.erase(history);
                }
            };
        });
}

CredentialVersion Vault::_version_of(const EarlierVersion& earlier, const ChangeClock& now, qint64 back,
                                     SealContext& sealer) {
    const NewVaultItem sealed = _sealed(earlier.credential, sealer);
    // Its own time when the file gives one before now; otherwise just before the current
    // version, in the file's order. Either way distinct from its neighbours' clocks.
    ChangeClock clock{now.micros - back, now.machine};
    if (earlier.made.isValid()) {
        const qint64 micros = earlier.made.toMSecsSinceEpoch() * 1000 - back;
        if (micros < clock.micros)
            clock.micros = micros;
    }
    return CredentialVersion{clock, sealed.title, sealed.username, sealed.password_enc, sealed.notes_enc};
}

WriteOutcome Vault::update(const VaultItem& seen, const PlainCredential& changed) {
    SealContext sealer(_key(), FIELDS_PER_RECORD);
    const NewVaultItem sealed = _sealed(changed, sealer);
    const bool written = on_current_file([&] {
        return _database().update_vault_item(user_id_, seen, sealed, [&](SQLite::Database& conn) {
            SyncStore::record_updated(conn, seen, sealed, ChangeClock::now());
        });
    });
    _after_write();
    return written ? WriteOutcome::Written : WriteOutcome::ChangedElsewhere;
}

WriteOutcome Vault::remove(const VaultItem& seen) {
    const bool written = on_current_file([&] {
        return _database().delete_vault_item(
            user_id_, seen, [&](SQLite::Database& conn) { SyncStore::record_removed(conn, seen, ChangeClock::now()); });
    });
    _after_write();
    return written ? WriteOutcome::Written : WriteOutcome::ChangedElsewhere;
}

std::vector<CredentialVersion> Vault::history(const VaultItem& record) {
    std::vector<CredentialVersion> versions;
    _database().read([&](SQLite::Database& conn) { versions = SyncStore::history(conn, record); });
    return versions;
}

std::optional<SecretString> Vault::password_of(const CredentialVersion& version) {
    return _open(version.password_encrypted);
}

std::optional<SecretString> Vault::notes_of(const CredentialVersion& version) {
    if (!version.notes_encrypted) {
        _key();
        return SecretString();
    }
    return _open(version.notes_encrypted);
}

WriteOutcome Vault::restore(const VaultItem& seen, const CredentialVersion& version) {
    // History is sealed under the session's key like the current fields: the texts are taken as
    // they are.
    const NewVaultItem fields{version.title, version.username.value_or(QString()),
                              version.password_encrypted.value_or(QString()),
                              version.notes_encrypted.value_or(EncryptionService::encrypt(QString(), &_key()))};
    const bool written = on_current_file([&] {
        return _database().update_vault_item(user_id_, seen, fields, [&](SQLite::Database& conn) {
            SyncStore::record_updated(conn, seen, fields, ChangeClock::now());
        });
    });
    _after_write();
    return written ? WriteOutcome::Written : WriteOutcome::ChangedElsewhere;
}

bool Vault::copy_needs_password(const QString& path) const {
    _key();
    const OwnerState copy = CopyMerge::owner_of(path);
    OwnerState own;
    own.user = db_->get_user().value_or(UserRecord{});
    return !CopyMerge::same_key(own, copy);
}

SecureBytes Vault::key_of_copy(const QString& path, const QString& password) {
    return key_of_file(path, password).key;
}

FileKey Vault::key_of_file(const QString& path, const QString& password) {
    const OwnerState copy = CopyMerge::owner_of(path);
    if (!EncryptionService::check_master_password(copy.user.master_password_hash, password))
        throw CopyPasswordError(false, path);
    const std::optional<QByteArray> salt = Base64::decode(copy.user.salt);
    if (!salt)
        throw std::runtime_error(
            QStringLiteral("The vault file \"%1\" has a damaged key salt.").arg(path).toStdString());
    return FileKey{copy.user, EncryptionService::derive_key(password, *salt)};
}

bool Vault::key_fits_file() const {
    _key();
    // A file that went or was emptied has no owner to differ: the next read says what happened.
    const QFileInfo file(db_->db_path());
    if (!file.exists() || file.size() == 0)
        return true;
    const std::optional<UserRecord> user = db_->get_user();
    // A file that went or holds no owner is told apart where it is used.
    return !user || (user->master_password_hash == owner_.master_password_hash && user->salt == owner_.salt);
}

void Vault::adopt(FileKey key) {
    _key();
    const std::optional<UserRecord> user = db_->get_user();
    if (!user || user->id != user_id_ || user->master_password_hash != key.owner.master_password_hash ||
        user->salt != key.owner.salt)
        throw OwnerChangedError();
    _take_key(std::move(key.key), *user);
}

void Vault::_take_key(SecureBytes key, const UserRecord& owner) {
    // What was opened under the old key goes with it, and every field has a new tag.
    _stop_audit_preparation();
    strengths_->clear();
    notes_.clear();
    opener_.reset();
    key_ = std::move(key);
    owner_ = owner;
    db_->expect_owner(owner_);
}

MergeReport Vault::merge_file(const QString& path, const SecureBytes* copy_key) {
    if (PrivateFile::same_file(path, db_->db_path()))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is the open vault file itself; there is nothing to merge.").arg(path).toStdString());
    MergeReport report = _merge(path, copy_key);
    _after_write();
    return report;
}

MergeReport Vault::merge_file(const QString& path, const QString& copy_password) {
    _key();
    if (!copy_needs_password(path))
        return merge_file(path);
    const SecureBytes key = key_of_copy(path, copy_password);
    return merge_file(path, &key);
}

MergeReport Vault::_merge(const QString& path, const SecureBytes* copy_key) {
    DatabaseService& db = _database();
    const OwnerState copy = CopyMerge::owner_of(path);
    OwnerState own;
    own.user = db.get_user().value_or(UserRecord{});
    if (!CopyMerge::same_key(own, copy) && !copy_key)
        throw CopyPasswordError(true, path);
    // The vault as it was is copied while the merge reads, once no other writer can change it,
    // and is on disk before the merge writes anything.
    const auto keep_as_it_was = [&] {
        if (kept_before_merge_)
            return;
        PreMergeBackup::keep(db.db_path(), db.snapshot());
        kept_before_merge_ = true;
    };
    bool copy_key_in_force = false;
    MergeReport report = on_current_file(
        [&] { return CopyMerge::run(db, user_id_, _key(), path, copy_key, copy_key_in_force, keep_as_it_was); });
    if (copy_key_in_force) {
        // The session goes on under the password now in force.
        SecureBytes key = SecureBytes::locked(copy_key->size());
        std::copy(copy_key->data(), copy_key->data() + copy_key->size(), key.data());
        _take_key(std::move(key), UserRecord{user_id_, copy.user.master_password_hash, copy.user.salt});
    }
    return report;
}

std::vector<ConflictCopy> Vault::conflict_copies() const {
    _key();
    return ConflictCopy::beside(db_->db_path());
}

MergeReport Vault::merge_conflict_copy(const ConflictCopy& copy, const SecureBytes* copy_key) {
    MergeReport report = merge_file(copy.path, copy_key);
    // Only a merge that went through removes the copy: the sync tool then removes it everywhere.
    QFile::remove(copy.path);
    return report;
}

bool Vault::keep_companions_out_of_sync() {
    _key();
    return SyncthingIgnore::ensure(db_->db_path());
}

void Vault::_after_write() {
    // A few rounds at most: each merge is a write of its own that a further replacement could
    // strand again.
    for (int round = 0; round < 3; ++round) {
        std::optional<QByteArray> stranded = db_->take_stranded();
        if (!stranded)
            return;
        const QString folder = PreMergeBackup::state_folder();
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("stranded-write.db"));
        PrivateFile::replace(path,
                             [&](int fd) { PrivateFile::write_all(fd, stranded->constData(), stranded->size()); });
        try {
            _merge(path, nullptr);
        } catch (const CopyPasswordError&) {
            // The file now in place is under another master password: what was written waits
            // beside it as a conflict copy, merged once that password is given.
            const QFileInfo vault(db_->db_path());
            const QString copy = vault.absoluteDir().filePath(
                vault.completeBaseName() + QStringLiteral(".sync-conflict-") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral("-CORVANE") +
                (vault.suffix().isEmpty() ? QString() : u'.' + vault.suffix()));
            QFile::rename(path, copy);
            continue;
        }
        QFile::remove(path);
    }
}

QString Vault::master_password_hash() const {
    const std::optional<UserRecord> user = _database().get_user();
    return user ? user->master_password_hash : QString();
}

AuditReport Vault::audit() {
    std::optional<AuditReport> report = audit_task()();
    if (!report)
        throw VaultLockedError();
    return std::move(*report);
}

std::function<std::optional<AuditReport>()> Vault::audit_task() {
    _database();
    // The person's audit takes over from the threads working ahead; it keeps what they judged.
    _stop_audit_preparation();
    return [path = db_->db_path(), user_id = user_id_, key = copy_of(_key()), strengths = strengths_] {
        refuse_a_gone_file(path);
        DatabaseService db(path, DatabaseService::EXISTING);
        return VaultAudit::run(db.list_sealed_passwords(user_id), *key, *strengths);
    };
}

void Vault::prepare_audit() {
    // Never an error of its own: the person's audit meets a locked vault or a gone file and says so.
    if (!key_ || audit_preparing_->load())
        return;
    _stop_audit_preparation();
    audit_preparing_->store(true);
    audit_preparation_ = std::jthread([path = db_->db_path(), user_id = user_id_, key = copy_of(_key()),
                                       strengths = strengths_, preparing = audit_preparing_](std::stop_token stop) {
        try {
            refuse_a_gone_file(path);
            DatabaseService db(path, DatabaseService::EXISTING);
            // Two threads at the lowest share of the machine: the window and the search come first.
            VaultAudit::run(db.list_sealed_passwords(user_id), *key, *strengths, {2, true, stop});
        } catch (...) {
            // Whatever stopped the work here, the person's own audit meets it again and says so.
        }
#ifdef __GLIBC__
        // The sealed passwords of every row were read and freed on this thread and the two that
        // rated them, whose heaps the C library keeps whole: at a hundred thousand records that is
        // tens of megabytes of resident memory the window would hold for nothing.
        malloc_trim(0);
#endif
        preparing->store(false);
    });
}

bool Vault::preparing_audit() const {
    return audit_preparing_->load();
}

void Vault::_stop_audit_preparation() {
    if (!audit_preparation_.joinable())
        return;
    audit_preparation_.request_stop();
    audit_preparation_.join();
}

RekeyPlan Vault::prepare_rekey(const QString& current, const QString& new_password) const {
    // Only what never changes during the session is read here: the path and the owner's id.
    if (attempts_->locked_out())
        throw WrongPasswordError(true);
    const std::optional<UserRecord> user = db_->get_user();
    if (!user || user->id != user_id_ ||
        !EncryptionService::verify_master_password(user->master_password_hash, current)) {
        attempts_->count_failure();
        throw WrongPasswordError(attempts_->locked_out());
    }
    attempts_->reset();
    auto [password_hash, salt_text] = EncryptionService::hash_master_password(new_password);
    SecureBytes new_key = EncryptionService::derive_key(new_password, Base64::decode(salt_text).value());
    return RekeyPlan{user->master_password_hash, std::move(password_hash), std::move(salt_text), std::move(new_key)};
}

RekeyResult Vault::apply_rekey(RekeyPlan plan) {
    const SecureBytes& old_key = _key();
    RekeyResult result;
    DecryptContext opener(old_key);
    SealContext sealer(plan.new_key);
    const auto reseal_one = [&](const std::optional<QString>& sealed) -> std::optional<QString> {
        std::optional<QString> opened = sealed ? opener.decrypt(QStringView(*sealed)) : std::nullopt;
        if (!opened) {
            ++result.unreadable;
            return std::nullopt;
        }
        const SecretString plain(std::move(*opened));
        ++result.resealed;
        return sealer.seal(plain.text());
    };
    const auto reseal = [&](const VaultItem& item) {
        ResealedFields fields;
        fields.password_enc = reseal_one(item.password_encrypted);
        // NULL notes were never sealed; they stay NULL.
        if (item.notes_encrypted)
            fields.notes_enc = reseal_one(item.notes_encrypted);
        return fields;
    };
    _database().reseal_vault(
        user_id_, plan.expected_hash, plan.new_hash, plan.new_salt, reseal,
        [&](SQLite::Database& conn) { SyncStore::pin_clocks(conn, user_id_); },
        [&](SQLite::Database& conn) {
            // Earlier versions are sealed like current ones, so they follow the new key; they do
            // not count among the credentials re-sealed.
            const RekeyResult counted = result;
            SyncStore::after_reseal(conn, user_id_, reseal, ChangeClock::now());
            result = counted;
        });
    // Before a stranded write is merged: the file is under the new password now.
    _take_key(std::move(plan.new_key), UserRecord{user_id_, plan.new_hash, plan.new_salt});
    _after_write();
    return result;
}

RekeyResult Vault::change_master_password(const QString& current, const QString& new_password) {
    _key();
    return apply_rekey(prepare_rekey(current, new_password));
}

ImportSummary Vault::import_csv(const QString& path, const ImportChoices& choices, const ImportProgress& progress) {
    return ImportService(*this).import_csv(path, choices, progress);
}

ImportSummary Vault::import_kdbx(const KdbxReader& database, const ImportChoices& choices,
                                 const ImportProgress& progress) {
    return ImportService(*this).import_kdbx(database, choices, progress);
}

ImportSummary Vault::import_keepass_xml(const QString& path, const ImportChoices& choices,
                                        const ImportProgress& progress) {
    return ImportService(*this).import_keepass_xml(path, choices, progress);
}

ImportSummary Vault::merge_vault(const QString& path, const QString& password, const ImportProgress& progress) {
    // A copy of this vault (it shares credentials by identity) merges like a conflict copy:
    // edits made on both sides meet instead of coming in twice, removals stay removed. Any other
    // vault is imported, its credentials added as new ones unless already present; the import
    // also says, in its words, that a locked vault takes nothing.
    if (!is_unlocked())
        return ImportService(*this).merge_vault(path, password, progress);
    DatabaseService& db = _database();
    std::optional<SyncState> copy;
    if (QFileInfo(path).isFile() && !PrivateFile::same_file(path, db.db_path())) {
        try {
            copy = CopyMerge::read_copy(path);
        } catch (const std::exception&) {
            // Not readable as a vault: the import says why in its own words.
        }
    }
    if (copy && CopyMerge::related(CopyMerge::read_own(db, user_id_), *copy)) {
        const MergeReport report = merge_file(path, password);
        ImportSummary summary;
        summary.added = report.counts.added;
        return summary;
    }
    return ImportService(*this).merge_vault(path, password, progress);
}

ExportResult Vault::export_csv(const QString& path, bool escape_formulas) {
    return ExportService(*this).export_csv(path, escape_formulas);
}

ExportResult Vault::export_csv_to(int fd, bool escape_formulas) {
    return ExportService(*this).export_csv_to(fd, escape_formulas);
}

BackupResult Vault::back_up(const QString& path) {
    return ExportService(*this).back_up(path);
}

QByteArray Vault::snapshot() const {
    return _database().snapshot();
}

void Vault::align_notes(const std::vector<VaultListing>& rows) {
    notes_.align(rows);
}

void Vault::prepare_notes(const std::vector<VaultListing>& rows) {
    notes_.prepare(rows, _key());
}

const QByteArray* Vault::lowered_notes(std::size_t position, const VaultListing& row) {
    return notes_.lowered(position, row, _key());
}
