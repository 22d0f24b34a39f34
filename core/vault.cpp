#include "core/vault.h"

#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption.h"
#include "core/crypto/seal_context.h"

#include <QFileInfo>

#include <iterator>
#include <limits>
#include <utility>

namespace {

// The sealed fields of a record: its password and its notes.
constexpr std::size_t FIELDS_PER_RECORD = 2;

} // namespace

Vault::Vault(std::unique_ptr<DatabaseService> db, qint64 user_id, SecureBytes key,
             std::shared_ptr<AttemptCounter> attempts)
    : db_(std::move(db)), user_id_(user_id), attempts_(std::move(attempts)), key_(std::move(key)) {}

Vault::~Vault() {
    lock();
}

void Vault::lock() {
    // The notes and the cipher context were opened under the key: they go first, the key with
    // them, each wiped before its memory is released.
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

DatabaseService& Vault::_database() const {
    if (!key_)
        throw VaultLockedError();
    // A stat per operation: cheap beside the engine's own opening of the file.
    const QFileInfo file(db_->db_path());
    if (!file.exists() || file.size() == 0)
        throw VaultFileGoneError(
            QStringLiteral("The vault file \"%1\" %2. Nothing was written; this window shows what the file held "
                           "until it locks. Restore the file from a backup, or close the window.")
                .arg(file.absoluteFilePath(), file.exists() ? QStringLiteral("was replaced by an empty file")
                                                            : QStringLiteral("is no longer there"))
                .toStdString());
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
    return !rows.counter || db_->file_change_counter() != rows.counter;
}

void Vault::reread(VaultRows& rows) {
    DatabaseService& db = _database();
    // Read before the rows, so that a commit landing in between shows up at the next look.
    const std::optional<quint32> counter = db.file_change_counter();
    const bool only_added = rows.counter && counter && db.only_added_since(*rows.counter, *counter);
    if (only_added) {
        const qint64 last_id = rows.rows.empty() ? std::numeric_limits<qint64>::min() : rows.rows.back().id;
        std::vector<VaultListing> added = db.list_vault_items_after(user_id_, last_id);
        rows.rows.insert(rows.rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    } else {
        rows.rows = db.list_vault_items(user_id_, rows.rows);
    }
    rows.counter = counter;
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

std::vector<VaultName> Vault::names() {
    return _database().list_vault_names(user_id_);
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
    return _database().add_vault_items(user_id_, std::span(&sealed, 1)).front();
}

void Vault::add(const std::vector<PlainCredential>& credentials) {
    // One cipher set-up and one draw of nonces for the whole batch.
    SealContext sealer(_key(), FIELDS_PER_RECORD * credentials.size());
    std::vector<NewVaultItem> sealed;
    sealed.reserve(credentials.size());
    for (const PlainCredential& credential : credentials)
        sealed.push_back(_sealed(credential, sealer));
    _database().add_vault_items(user_id_, sealed);
}

WriteOutcome Vault::update(const VaultItem& seen, const PlainCredential& changed) {
    SealContext sealer(_key(), FIELDS_PER_RECORD);
    const NewVaultItem sealed = _sealed(changed, sealer);
    return _database().update_vault_item(user_id_, seen, sealed) ? WriteOutcome::Written
                                                                 : WriteOutcome::ChangedElsewhere;
}

WriteOutcome Vault::remove(const VaultItem& seen) {
    return _database().delete_vault_item(user_id_, seen) ? WriteOutcome::Written : WriteOutcome::ChangedElsewhere;
}

QString Vault::master_password_hash() const {
    const std::optional<UserRecord> user = _database().get_user();
    return user ? user->master_password_hash : QString();
}

AuditReport Vault::audit() {
    return VaultAudit::run(_database().list_sealed_passwords(user_id_), _key());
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
    _database().reseal_vault(user_id_, plan.expected_hash, plan.new_hash, plan.new_salt, [&](const VaultItem& item) {
        ResealedFields fields;
        fields.password_enc = reseal_one(item.password_encrypted);
        // NULL notes were never sealed; they stay NULL.
        if (item.notes_encrypted)
            fields.notes_enc = reseal_one(item.notes_encrypted);
        return fields;
    });
    // What was opened under the old key goes with it; the new key takes its place.
    notes_.clear();
    opener_.reset();
    key_ = std::move(plan.new_key);
    return result;
}

RekeyResult Vault::change_master_password(const QString& current, const QString& new_password) {
    _key();
    return apply_rekey(prepare_rekey(current, new_password));
}

ImportSummary Vault::import_csv(const QString& path, const ImportProgress& progress) {
    return ImportService(*this).import_csv(path, progress);
}

ImportSummary Vault::merge_vault(const QString& path, const QString& password, const ImportProgress& progress) {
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
