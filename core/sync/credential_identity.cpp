/*
 * Makes credential identities and the digests that show whether a stored version changed. Whatever
 * is hashed field by field goes through add_field(), which frames it so that the borders between
 * fields count. The QString digest() turns its fields into UTF-8 first, so it gives the same
 * result as the byte-view digest() over the same stored text.
 */
#include "core/sync/credential_identity.h"

#include "core/crypto/random_source.h"
#include "core/crypto/sha256.h"

namespace {

void add_field(Sha256& hash, std::optional<QByteArrayView> bytes) {
    // Length-prefixed, with absent told from empty: no two versions share a digest by shifting
    // bytes from one field to the next.
    if (!bytes) {
        // The prefix 4294967295 stands for an absent field, while an empty one gets the prefix 0.
        hash.add(QByteArrayView("\xff\xff\xff\xff", 4));
        return;
    }
    const quint32 size = static_cast<quint32>(bytes->size());
    // Big-endian on every machine: 300 bytes give 00 00 01 2c.
    const char prefix[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    hash.add(QByteArrayView(prefix, 4));
    hash.add(*bytes);
}

void add_field(Sha256& hash, const std::optional<QString>& text) {
    if (!text) {
        add_field(hash, std::optional<QByteArrayView>());
        return;
    }
    const QByteArray bytes = text->toUtf8();
    add_field(hash, QByteArrayView(bytes));
}

} // namespace

QByteArray CredentialIdentity::fresh() {
    QByteArray identity(SIZE, '\0');
    RandomSource::fill(reinterpret_cast<unsigned char*>(identity.data()), static_cast<std::size_t>(SIZE));
    return identity;
}

QByteArray CredentialIdentity::derived(qint64 item_id, const std::optional<QString>& created_at) {
    Sha256 hash;
    // This text, the decimal id and the field order are fixed: changing one would give copies
    // different identities for the same old row.
    hash.add(QByteArrayView("corvane-pro credential identity"));
    add_field(hash, QString::number(item_id));
    add_field(hash, created_at);
    return hash.result().left(SIZE);
}

QByteArray CredentialIdentity::digest(const QString& title, const std::optional<QString>& username,
                                      const std::optional<QString>& password_encrypted,
                                      const std::optional<QString>& notes_encrypted) {
    Sha256 hash;
    add_field(hash, title);
    add_field(hash, username);
    add_field(hash, password_encrypted);
    add_field(hash, notes_encrypted);
    return hash.result();
}

QByteArray CredentialIdentity::digest(QByteArrayView title, std::optional<QByteArrayView> username,
                                      std::optional<QByteArrayView> password_encrypted,
                                      std::optional<QByteArrayView> notes_encrypted) {
    // Called for every row of a file read whole: one context per thread, started afresh.
    thread_local Sha256 hash;
    // Drops what the previous call on this thread hashed.
    hash.restart();
    add_field(hash, title);
    add_field(hash, username);
    add_field(hash, password_encrypted);
    add_field(hash, notes_encrypted);
    return hash.result();
}
