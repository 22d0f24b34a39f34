/*
 * Turns the unlocked vault into either CSV text or a byte copy of its file. Both routes check the
 * lock first, then the target path, and only then let PrivateFile::replace write, so a refusal
 * leaves the target untouched. The CSV route decrypts record by record into one growing string,
 * converts it to UTF-8 and writes it in one go; it can also be entered directly with a descriptor.
 * The backup route copies sealed data and decrypts afterwards just to count what cannot be read.
 */
#include "core/transfer/export_service.h"

#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "core/storage/private_file.h"
#include "core/transfer/csv_formats.h"
#include "core/vault.h"

#include <QByteArray>

#include <openssl/crypto.h>

#include <stdexcept>

ExportService::ExportService(Vault& vault) : vault_(vault) {}

QString ExportService::plain_text_warning() {
    return QStringLiteral("The exported file holds every password and note in plain text: anyone who can read the "
                          "file can read them all. Keep it somewhere safe and delete it once you no longer need it.");
}

// Has to run before PrivateFile::replace: once the target has been swapped, a match would be found
// too late to save the vault.
void ExportService::_refuse_vault_itself(const QString& path) const {
    if (PrivateFile::same_place(path, vault_.path()))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is the open vault file itself; choose another file.").arg(path).toStdString());
    // The engine's companions of the vault: a journal replaced by the export would be applied to
    // the vault as if it were an interrupted write.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (PrivateFile::same_place(path, vault_.path() + QLatin1StringView(suffix)))
            throw std::runtime_error(QStringLiteral("\"%1\" belongs to the open vault file (the database engine keeps "
                                                    "its journal there); choose another file.")
                                         .arg(path)
                                         .toStdString());
}

namespace {

// The export's text and bytes hold every password in the clear until they are on disk.
class WipedBytes {
public:
    explicit WipedBytes(QByteArray bytes) : bytes_(std::move(bytes)) {}
    ~WipedBytes() {
        if (!bytes_.isEmpty())
            OPENSSL_cleanse(bytes_.data(), static_cast<std::size_t>(bytes_.size()));
    }
    // QByteArray shares its buffer between copies, and data() detaches from a shared one. With a
    // second holder the destructor would overwrite a fresh duplicate and leave the passwords in
    // the original, so this object must stay the sole owner.
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

} // namespace

QString ExportService::formula_note() {
    return QStringLiteral("Values are written exactly, so other password managers read them back unchanged. A cell "
                          "that starts with =, +, - or @ may be run as a formula when the file is opened in a "
                          "spreadsheet; prefixing such cells with ' prevents that, but the ' then becomes part of the "
                          "value for any program that imports the file.");
}

ExportResult ExportService::export_csv(const QString& path, bool escape_formulas) {
    if (!vault_.is_unlocked())
        throw VaultLockedError();
    _refuse_vault_itself(path);
    ExportResult result;
    PrivateFile::replace(path, [&](int fd) { result = export_csv_to(fd, escape_formulas); });
    return result;
}

ExportResult ExportService::export_csv_to(int fd, bool escape_formulas) {
    // Checked here as well as in export_csv, because a caller with its own descriptor comes
    // straight to this method.
    if (!vault_.is_unlocked())
        throw VaultLockedError();
    ExportResult result;
    QString text = CsvFormats::export_header();
    for (const VaultItem& item : vault_.records()) {
        std::optional<SecretString> password = vault_.password_of(item);
        std::optional<SecretString> notes = vault_.notes_of(item);
        // One unreadable field leaves out the whole record, so written plus the size of left_out
        // equals the number of records: of 10 records with one damaged note, 9 are written and 1
        // title is listed.
        if (!password || !notes) {
            result.left_out.append(item.title);
            continue;
        }
        const PlainCredential credential{item.title, item.username.value_or(QString()), std::move(*password),
                                         std::move(*notes)};
        text += CsvFormats::export_record(credential, item.updated_at.value_or(QString()),
                                          item.created_at.value_or(QString()), escape_formulas, &result.formula_cells);
        ++result.written;
    }
    // The temporary SecretString lives until the end of this statement, so its text is still valid
    // while toUtf8 reads it.
    const WipedBytes bytes(SecretString(std::move(text)).text().toUtf8());
    PrivateFile::write_all(fd, bytes.bytes().constData(), bytes.bytes().size());
    return result;
}

BackupResult ExportService::back_up(const QString& path) {
    if (!vault_.is_unlocked())
        throw VaultLockedError();
    _refuse_vault_itself(path);
    // Taken before the target is replaced: if the snapshot throws, an older backup at that path is
    // still there.
    const QByteArray copy = vault_.snapshot();
    PrivateFile::replace(path, [&](int fd) { PrivateFile::write_all(fd, copy.constData(), copy.size()); });

    BackupResult result;
    for (const VaultItem& item : vault_.records()) {
        // Counts fields, not records: a record whose password and notes both fail adds 2. Absent
        // notes are not a failure, hence the test of notes_encrypted below.
        if (!vault_.password_of(item))
            ++result.unreadable_fields;
        if (item.notes_encrypted && !vault_.notes_of(item))
            ++result.unreadable_fields;
    }
    return result;
}
