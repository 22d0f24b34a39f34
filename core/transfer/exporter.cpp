/*
 * Exports the records of the signed-in user, or backs up the whole database, through an
 * AuthService that supplies the user id, the session key and the database. Both operations start
 * with unlocked_user and the check of the target path, then write through PrivateFile::replace.
 * Decrypted strings are overwritten by hand here, so each branch that ends the use of one has to
 * clear it itself.
 */
#include "core/transfer/exporter.h"

#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"
#include "core/storage/private_file.h"
#include "core/transfer/csv_formats.h"

#include <QByteArray>

#include <openssl/crypto.h>

#include <stdexcept>

namespace {

// Demands both a user id and a session key, since an id alone cannot decrypt anything. Callers
// rely on this when they fetch the key pointer afterwards without testing it for null.
qint64 unlocked_user(const AuthService& auth) {
    const std::optional<qint64> user_id = auth.current_user_id();
    if (!user_id || !auth.get_session_key())
        throw std::runtime_error("The vault is locked.");
    return *user_id;
}

} // namespace

ExportService::ExportService(AuthService& auth) : auth_(auth) {}

QString ExportService::plain_text_warning() {
    return QStringLiteral("The exported file holds every password and note in plain text: anyone who can read the "
                          "file can read them all. Keep it somewhere safe and delete it once you no longer need it.");
}

void ExportService::_refuse_vault_itself(const QString& path) const {
    if (PrivateFile::same_file(path, auth_.db().db_path()))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is the open vault file itself; choose another file.").arg(path).toStdString());
}

ExportResult ExportService::export_csv(const QString& path) {
    const qint64 user_id = unlocked_user(auth_);
    _refuse_vault_itself(path);
    const SecureBytes* key = auth_.get_session_key();

    ExportResult result;
    QString text = CsvFormats::export_header();
    for (const VaultItem& item : auth_.db().get_vault_items(user_id)) {
        std::optional<QString> password = EncryptionService::decrypt(item.password_encrypted, key);
        // A record without notes gets an empty string, not an empty optional; otherwise the test
        // below would leave it out as undecryptable.
        std::optional<QString> notes =
            item.notes_encrypted ? EncryptionService::decrypt(item.notes_encrypted, key) : QString();
        if (password && notes) {
            // The strings are moved, not copied, so the credential holds the plain text and its
            // wipe() below is the one place to clear it.
            PlainCredential credential{item.title, item.username.value_or(QString()), std::move(*password),
                                       std::move(*notes)};
            text += CsvFormats::export_record(credential, item.updated_at.value_or(QString()),
                                              item.created_at.value_or(QString()));
            credential.wipe();
            ++result.written;
        } else {
            // Reaching this branch means at least one field failed, but the other may have
            // decrypted and still holds plain text.
            if (password)
                password->fill(QChar(0));
            if (notes)
                notes->fill(QChar(0));
            result.left_out.append(item.title);
        }
    }
    // From here the UTF-8 bytes are the copy to be written, so the UTF-16 text is overwritten
    // before the slower disk work begins.
    QByteArray bytes = text.toUtf8();
    text.fill(QChar(0));
    try {
        PrivateFile::replace(
            path, [&](int fd, const QString&) { PrivateFile::write_all(fd, bytes.constData(), bytes.size()); });
    } catch (...) {
        // The lambda reads bytes by reference, so they can be cleared only once replace has
        // returned or thrown. This covers the throwing path; the same call after the block covers
        // success.
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
        throw;
    }
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return result;
}

BackupResult ExportService::back_up(const QString& path) {
    const qint64 user_id = unlocked_user(auth_);
    _refuse_vault_itself(path);
    DatabaseService& db = auth_.db();
    // The database writes its copy by file name, so the temporary path is used here and the
    // descriptor is ignored.
    PrivateFile::replace(path, [&](int, const QString& temp_path) { db.backup_to(temp_path); });

    const SecureBytes* key = auth_.get_session_key();
    BackupResult result;
    for (const VaultItem& item : db.get_vault_items(user_id)) {
        std::optional<QString> password = EncryptionService::decrypt(item.password_encrypted, key);
        // The plain text is needed just to learn whether decryption works, and is overwritten at
        // once.
        if (password)
            password->fill(QChar(0));
        else
            ++result.unreadable_fields;
        if (item.notes_encrypted) {
            std::optional<QString> notes = EncryptionService::decrypt(item.notes_encrypted, key);
            if (notes)
                notes->fill(QChar(0));
            else
                ++result.unreadable_fields;
        }
    }
    return result;
}
