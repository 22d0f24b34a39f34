#pragma once

#include "core/attempt_counter.h"
#include "core/crypto/secret_string.h"
#include "core/crypto/secure_bytes.h"
#include "core/earlier_version.h"
#include "core/plain_credential.h"
#include "core/quality/strength_cache.h"
#include "core/quality/vault_audit.h"
#include "core/search/notes_index.h"
#include "core/storage/database_service.h"
#include "core/sync/change_clock.h"
#include "core/sync/conflict_copy.h"
#include "core/sync/credential_version.h"
#include "core/sync/merge_report.h"
#include "core/transfer/export_service.h"
#include "core/transfer/import_service.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

class DecryptContext;
class SealContext;

// Raised by every operation of a vault that has been locked: its key is gone.
class VaultLockedError : public std::runtime_error {
public:
    VaultLockedError() : std::runtime_error("The vault is locked.") {}
};

// Raised by every operation of an unlocked vault whose file is no longer there, or was replaced
// by an empty one (deleted from a file dialog, say): nothing is written, and what the window shows
// is what the file held.
class VaultFileGoneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a change of master password whose current password does not verify, or that is refused
// because too many wrong master passwords were typed (locked_out); nothing changed.
class WrongPasswordError : public std::runtime_error {
public:
    explicit WrongPasswordError(bool locked_out)
        : std::runtime_error(locked_out ? "Too many wrong master passwords; restart the program to try again."
                                        : "The current master password is not correct."),
          locked_out_(locked_out) {}
    bool locked_out() const { return locked_out_; }

private:
    bool locked_out_;
};

// Raised by a merge of a copy sealed under another master password: none was given (needed), or
// the one given does not open it; nothing was merged.
class CopyPasswordError : public std::runtime_error {
public:
    CopyPasswordError(bool needed, const QString& path)
        : std::runtime_error((needed ? QStringLiteral("\"%1\" is sealed under another master password; it is needed "
                                                      "to merge the copy.")
                                     : QStringLiteral("The master password of \"%1\" is not correct. Nothing was "
                                                      "merged."))
                                 .arg(path)
                                 .toStdString()),
          needed_(needed) {}
    bool needed() const { return needed_; }

private:
    bool needed_;
};

// A key derived from a master password, with the owner record of the file it was derived for.
struct FileKey {
    UserRecord owner;
    SecureBytes key;
};

// A change of master password: sealed fields re-sealed under the new key, and fields that did
// not decrypt under the old one, left byte for byte as they were.
struct RekeyResult {
    int resealed = 0;
    int unreadable = 0;
};

// The slow half of a change of master password, made off the GUI thread by prepare_rekey: the
// current password verified, the new one hashed and its key derived.
struct RekeyPlan {
    QString expected_hash;
    QString new_hash;
    QString new_salt;
    SecureBytes new_key;
};

// Whether a write found the record as the caller last saw it: when someone else changed or
// removed it meanwhile, nothing is written.
enum class WriteOutcome { Written, ChangedElsewhere };

// The listing of the vault's records (what the table shows and searches) with the file's change
// counter when it was read.
struct VaultRows {
    std::vector<VaultListing> rows;
    std::optional<quint32> counter;
    // Which file the path named: a copy renamed into place may carry the same counter.
    std::optional<FileIdentity> file;
};

// One unlocked session of the vault: its key, its owner, its file and the notes decrypted for the
// search. Every read and write of credentials goes through here, in the clear on this side and
// sealed on the file's; nobody else calls the cipher or holds the key. lock() wipes the key and
// the notes, after which every operation throws VaultLockedError; the object may outlive the
// session (a screen that was open at the lock still refers to it).
class Vault {
public:
    // attempts counts wrong master passwords with the unlock that made this vault; none given,
    // the vault counts alone. owner is the record key was derived for; none given, the file's
    // owner as it is now.
    Vault(std::unique_ptr<DatabaseService> db, qint64 user_id, SecureBytes key,
          std::shared_ptr<AttemptCounter> attempts = std::make_shared<AttemptCounter>(),
          std::optional<UserRecord> owner = std::nullopt);
    ~Vault();
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

    bool is_unlocked() const { return key_.has_value(); }
    // Wipes the key and everything decrypted under it.
    void lock();

    qint64 user_id() const { return user_id_; }
    const QString& path() const;

    // The listing. changed_since tells whether anyone wrote to the file since rows were read (a
    // file that is gone has nothing new);
    // reread brings rows up to date in place (on failure it throws and leaves them as they were):
    // after nothing but this vault's own additions only the new rows are read, otherwise all of
    // them, sharing the texts of unchanged rows.
    VaultRows list();
    bool changed_since(const VaultRows& rows) const;
    void reread(VaultRows& rows);

    // The stored record with that id; nullopt when the vault holds it no more.
    std::optional<VaultItem> record(qint64 id);
    // The stored records whose service is exactly title, without reading any other record.
    std::vector<VaultItem> records_titled(const QString& title);
    // Who every record is and when it was made and changed, without its sealed fields; or only
    // the records with these ids (those still stored, in that order).
    std::vector<VaultEntry> entries();
    std::vector<VaultEntry> entries(std::span<const qint64> ids);
    // The listing as the file's bytes, with the stored notes when with_notes, for a reader that
    // goes through it once (see ListingBytes); and the positions in such a listing (read with
    // the notes) of the records the window's search finds for text, their notes opened for this
    // search alone (see ListingSearch).
    ListingBytes listing_bytes(bool with_notes);
    std::vector<std::size_t> search(const ListingBytes& rows, const QString& text);
    // The fields of a stored record in the clear; nullopt when the field does not decrypt. Notes
    // that were never stored read as empty.
    std::optional<SecretString> password_of(const VaultItem& record);
    std::optional<SecretString> notes_of(const VaultItem& record);

    // Stores new credentials, sealed; the batch is one transaction.
    qint64 add(const PlainCredential& credential);
    void add(const std::vector<PlainCredential>& credentials);
    // The same for credentials that come one at a time (a file being read): fill hands each to
    // store, which seals and writes it at once, in one transaction that stores nothing when fill
    // throws. Should the vault lock meanwhile, the next store throws VaultLockedError. Earlier
    // versions (oldest first) become the new credential's history, sealed like it.
    using Store = std::function<void(const PlainCredential& credential, const std::vector<EarlierVersion>& earlier)>;
    void add_each(const std::function<void(const Store& store)>& fill);
    // Replaces or removes the record that seen shows, in one transaction, unless the file no
    // longer holds it exactly as seen.
    WriteOutcome update(const VaultItem& seen, const PlainCredential& changed);
    WriteOutcome remove(const VaultItem& seen);

    // Weak and reused passwords. Each distinct password is judged once per session: later audits
    // judge only passwords whose stored field changed (see StrengthCache).
    AuditReport audit();
    // The same as work for another thread: what it needs (a copy of the key in locked memory, the
    // file's path, the session's verdicts) is taken now, so the vault may lock meanwhile; the work
    // then stops and gives nullopt. Its errors are those of audit().
    std::function<std::optional<AuditReport>()> audit_task();
    // Starts judging the stored passwords on threads of their own that yield to everything else,
    // so that the first audit of the session finds the verdicts made. An audit, a change of
    // master password or the lock stops them; what they judged by then is kept. Does nothing
    // for a locked vault, and throws nothing.
    void prepare_audit();
    // Whether those threads are still at work.
    bool preparing_audit() const;
    const StrengthCache& strength_cache() const { return *strengths_; }

    // The stored Argon2id string of the master password (public, as in the file): its cost
    // parameters are the yardstick for files brought in from elsewhere.
    QString master_password_hash() const;

    // A new master password in two steps: prepare_rekey does the key work and may run on any
    // thread (it reads only the owner record); apply_rekey re-seals every field under the new key
    // in one transaction, so the file is entirely under the old password or entirely under the
    // new one, and the session goes on under the new key. prepare_rekey throws
    // WrongPasswordError when current does not verify, which counts as a wrong master password
    // towards the unlock's lock-out; once that is reached, every attempt is refused unchecked.
    RekeyPlan prepare_rekey(const QString& current, const QString& new_password) const;
    RekeyResult apply_rekey(RekeyPlan plan);
    RekeyResult change_master_password(const QString& current, const QString& new_password);

    ImportSummary import_csv(const QString& path, const ImportChoices& choices = {},
                             const ImportProgress& progress = {});
    ImportSummary import_kdbx(const KdbxReader& database, const ImportChoices& choices = {},
                              const ImportProgress& progress = {});
    ImportSummary import_keepass_xml(const QString& path, const ImportChoices& choices = {},
                                     const ImportProgress& progress = {});
    ImportSummary merge_vault(const QString& path, const QString& password, const ImportProgress& progress = {});
    ExportResult export_csv(const QString& path, bool escape_formulas = false);
    ExportResult export_csv_to(int fd, bool escape_formulas = false);
    BackupResult back_up(const QString& path);

    // The search's side: the session's lower-cased notes lined up with a listing, opened ahead on
    // threads of their own, and the notes of one of its rows (null when empty or unreadable).
    void align_notes(const std::vector<VaultListing>& rows);
    void prepare_notes(const std::vector<VaultListing>& rows);
    const QByteArray* lowered_notes(std::size_t position, const VaultListing& row);
    const NotesIndex& notes_index() const { return notes_; }

    // The earlier versions of a record, newest first, sealed like the current one; and their
    // fields in the clear (nullopt when a field does not decrypt).
    std::vector<CredentialVersion> history(const VaultItem& record);
    std::optional<SecretString> password_of(const CredentialVersion& version);
    std::optional<SecretString> notes_of(const CredentialVersion& version);
    // Makes an earlier version current again; the current one goes to history like any edit.
    WriteOutcome restore(const VaultItem& seen, const CredentialVersion& version);

    // Merging another copy of this vault (a conflict copy, a copy from another machine): per
    // credential the newest version is current and every other one goes into its history; a
    // removal beats older versions and loses to newer ones. Commutative, associative and
    // idempotent, in one transaction. A copy under another master password needs its key
    // (key_of_copy, slow: off the GUI thread), else CopyPasswordError; the result is sealed under
    // the password changed last, and the session goes on under it. Before the first merge of a
    // session the vault is kept as it was (PreMergeBackup).
    bool copy_needs_password(const QString& path) const;
    static SecureBytes key_of_copy(const QString& path, const QString& password);
    MergeReport merge_file(const QString& path, const SecureBytes* copy_key = nullptr);
    MergeReport merge_file(const QString& path, const QString& copy_password);
    // The conflict copies sync tools left beside the vault; merging one removes it afterwards, so
    // the sync tool carries the removal to the other machines.
    std::vector<ConflictCopy> conflict_copies() const;
    MergeReport merge_conflict_copy(const ConflictCopy& copy, const SecureBytes* copy_key = nullptr);
    // A sync tool may replace the file with a copy sealed under another master password, changed
    // on another machine. key_fits_file() is false then, and every write throws
    // OwnerChangedError with nothing written; the window still lists what the file holds.
    // adopt() goes on under that password's key (key_of_file, slow: off the GUI thread); it
    // throws OwnerChangedError when the key is not the one of the file in place now.
    bool key_fits_file() const;
    static FileKey key_of_file(const QString& path, const QString& password);
    void adopt(FileKey key);
    // Adds this vault's engine companions to the .stignore of a Syncthing folder; true when
    // lines were added just now.
    bool keep_companions_out_of_sync();

    // Every record as stored (sealed), in id order; the export and the import's duplicate check
    // open them one by one.
    std::vector<VaultItem> records();

    // A consistent copy of the vault file's bytes, sealed as they are.
    QByteArray snapshot() const;

private:
    const SecureBytes& _key() const;
    DatabaseService& _database() const;
    DecryptContext& _opener();
    static NewVaultItem _sealed(const PlainCredential& credential, SealContext& sealer);
    // An earlier version sealed for the history, with a clock before now; back counts the
    // versions after it.
    static CredentialVersion _version_of(const EarlierVersion& earlier, const ChangeClock& now, qint64 back,
                                         SealContext& sealer);
    std::optional<SecretString> _open(const std::optional<QString>& sealed);
    // After every write: what landed in a file that was replaced meanwhile is merged into the
    // new one.
    void _after_write();
    // The session goes on under key, derived for owner.
    void _take_key(SecureBytes key, const UserRecord& owner);
    MergeReport _merge(const QString& path, const SecureBytes* copy_key);
    void _stop_audit_preparation();

    std::unique_ptr<DatabaseService> db_;
    qint64 user_id_;
    std::shared_ptr<AttemptCounter> attempts_;
    std::optional<SecureBytes> key_;
    NotesIndex notes_;
    // Opens fields on the calling thread without setting the cipher up again for each.
    std::unique_ptr<DecryptContext> opener_;
    bool kept_before_merge_ = false;
    // The session's strength verdicts, shared with audits running on other threads.
    std::shared_ptr<StrengthCache> strengths_ = std::make_shared<StrengthCache>();
    std::jthread audit_preparation_;
    std::shared_ptr<std::atomic<bool>> audit_preparing_ = std::make_shared<std::atomic<bool>>(false);
    // The owner record the key belongs to.
    UserRecord owner_;
};
