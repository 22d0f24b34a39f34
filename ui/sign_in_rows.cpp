/*
 * Caches host and one-time code by record id, next to the sealed notes they came from. While those
 * bytes match, of() returns the cached row; otherwise it builds a new one and replaces the entry.
 */
#include "ui/sign_in_rows.h"

#include "core/signin/notes_fields.h"
#include "core/signin/sign_in_address.h"
#include "core/vault.h"

#include <exception>
#include <utility>

SignInRows::SignInRows(std::shared_ptr<Vault> vault) : vault_(std::move(vault)) {}

const SignInRows::Row& SignInRows::of(const VaultListing& record) {
    const QByteArray sealed = record.notes_encrypted.value_or(QByteArray());
    auto found = rows_.find(record.id);
    if (found != rows_.end() && found->second.sealed == sealed)
        return found->second.row;
    // An empty row is kept like any other: after a locked vault or unreadable notes, a retry needs
    // changed notes or clear().
    Kept kept{sealed, {}};
    if (!sealed.isEmpty() && vault_->is_unlocked()) {
        try {
            VaultItem item;
            item.id = record.id;
            item.notes_encrypted = QString::fromUtf8(sealed);
            const std::optional<SecretString> notes = vault_->notes_of(item);
            if (notes) {
                NotesFields fields = NotesFields::split(notes->text());
                kept.row.host = SignInAddress::host(fields.url);
                if (!fields.totp.trimmed().isEmpty()) {
                    // A key that gives no code shows none; the dialog says what is wrong with it.
                    try {
                        kept.row.code = OneTimeCode::parse(fields.totp.trimmed());
                    } catch (const OneTimeCodeError&) {
                    }
                }
                fields.wipe();
            }
        } catch (const std::exception&) {
            // Unreadable notes show no sign-in fields; opening the record reports why.
        }
    }
    // The returned reference survives rehashing of the map, but clear() ends it and a rebuild for
    // the same id overwrites it.
    found = rows_.insert_or_assign(record.id, std::move(kept)).first;
    return found->second.row;
}

void SignInRows::clear() {
    rows_.clear();
}
