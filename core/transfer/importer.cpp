#include "core/transfer/importer.h"

#include "core/auth.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"
#include "core/transfer/csv.h"
#include "core/transfer/csv_formats.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>

#include <openssl/crypto.h>

namespace {

constexpr qsizetype PROGRESS_STEP = 64;

// Secrets are compared through a digest so that the comparison needs no second copy of every
// decrypted password kept until the end. Lengths go in first, so no two different quadruples
// run together into the same bytes.
QByteArray identity_of(const QString& title, const QString& username, const QString& password, const QString& notes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString* field : {&title, &username, &password, &notes}) {
        const qint64 length = field->size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(field->utf16()), field->size() * 2));
    }
    return hash.result();
}

void wipe(QString& secret) {
    secret.fill(QChar(0));
}

void wipe(QByteArray& secret) {
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), static_cast<std::size_t>(secret.size()));
}

void wipe_all(std::vector<PlainCredential>& credentials) {
    for (PlainCredential& credential : credentials)
        credential.wipe();
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

} // namespace

ImportService::ImportService(AuthService& auth) : auth_(auth) {}

bool ImportService::is_vault_file(const QString& path) {
    QFile file(path);
    static const QByteArray SQLITE_MAGIC("SQLite format 3\0", 16);
    return file.open(QIODevice::ReadOnly) && file.read(SQLITE_MAGIC.size()) == SQLITE_MAGIC;
}

ImportSummary ImportService::import_csv(const QString& path, const ImportProgress& progress) {
    QByteArray bytes = read_file(path);
    QString text;
    std::vector<CsvRecord> records;
    std::vector<PlainCredential> credentials;
    try {
        text = Csv::decode(bytes);
        wipe(bytes);
        records = Csv::parse(text);
        wipe(text);
        credentials = CsvFormats::read(records);
    } catch (...) {
        wipe(bytes);
        wipe(text);
        for (CsvRecord& record : records)
            for (QString& field : record.fields)
                wipe(field);
        throw;
    }
    for (CsvRecord& record : records)
        for (QString& field : record.fields)
            wipe(field);
    return add(credentials, progress);
}

ImportSummary ImportService::merge_vault(const QString& path, const QString& password, const ImportProgress& progress) {
    const VaultSnapshot other = DatabaseService::read_vault_file(path);
    if (!EncryptionService::verify_master_password(other.user.master_password_hash, password))
        throw ImportError(QStringLiteral("The master password of \"%1\" is not correct. Nothing was imported.")
                              .arg(path)
                              .toStdString());
    const std::optional<QByteArray> salt = Base64::decode(other.user.salt);
    if (!salt)
        throw ImportError(QStringLiteral("The vault file \"%1\" has a damaged key salt. Nothing was imported.")
                              .arg(path)
                              .toStdString());
    const SecureBytes key = EncryptionService::derive_key(password, *salt);

    std::vector<PlainCredential> credentials;
    credentials.reserve(other.items.size());
    int unreadable = 0;
    for (const VaultItem& item : other.items) {
        std::optional<QString> secret = EncryptionService::decrypt(item.password_encrypted, &key);
        std::optional<QString> notes =
            item.notes_encrypted ? EncryptionService::decrypt(item.notes_encrypted, &key) : QString();
        if (!secret || !notes) {
            if (secret)
                wipe(*secret);
            if (notes)
                wipe(*notes);
            ++unreadable;
            continue;
        }
        credentials.push_back(
            PlainCredential{item.title, item.username.value_or(QString()), std::move(*secret), std::move(*notes)});
    }
    ImportSummary summary = add(credentials, progress);
    summary.unreadable = unreadable;
    return summary;
}

ImportSummary ImportService::add(std::vector<PlainCredential>& credentials, const ImportProgress& progress) {
    struct Wiper {
        std::vector<PlainCredential>& credentials;
        ~Wiper() { wipe_all(credentials); }
    } wiper{credentials};

    const std::optional<qint64> user_id = auth_.current_user_id();
    const SecureBytes* session_key = auth_.get_session_key();
    if (!user_id || !session_key)
        throw ImportError("The vault is locked. Nothing was imported.");
    // A copy of its own: the progress callback may run the event loop, and the vault may lock
    // (dropping the session key) before it returns.
    const SecureBytes own_key(session_key->data(), session_key->size());
    const SecureBytes* key = &own_key;
    DatabaseService& db = auth_.db();

    const std::vector<VaultItem> existing = db.get_vault_items(*user_id);
    const qsizetype total = static_cast<qsizetype>(existing.size() + credentials.size());
    qsizetype done = 0;
    const auto step = [&] {
        ++done;
        if (progress && (done % PROGRESS_STEP == 0 || done == total) && !progress(done, total))
            throw ImportError("The import was cancelled. Nothing was imported.");
    };

    QSet<QByteArray> present;
    present.reserve(total);
    for (const VaultItem& item : existing) {
        std::optional<QString> secret = EncryptionService::decrypt(item.password_encrypted, key);
        std::optional<QString> notes =
            item.notes_encrypted ? EncryptionService::decrypt(item.notes_encrypted, key) : QString();
        // A record that cannot be decrypted cannot be compared; it never makes a row a duplicate.
        if (secret && notes)
            present.insert(identity_of(item.title, item.username.value_or(QString()), *secret, *notes));
        if (secret)
            wipe(*secret);
        if (notes)
            wipe(*notes);
        step();
    }

    ImportSummary summary;
    std::vector<NewVaultItem> rows;
    rows.reserve(credentials.size());
    for (const PlainCredential& credential : credentials) {
        const QByteArray identity =
            identity_of(credential.title, credential.username, credential.password, credential.notes);
        if (present.contains(identity)) {
            ++summary.skipped;
        } else {
            present.insert(identity);
            rows.push_back(NewVaultItem{credential.title, credential.username,
                                        EncryptionService::encrypt(credential.password, key),
                                        EncryptionService::encrypt(credential.notes, key)});
        }
        step();
    }
    db.add_vault_items(*user_id, rows);
    summary.added = static_cast<int>(rows.size());
    return summary;
}
