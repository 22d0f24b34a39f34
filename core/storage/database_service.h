#pragma once

#include "core/storage/listing_bytes.h"
#include "core/storage/sealed_passwords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
}

// The owner row: (id, master_password_hash, salt).
struct UserRecord {
    qint64 id = 0;
    QString master_password_hash;
    QString salt;
};

// One credential in column order: id, title, username, password_encrypted, notes_encrypted,
// created_at, updated_at. Nullable columns are optional.
struct VaultItem {
    qint64 id = 0;
    QString title;
    std::optional<QString> username;
    std::optional<QString> password_encrypted;
    std::optional<QString> notes_encrypted;
    std::optional<QString> created_at;
    std::optional<QString> updated_at;

    bool operator==(const VaultItem&) const = default;
};

// What the credential table and its search need of one row: id, title, username and the stored
// notes_encrypted bytes, in id order like get_vault_items. The sealed notes stay undecoded: they
// are Base64, and a byte that is no ASCII makes them unreadable, as decrypt would find anyway.
struct VaultListing {
    qint64 id = 0;
    QString title;
    std::optional<QString> username;
    std::optional<QByteArray> notes_encrypted;
};

// What the command line lists of one row: who it is and when it was made and changed; nothing
// sealed is read.
struct VaultEntry {
    qint64 id = 0;
    QString title;
    std::optional<QString> username;
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
};

// A credential to be stored, its password and notes already sealed.
struct NewVaultItem {
    QString title;
    QString username;
    QString password_enc;
    QString notes_enc;
};

// The sealed fields of one row after a change of key; nullopt leaves that field as it is.
struct ResealedFields {
    std::optional<QString> password_enc;
    std::optional<QString> notes_enc;
};

// What another vault file holds for its owner.
struct VaultSnapshot {
    UserRecord user;
    std::vector<VaultItem> items;
};

// How removing a vault's files went: every one gone, or the first that could not be removed with
// the system's reason, and whether the vault file itself was gone by then.
struct VaultFilesRemoval {
    QString failed_path;
    QString reason;
    bool vault_removed = false;

    bool complete() const { return failed_path.isEmpty(); }
};

// A settings row: (auto_lock_minutes, clipboard_clear_seconds, theme), each possibly NULL in a
// file altered by other means.
struct SettingsRecord {
    std::optional<qint64> auto_lock_minutes;
    std::optional<qint64> clipboard_clear_seconds;
    std::optional<QString> theme;
};

// Which file a path names: the device and inode, which change when another file is renamed over
// the path (a sync tool bringing a newer copy) even if the change counter happens to match.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Raised by a write into a vault file whose owner is no longer the one expected: the file was
// replaced (by a sync tool) with a copy sealed under another master password, and what the writer
// holds is sealed under the old one. Nothing is written.
class OwnerChangedError : public std::runtime_error {
public:
    OwnerChangedError()
        : std::runtime_error("The vault file was replaced by a copy sealed under another master password, changed on "
                             "another machine. Nothing was written; unlock with that password to go on.") {}
};

// Work a writing operation does on its own connection inside its transaction, after its own
// statements: what side tables keep beside the credentials commits or fails with them.
using SideWrite = std::function<void(SQLite::Database&)>;
// A row an addition has just stored: its id, its place among the items handed over (0 for the
// first), the item, and the item's texts as the file now holds them (UTF-8), valid during the call.
struct AddedRow {
    qint64 id = 0;
    std::size_t ordinal = 0;
    const NewVaultItem& item;
    QByteArrayView title;
    QByteArrayView username;
    QByteArrayView password_enc;
    QByteArrayView notes_enc;
};
// For additions: called once with the transaction's connection, it returns what records each
// row as it is stored (so that its statements are prepared once for all rows).
using RowSideWrite = std::function<void(const AddedRow& row)>;
using SideWriteOfAdded = std::function<RowSideWrite(SQLite::Database&)>;

// The only component that touches the vault file. Every operation opens its own connection
// (5-second busy wait), runs its statements with positional parameters, commits when it wrote,
// and closes the connection; on error it rolls back and rethrows the engine's exception.
class DatabaseService {
public:
    // The vault file of the program, relative to the working directory.
    static inline const QString DEFAULT_PATH = QStringLiteral("vault.db");

    explicit DatabaseService(QString db_path = DEFAULT_PATH);
    // For a file whose schema another instance has just made or checked: the constructor then
    // leaves the file alone, which keeps a second service for an unlocked vault cheap.
    enum Existing { EXISTING };
    DatabaseService(QString db_path, Existing);
    ~DatabaseService();

    const QString& db_path() const { return db_path_; }

    qint64 create_user(const QString& password_hash, const QString& salt);
    std::optional<UserRecord> get_user();
    void update_last_login(qint64 user_id);

    // Stores one credential and returns its id.
    qint64 add_vault_item(qint64 user_id, const NewVaultItem& item);
    std::vector<VaultItem> get_vault_items(qint64 user_id);
    // The listing of the user's records. Texts equal to those of held, a listing read before, share
    // its buffers, so that a reload of a large vault allocates only for what changed.
    std::vector<VaultListing> list_vault_items(qint64 user_id, const std::vector<VaultListing>& held = {});
    // The listing of the user's records with an id above after_id: what an addition brings.
    std::vector<VaultListing> list_vault_items_after(qint64 user_id, qint64 after_id);
    // The user's records as the audit reads them, in id order (see SealedPasswords).
    SealedPasswords list_sealed_passwords(qint64 user_id);
    // The user's record with that id; nullopt when the user has no such record (any more).
    std::optional<VaultItem> get_vault_item(qint64 user_id, qint64 item_id);
    // How many records the user has.
    qint64 count_vault_items(qint64 user_id);
    // The tables of the file beyond the four of the vault and the engine's own: what later
    // capabilities keep beside the credentials.
    QStringList side_tables();

    // The user's records whose service is exactly title, in id order.
    std::vector<VaultItem> get_vault_items_titled(qint64 user_id, const QString& title);
    // Every record of the user without its sealed fields, in id order.
    std::vector<VaultEntry> list_vault_entries(qint64 user_id);
    // The same for the records with these ids, in their order; an id the user has no record of
    // (any more) is left out.
    std::vector<VaultEntry> list_vault_entries(qint64 user_id, std::span<const qint64> ids);
    // Id, service and account of every record of the user, in id order, as the file's bytes, with
    // the stored notes when with_notes (see ListingBytes).
    ListingBytes list_vault_bytes(qint64 user_id, bool with_notes);
    // Replace or delete the user's record that seen shows, in one transaction that first reads
    // the record again under the write lock: false, with nothing written, when the file no
    // longer holds it exactly as seen (changed or deleted by someone else meanwhile).
    bool update_vault_item(qint64 user_id, const VaultItem& seen, const NewVaultItem& fields,
                           const SideWrite& side = {});
    bool delete_vault_item(qint64 user_id, const VaultItem& seen, const SideWrite& side = {});

    std::optional<SettingsRecord> get_settings(qint64 user_id);
    // False when the user has no settings row: nothing is stored then, and no row is inserted.
    bool update_settings(qint64 user_id, qint64 auto_lock, qint64 clipboard_clear, const QString& theme);

    // Stores every item in one transaction: all of them or, on any error, none. The ids of the
    // new rows, in the order of items.
    std::vector<qint64> add_vault_items(qint64 user_id, std::span<const NewVaultItem> items,
                                        const SideWriteOfAdded& side = {});
    // The same for items that come one at a time: fill hands each to store, all in one
    // transaction that commits when fill returns and stores nothing when fill (or a write)
    // throws. Rows are written a few dozen to a statement, so a row's side write may come after
    // store returned, but always in the order of the items and before the commit. The engine
    // moves a long batch to the file before the commit, under its write lock, so memory holds its
    // bounded cache rather than every row.
    using StoreItem = std::function<void(const NewVaultItem& item)>;
    void add_vault_items_from(qint64 user_id, const std::function<void(const StoreItem& store)>& fill,
                              const SideWriteOfAdded& side = {});

    // In one transaction: hands every credential of the user to reseal, stores the fields it
    // returns and replaces the owner's hash and salt. Refused, with nothing changed, when the
    // stored hash is no longer expected_hash (the password was changed elsewhere meanwhile); the
    // write lock is taken first, so no credential can be added under the old key in between.
    void reseal_vault(qint64 user_id, const QString& expected_hash, const QString& new_hash, const QString& new_salt,
                      const std::function<ResealedFields(const VaultItem&)>& reseal, const SideWrite& before = {},
                      const SideWrite& after = {});

    // A consistent copy of the whole file, of one moment, as the bytes of a database file: taken
    // through the engine's online backup into memory.
    QByteArray snapshot() const;

    // Removes the vault file at path and the engine's companions beside it (rollback journal,
    // write-ahead log, shared memory): the factory reset. The vault file goes first; when it
    // cannot be removed, nothing else is touched, so a journal of an interrupted write stays
    // with its file. A file that is not there counts as removed; a directory in its place is
    // never deleted.
    static VaultFilesRemoval remove_vault_files(const QString& path);

    // The owner and credentials of the vault file at path, read without creating or changing it.
    // Throws when there is no file, it is no vault, or it holds no owner.
    static VaultSnapshot read_vault_file(const QString& path);

    // SQLite's file change counter from the file's header: a cheap way to tell that someone wrote
    // to the file since it was last read. nullopt when the header cannot be read.
    std::optional<quint32> file_change_counter() const;
    // True when every commit that moved the change counter from since to now was an addition of
    // records by this service: whoever listed the records at since then only lacks the rows
    // with ids above those it has. Any other write, by this service or another program, breaks
    // the chain.
    bool only_added_since(quint32 since, quint32 now) const;

    // The current local time (or that of when) as YYYY-MM-DD HH:MM:SS.ffffff, the fraction left
    // out when the microseconds are 0.
    static QString local_timestamp();
    static QString local_timestamp(std::chrono::system_clock::time_point when);

    // Runs work in one write transaction (the write lock taken first) and commits; or reads
    // through one connection. For statements that belong to no operation above (side tables).
    void write(const SideWrite& work);
    void read(const SideWrite& work) const;
    // Runs work on the vault file at path opened read-only, trusted no more than our own.
    static void read_file(const QString& path, const SideWrite& work);

    // The file the path names now; nullopt when there is none.
    std::optional<FileIdentity> file_identity() const;
    // The whole file a write landed in when the path named another file by the end of its
    // commit (a sync tool renamed a newer copy into place meanwhile): what was written is in the
    // old, unlinked file, and these are its bytes, to be merged into the new one. Taken once.
    std::optional<QByteArray> take_stranded();
    // From here on every write of credentials first checks, under the lock it writes with, that
    // the file's owner is still this one, else throws OwnerChangedError.
    void expect_owner(const UserRecord& owner) { expected_owner_ = owner; }

private:
    // After a commit: keeps the bytes of what conn wrote when the path no longer names the file
    // it named when the operation began.
    void _check_landing(const std::optional<FileIdentity>& before, SQLite::Database& conn);
    // Inside a write transaction: throws OwnerChangedError when the file's owner is not the
    // expected one.
    void _check_owner(SQLite::Database& conn) const;

    // Opens the file as it is; only the schema's creation (the first start) may create it.
    std::unique_ptr<SQLite::Database> _get_connection(bool create = false) const;
    void _initialize_db();
    // Extends the chain of additions by the commit that found the counter at before.
    void _note_addition(std::optional<quint32> before);

    QString db_path_;
    // The change counters before and after an unbroken run of this service's additions.
    struct Counters {
        quint32 from = 0;
        quint32 to = 0;
    };
    std::optional<Counters> additions_;
    std::optional<QByteArray> stranded_;
    std::optional<UserRecord> expected_owner_;
};
