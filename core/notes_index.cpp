#include "core/notes_index.h"

#include "core/database.h"
#include "core/decrypt_context.h"
#include "core/secure_bytes.h"

#include <optional>
#include <utility>

NotesIndex::NotesIndex() = default;

NotesIndex::~NotesIndex() {
    clear();
}

bool NotesIndex::made_from(const Entry& entry, const VaultListing& row) {
    if (!entry.known || entry.id != row.id || entry.sealed.isNull() != !row.notes_encrypted)
        return false;
    return !row.notes_encrypted || entry.sealed.isSharedWith(*row.notes_encrypted) ||
           entry.sealed == *row.notes_encrypted;
}

void NotesIndex::wipe(Entry& entry) {
    // The text is the entry's own (lowered into a fresh buffer or detached below), so filling it
    // overwrites the only copy.
    entry.lowered.fill(QChar(u'\0'));
    entry.lowered = QString();
    entry.sealed = QByteArray();
    entry.known = false;
    entry.readable = false;
}

void NotesIndex::align(const std::vector<VaultListing>& rows) {
    std::vector<Entry> aligned(rows.size());
    std::size_t old = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Both lists ascend by id: entries passed over belong to records that are gone.
        while (old < entries_.size() && entries_[old].id < rows[i].id)
            wipe(entries_[old++]);
        if (old < entries_.size() && made_from(entries_[old], rows[i])) {
            aligned[i] = std::move(entries_[old++]);
            // The new listing's buffer, so the old one can go.
            if (rows[i].notes_encrypted)
                aligned[i].sealed = *rows[i].notes_encrypted;
        }
    }
    for (; old < entries_.size(); ++old)
        wipe(entries_[old]);
    entries_ = std::move(aligned);
}

const QString* NotesIndex::lowered(std::size_t position, const VaultListing& row, const SecureBytes& key) {
    if (context_key_ != &key) {
        // Texts opened under another key say nothing about this one.
        clear();
        context_ = std::make_unique<DecryptContext>(key);
        context_key_ = &key;
    }
    if (position >= entries_.size())
        entries_.resize(position + 1);
    Entry& entry = entries_[position];
    if (!made_from(entry, row)) {
        wipe(entry);
        entry.id = row.id;
        entry.known = true;
        if (row.notes_encrypted) {
            entry.sealed = *row.notes_encrypted;
            std::optional<QString> notes = context_->decrypt(QByteArrayView(entry.sealed));
            ++decrypted_;
            if (notes && !notes->isEmpty()) {
                QString lowered = std::as_const(*notes).toLower();
                if (!lowered.isSharedWith(*notes)) {
                    notes->fill(QChar(u'\0'));
                } else {
                    // Nothing to lower: the entry keeps the decrypted buffer itself.
                    lowered = std::move(*notes);
                }
                entry.lowered = std::move(lowered);
                entry.readable = true;
            }
        }
    }
    return entry.readable ? &entry.lowered : nullptr;
}

void NotesIndex::clear() {
    for (Entry& entry : entries_)
        wipe(entry);
    entries_.clear();
    entries_.shrink_to_fit();
    context_.reset();
    context_key_ = nullptr;
}
