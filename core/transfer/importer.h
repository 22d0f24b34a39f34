#pragma once

#include "core/plain_credential.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class Vault;

// An import refused as a whole: nothing of it was stored.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
};

// Called now and then with the work done so far and the work in all; returning false cancels
// the import before anything is stored.
using ImportProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Brings credentials into the unlocked vault: from CSV exports of other password managers, or
// from another vault file of this program. Every import is one transaction, so a file is taken
// whole or not at all. A credential whose service, account, password and notes all equal those
// of one already present is skipped.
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
    };

    explicit ImportService(Vault& vault);

    // True when the file at path is an SQLite database, that is a vault file to merge.
    static bool is_vault_file(const QString& path);

    ImportSummary import_csv(const QString& path, const ImportProgress& progress = {});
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
    Vault& vault_;
};
