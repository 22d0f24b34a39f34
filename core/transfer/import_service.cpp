#include "core/transfer/import_service.h"

#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "core/storage/private_file.h"
#include "core/transfer/csv.h"
#include "core/transfer/csv_formats.h"
#include "core/transfer/kdbx_reader.h"
#include "core/transfer/keepass_import.h"
#include "core/transfer/keepass_xml_reader.h"
#include "core/vault.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace {

constexpr qsizetype PROGRESS_STEP = 64;

// Secrets are compared through a digest so that the comparison needs no second copy of every
// decrypted password kept until the end. Lengths go in first, so no two different quadruples
// run together into the same bytes. 128 bits of BLAKE2b, keyed afresh for every run of the
// program: collisions stay out of reach, the digests say nothing outside this process, and a
// row costs a fraction of what a SHA-256 object of the toolkit costs to make and feed.
using Identity = std::array<unsigned char, 16>;

// Keyed digests are uniformly random and unknown outside the process: any eight of their bytes
// are a hash no file can crowd into one bucket.
struct IdentityHash {
    std::size_t operator()(const Identity& identity) const noexcept {
        std::size_t hash = 0;
        std::memcpy(&hash, identity.data(), sizeof hash);
        return hash;
    }
};
using Identities = std::unordered_set<Identity, IdentityHash>;

Identity identity_of(const QString& title, const QString& username, const QString& password, const QString& notes) {
    // The state after the key, made once: every digest starts from a copy of it.
    static const crypto_generichash_state keyed = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> key{};
        if (sodium_init() < 0)
            throw ImportError("libsodium cannot be initialised.");
        randombytes_buf(key.data(), key.size());
        crypto_generichash_state state;
        crypto_generichash_init(&state, key.data(), key.size(), std::tuple_size_v<Identity>);
        sodium_memzero(key.data(), key.size());
        return state;
    }();
    crypto_generichash_state state = keyed;
    for (const QString* field : {&title, &username, &password, &notes}) {
        const qint64 length = field->size();
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(field->utf16()),
                                  static_cast<unsigned long long>(field->size()) * 2);
    }
    Identity digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    // The state held what was fed in: passwords and notes.
    sodium_memzero(&state, sizeof state);
    return digest;
}

Identity identity_of(const PlainCredential& credential) {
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
    // A unit of UTF-16 is at most three bytes of UTF-8: nearly every field is far inside its bound
    // without being counted.
    const auto over = [](const QString& text, qsizetype limit) {
        return text.size() > limit / 3 && utf8_size(text) > limit;
    };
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

// The identities of the vault's records, against which every incoming credential is checked,
// with room for incoming more; step is called once per record.
Identities identities_of(Vault& vault, const std::vector<VaultItem>& existing, std::size_t incoming,
                         const std::function<void()>& step) {
    Identities present;
    present.reserve(existing.size() + incoming);
    for (const VaultItem& item : existing) {
        const std::optional<SecretString> password = vault.password_of(item);
        const std::optional<SecretString> notes = vault.notes_of(item);
        // A record that cannot be decrypted cannot be compared; it never makes a row a duplicate.
        if (password && notes)
            present.insert(identity_of(item.title, item.username.value_or(QString()), password->text(), notes->text()));
        step();
    }
    return present;
}

// Whether incoming goes in: within the bounds (else named among the refused) and not present
// yet (else counted as skipped). What goes in is present from then on, so a file that holds a
// credential twice brings it once. An earlier version beyond the bounds is left out of its
// history, and named.
bool admitted(ImportService::Incoming& incoming, Identities& present, ImportSummary& summary) {
    // One oversized field would slow every later listing and unlock of the vault.
    if (const std::optional<QString> reason = too_large(incoming.credential)) {
        summary.refused.append(named(incoming.origin, incoming.credential.title) + QStringLiteral(": ") + *reason);
        return false;
    }
    std::erase_if(incoming.earlier, [&](const EarlierVersion& version) {
        const std::optional<QString> reason = too_large(version.credential);
        if (reason)
            summary.refused.append(named(incoming.origin, incoming.credential.title) +
                                   QStringLiteral(", an earlier version: ") + *reason);
        return reason.has_value();
    });
    if (!present.insert(identity_of(incoming.credential)).second) {
        ++summary.skipped;
        return false;
    }
    return true;
}

[[noreturn]] void cancelled() {
    throw ImportError("The import was cancelled. Nothing was imported.");
}

} // namespace

ImportService::ImportService(Vault& vault) : vault_(vault) {}

ImportSummary ImportService::import_csv(const QString& path, const ImportChoices& choices,
                                        const ImportProgress& progress) {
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
    int recycled_skipped = 0;
    int recycled_marked = 0;
    {
        std::optional<SecretString> text;
        {
            // The bytes go as soon as they are decoded, the records as soon as they are mapped.
            const FileBytes file(path);
            text.emplace(Csv::decode(file.bytes()));
        }
        CsvFormats::read(text->text(), [&](int line, PlainCredential&& credential, bool in_recycle_bin) {
            if (in_recycle_bin) {
                if (choices.recycle_bin == SetAside::Skip) {
                    ++recycled_skipped;
                    return;
                }
                ++recycled_marked;
                credential.notes = SecretString(credential.notes.text() +
                                                (credential.notes.isEmpty() ? QString() : QStringLiteral("\n")) +
                                                KeePassImport::RECYCLE_BIN_LINE);
            }
            credentials.push_back({QStringLiteral("Line ") + QString::number(line), std::move(credential), {}});
        });
    }
    ImportSummary summary = add(std::move(credentials), progress);
    summary.recycle_bin_skipped = recycled_skipped;
    summary.recycle_bin_marked = recycled_marked;
    return summary;
}

ImportSummary ImportService::import_kdbx(const KdbxReader& database, const ImportChoices& choices,
                                         const ImportProgress& progress) {
    return _import_keepass(
        [&](const KeePassEntrySink& take, const KeePassReadProgress& read_so_far) { database.read(take, read_so_far); },
        QFileInfo(database.path()).size(), choices, progress);
}

ImportSummary ImportService::import_keepass_xml(const QString& path, const ImportChoices& choices,
                                                const ImportProgress& progress) {
    return _import_keepass(
        [&](const KeePassEntrySink& take, const KeePassReadProgress& read_so_far) {
            KeePassXmlReader::read_file(path, take, read_so_far);
        },
        QFileInfo(path).size(), choices, progress);
}

ImportSummary ImportService::_import_keepass(
    const std::function<void(const KeePassEntrySink& take, const KeePassReadProgress& progress)>& read_entries,
    qint64 file_size, const ImportChoices& choices, const ImportProgress& progress) {
    return _add_streamed(
        [&](const Take& take, const KeePassReadProgress& read_so_far, ImportSummary& summary) {
            KeePassImport mapping(choices, summary);
            read_entries(
                [&](KeePassEntry&& entry) {
                    if (std::optional<Incoming> incoming = mapping.take(std::move(entry)))
                        take(std::move(*incoming));
                },
                read_so_far);
        },
        file_size, progress);
}

ImportSummary ImportService::_add_streamed(const Read& read, qint64 file_size, const ImportProgress& progress) {
    if (!vault_.is_unlocked())
        throw ImportError("The vault is locked. Nothing was imported.");
    // The bar counts a record of the vault as one step and a KiB of the file as another: each
    // takes about as long.
    Identities present;
    qsizetype existing = 0;
    const auto report = [&](qsizetype done, qsizetype total) {
        if (progress && !progress(done, total))
            cancelled();
    };
    {
        const std::vector<VaultItem> records = vault_.records();
        existing = static_cast<qsizetype>(records.size());
        const qsizetype total = existing + file_size / 1024 + 1;
        qsizetype done = 0;
        present = identities_of(vault_, records, 0, [&] {
            if (++done % PROGRESS_STEP == 0)
                report(done, total);
        });
    }
    const qsizetype total = existing + file_size / 1024 + 1;
    ImportSummary summary;
    try {
        vault_.add_each([&](const Vault::Store& store) {
            read(
                [&](Incoming&& incoming) {
                    if (admitted(incoming, present, summary)) {
                        store(incoming.credential, incoming.earlier);
                        ++summary.added;
                    }
                },
                [&](qint64 read_bytes, qint64) { report(existing + read_bytes / 1024, total); }, summary);
        });
    } catch (const VaultLockedError&) {
        // The progress callback may run the event loop, in which the vault can lock: the
        // transaction then stores nothing.
        throw ImportError("The vault locked during the import. Nothing was imported.");
    }
    if (progress)
        progress(total, total);
    return summary;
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
             PlainCredential{item.title, item.username.value_or(QString()), std::move(*secret), std::move(*notes)},
             {}});
    }
    ImportSummary summary = add(std::move(credentials), progress);
    summary.unreadable = unreadable;
    return summary;
}

ImportSummary ImportService::add(std::vector<PlainCredential> credentials, const ImportProgress& progress) {
    std::vector<Incoming> incoming;
    incoming.reserve(credentials.size());
    for (std::size_t i = 0; i < credentials.size(); ++i)
        incoming.push_back({QStringLiteral("Credential %1").arg(i + 1), std::move(credentials[i]), {}});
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
            cancelled();
    };

    Identities present = identities_of(vault_, existing, credentials.size(), step);
    ImportSummary summary;
    std::vector<PlainCredential> fresh;
    fresh.reserve(credentials.size());
    for (Incoming& incoming : credentials) {
        if (admitted(incoming, present, summary))
            fresh.push_back(std::move(incoming.credential));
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
