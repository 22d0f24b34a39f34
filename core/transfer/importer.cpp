#include "core/transfer/importer.h"

#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database.h"
#include "core/storage/private_file.h"
#include "core/transfer/csv.h"
#include "core/transfer/csv_formats.h"
#include "core/vault.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <openssl/crypto.h>
#include <sodium.h>

#include <array>

namespace {

constexpr qsizetype PROGRESS_STEP = 64;

// Secrets are compared through a digest so that the comparison needs no second copy of every
// decrypted password kept until the end. Lengths go in first, so no two different quadruples
// run together into the same bytes. 128 bits of BLAKE2b, keyed afresh for every run of the
// program: collisions stay out of reach, the digests say nothing outside this process, and a
// row costs a fraction of what a SHA-256 object of the toolkit costs to make and feed.
QByteArray identity_of(const QString& title, const QString& username, const QString& password, const QString& notes) {
    static const auto key = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> bytes{};
        if (sodium_init() < 0)
            throw ImportError("libsodium cannot be initialised.");
        randombytes_buf(bytes.data(), bytes.size());
        return bytes;
    }();
    constexpr std::size_t DIGEST_BYTES = 16;
    crypto_generichash_state state;
    crypto_generichash_init(&state, key.data(), key.size(), DIGEST_BYTES);
    for (const QString* field : {&title, &username, &password, &notes}) {
        const qint64 length = field->size();
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(field->utf16()),
                                  static_cast<unsigned long long>(field->size()) * 2);
    }
    QByteArray digest(DIGEST_BYTES, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), DIGEST_BYTES);
    // The state held what was fed in: passwords and notes.
    sodium_memzero(&state, sizeof state);
    return digest;
}

QByteArray identity_of(const PlainCredential& credential) {
    return identity_of(credential.title, credential.username, credential.password.text(), credential.notes.text());
}

// The file's bytes, overwritten when they go: a CSV export holds every password in the clear.
class FileBytes {
public:
    explicit FileBytes(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
        bytes_ = file.readAll();
    }
    ~FileBytes() {
        if (!bytes_.isEmpty())
            OPENSSL_cleanse(bytes_.data(), static_cast<std::size_t>(bytes_.size()));
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// The size of text as UTF-8, without making the bytes.
qsizetype utf8_size(const QString& text) {
    qsizetype size = 0;
    for (const QChar c : text)
        size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    return size;
}

// Why a credential is too large to bring in, or nothing.
std::optional<QString> too_large(const PlainCredential& credential) {
    const auto over = [](const QString& text, qsizetype limit) { return utf8_size(text) > limit; };
    if (over(credential.title, ImportService::MAX_NAME_BYTES))
        return QStringLiteral("the service name is longer than 4 KB");
    if (over(credential.username, ImportService::MAX_NAME_BYTES))
        return QStringLiteral("the account name is longer than 4 KB");
    if (over(credential.password.text(), ImportService::MAX_PASSWORD_BYTES))
        return QStringLiteral("the password is longer than 64 KB");
    if (over(credential.notes.text(), ImportService::MAX_NOTES_BYTES))
        return QStringLiteral("the notes are longer than 4 MB");
    return std::nullopt;
}

// How a refused row is named: where it came from and the start of its service name.
QString named(const QString& origin, const QString& title) {
    constexpr qsizetype SHOWN = 40;
    QString shown = title.left(SHOWN);
    if (shown.size() < title.size())
        shown += QStringLiteral("…");
    return QStringLiteral("%1 (\"%2\")").arg(origin, shown);
}

} // namespace

ImportService::ImportService(Vault& vault) : vault_(vault) {}

bool ImportService::is_vault_file(const QString& path) {
    QFile file(path);
    static const QByteArray SQLITE_MAGIC("SQLite format 3\0", 16);
    return file.open(QIODevice::ReadOnly) && file.read(SQLITE_MAGIC.size()) == SQLITE_MAGIC;
}

ImportSummary ImportService::import_csv(const QString& path, const ImportProgress& progress) {
    // Refused before it is read: decoding, parsing and sealing hold several times the file.
    const qint64 size = QFileInfo(path).size();
    if (size > MAX_CSV_BYTES)
        throw ImportError(QStringLiteral("\"%1\" is %L2 MB; CSV files larger than %L3 MB are not imported. Split "
                                         "it into smaller files and import them one by one.")
                              .arg(path)
                              .arg(double(size) / (1024 * 1024), 0, 'f', 1)
                              .arg(MAX_CSV_BYTES / (1024 * 1024))
                              .toStdString());
    std::vector<Incoming> credentials;
    {
        std::optional<SecretString> text;
        {
            // The bytes go as soon as they are decoded, the records as soon as they are mapped.
            const FileBytes file(path);
            text.emplace(Csv::decode(file.bytes()));
        }
        CsvFormats::read(text->text(), [&](int line, PlainCredential&& credential) {
            credentials.push_back({QStringLiteral("Line %1").arg(line), std::move(credential)});
        });
    }
    return add(std::move(credentials), progress);
}

std::optional<QString> ImportService::merge_cost_question(const QString& path) const {
    return EncryptionService::argon2_cost_question(DatabaseService::read_vault_file(path).user.master_password_hash,
                                                   vault_.master_password_hash());
}

ImportSummary ImportService::merge_vault(const QString& path, const QString& password, const ImportProgress& progress) {
    // The same file under another name (./, a link, a hard link) would only be read into itself.
    if (PrivateFile::same_file(path, vault_.path()))
        throw ImportError(
            QStringLiteral("\"%1\" is the open vault file itself; there is nothing to merge.").arg(path).toStdString());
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
    DecryptContext opener(key);
    const auto open = [&](const std::optional<QString>& sealed) -> std::optional<SecretString> {
        std::optional<QString> plain = sealed ? opener.decrypt(QStringView(*sealed)) : std::nullopt;
        return plain ? std::optional<SecretString>(std::in_place, std::move(*plain)) : std::nullopt;
    };

    std::vector<Incoming> credentials;
    credentials.reserve(other.items.size());
    int unreadable = 0;
    for (const VaultItem& item : other.items) {
        std::optional<SecretString> secret = open(item.password_encrypted);
        std::optional<SecretString> notes = item.notes_encrypted ? open(item.notes_encrypted) : SecretString();
        if (!secret || !notes) {
            ++unreadable;
            continue;
        }
        credentials.push_back(
            {QStringLiteral("Record %1").arg(item.id),
             PlainCredential{item.title, item.username.value_or(QString()), std::move(*secret), std::move(*notes)}});
    }
    ImportSummary summary = add(std::move(credentials), progress);
    summary.unreadable = unreadable;
    return summary;
}

ImportSummary ImportService::add(std::vector<PlainCredential> credentials, const ImportProgress& progress) {
    std::vector<Incoming> incoming;
    incoming.reserve(credentials.size());
    for (std::size_t i = 0; i < credentials.size(); ++i)
        incoming.push_back({QStringLiteral("Credential %1").arg(i + 1), std::move(credentials[i])});
    return add(std::move(incoming), progress);
}

ImportSummary ImportService::add(std::vector<Incoming> credentials, const ImportProgress& progress) {
    if (!vault_.is_unlocked())
        throw ImportError("The vault is locked. Nothing was imported.");

    const std::vector<VaultItem> existing = vault_.records();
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
        const std::optional<SecretString> password = vault_.password_of(item);
        const std::optional<SecretString> notes = vault_.notes_of(item);
        // A record that cannot be decrypted cannot be compared; it never makes a row a duplicate.
        if (password && notes)
            present.insert(identity_of(item.title, item.username.value_or(QString()), password->text(), notes->text()));
        step();
    }

    ImportSummary summary;
    std::vector<PlainCredential> fresh;
    fresh.reserve(credentials.size());
    for (auto& [origin, credential] : credentials) {
        // One oversized field would slow every later listing and unlock of the vault.
        if (const std::optional<QString> reason = too_large(credential)) {
            summary.refused.append(named(origin, credential.title) + QStringLiteral(": ") + *reason);
            step();
            continue;
        }
        const QByteArray identity = identity_of(credential);
        if (present.contains(identity)) {
            ++summary.skipped;
        } else {
            present.insert(identity);
            fresh.push_back(std::move(credential));
        }
        step();
    }
    // The progress callback may run the event loop, in which the vault can lock: the write then
    // fails as a whole.
    if (!vault_.is_unlocked())
        throw ImportError("The vault locked during the import. Nothing was imported.");
    vault_.add(fresh);
    summary.added = static_cast<int>(fresh.size());
    return summary;
}
