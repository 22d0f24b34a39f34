#pragma once

#include "core/earlier_version.h"
#include "core/plain_credential.h"
#include "core/transfer/keepass_entry.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class KdbxReader;
class Vault;

// An import refused as a whole: nothing of it was stored.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What an import does with what the other manager keeps aside (the entries of its Recycle Bin,
// entries past their expiry): leave it out, or bring it in with a line in the notes that says
// so ("Recycle Bin: yes", "Expired: 2024-05-01T00:00:00Z").
enum class SetAside { Skip, Mark };

struct ImportChoices {
    SetAside recycle_bin = SetAside::Skip;
    SetAside expired = SetAside::Mark;
};

// How an import ended: credentials added, rows skipped because the vault already held them (or
// the file held them twice), and credentials of a merged vault that could not be decrypted.
struct ImportSummary {
    int added = 0;
    int skipped = 0;
    int unreadable = 0;
    // Rows refused because a field is beyond the bounds, each named with the reason; the rest
    // of the file went in.
    QStringList refused;
    // Entries (or CSV rows) of the other manager's Recycle Bin, and expired entries: left out, or
    // brought in marked, as the choices said. An entry in the bin that has expired counts once,
    // as the bin's.
    int recycle_bin_skipped = 0;
    int recycle_bin_marked = 0;
    int expired_skipped = 0;
    int expired_marked = 0;
    // Files attached to the entries brought in, which the vault has no place for, one per file:
    // "Internet/Mail/Webmail: scan.pdf".
    QStringList attachments;
    // Earlier versions of the entries brought in, left behind: the vault keeps the current one.
    int earlier_versions = 0;
};

// Called now and then with the work done so far and the work in all; returning false cancels
// the import before anything is stored.
using ImportProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Brings credentials into the unlocked vault: from CSV exports of other password managers, from
// KeePass databases and their XML exports, or from another vault file of this program. Every
// import is one transaction, so a file is taken whole or not at all. A credential whose service,
// account, password and notes all equal those of one already present is skipped.
class ImportService {
public:
    // What one imported credential may hold at most, as UTF-8: a row beyond a bound is refused
    // and named, and the rest of the file goes in.
    static constexpr qsizetype MAX_NAME_BYTES = 4 * 1024;
    static constexpr qsizetype MAX_PASSWORD_BYTES = 64 * 1024;
    static constexpr qsizetype MAX_NOTES_BYTES = 4 * 1024 * 1024;
    // CSV files above this are refused before they are read.
    static constexpr qint64 MAX_CSV_BYTES = 64 * 1024 * 1024;

    // A credential on its way in, and where it comes from for a message ("Line 17").
    struct Incoming {
        QString origin;
        PlainCredential credential;
        // Oldest first; they become the credential's history.
        std::vector<EarlierVersion> earlier;
    };

    explicit ImportService(Vault& vault);

    // A CSV export; rows of a KeePassXC export whose group lies in its Recycle Bin are treated
    // as choices.recycle_bin says.
    ImportSummary import_csv(const QString& path, const ImportChoices& choices = {},
                             const ImportProgress& progress = {});
    // A KeePass database whose key the reader has derived already, or a KeePass XML export. The
    // entries are sealed and stored as they are read (see KeePassImport for what becomes of each
    // field), so memory holds one entry at a time and not the file's contents. Reading errors
    // are KdbxError, thrown as they are.
    ImportSummary import_kdbx(const KdbxReader& database, const ImportChoices& choices = {},
                              const ImportProgress& progress = {});
    ImportSummary import_keepass_xml(const QString& path, const ImportChoices& choices = {},
                                     const ImportProgress& progress = {});
    // What to ask before merging the vault file at path, whose master-password check may cost
    // far more than this vault's own (see EncryptionService::argon2_cost_question); nullopt when
    // there is nothing to ask. Errors reading the file are thrown as merge_vault's would be.
    std::optional<QString> merge_cost_question(const QString& path) const;
    // Opens the other vault with its own master password; credentials are sealed anew under
    // this vault's key.
    ImportSummary merge_vault(const QString& path, const QString& password, const ImportProgress& progress = {});

    // Seals and stores the credentials not already present and within the bounds.
    ImportSummary add(std::vector<PlainCredential> credentials, const ImportProgress& progress = {});
    ImportSummary add(std::vector<Incoming> credentials, const ImportProgress& progress = {});

private:
    // Where a streamed import's reader hands each credential, and how it says how far it is.
    using Take = std::function<void(Incoming&& incoming)>;
    using Read = std::function<void(const Take& take, const KeePassReadProgress& read_so_far, ImportSummary& summary)>;
    // Checks, seals and stores what read hands over, each as it comes, in one transaction.
    ImportSummary _add_streamed(const Read& read, qint64 file_size, const ImportProgress& progress);
    ImportSummary _import_keepass(
        const std::function<void(const KeePassEntrySink& take, const KeePassReadProgress& progress)>& read_entries,
        qint64 file_size, const ImportChoices& choices, const ImportProgress& progress);

    Vault& vault_;
};
