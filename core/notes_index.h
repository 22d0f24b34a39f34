#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class DecryptContext;
class SecureBytes;
struct VaultListing;

// The notes of the unlocked vault's records, decrypted once and kept lower-cased for the search,
// so that a keystroke compares texts instead of opening every field again. It belongs to the
// session: AuthService holds it and clears it when the vault locks, and every text it drops is
// overwritten first. An entry is reused only for the very stored bytes it was made from, so a
// record changed in the file is decrypted again.
class NotesIndex {
public:
    NotesIndex();
    ~NotesIndex();

    NotesIndex(const NotesIndex&) = delete;
    NotesIndex& operator=(const NotesIndex&) = delete;

    // Lines the entries up with a new listing (rows in ascending id order, as the database gives
    // them): entries of records whose stored notes are unchanged move to their new positions,
    // the others are wiped.
    void align(const std::vector<VaultListing>& rows);

    // Starts opening, on a thread of its own, the notes of the rows (the listing the entries are
    // lined up with) that no entry holds yet, so that the first search after an unlock or a
    // reload finds them ready instead of decrypting them while the person waits. The thread
    // works from its own copies of the stored bytes and of the key, in locked memory, and its
    // results are taken only for the very bytes they were made from; the key copy is wiped when
    // the thread ends, which align() and clear() wait for.
    void prepare(const std::vector<VaultListing>& rows, const SecureBytes& key);
    // Whether the thread started by prepare() is still opening notes.
    bool preparing() const;

    // The lower-cased notes of row, the listing's row at that position, decrypted with key when
    // no entry holds them yet; null when they are empty or cannot be decrypted, which never
    // match a search. The key must stay the same until clear().
    const QString* lowered(std::size_t position, const VaultListing& row, const SecureBytes& key);

    // Wipes and drops every entry and the cipher context with its expanded key.
    void clear();

    // Notes opened by lowered() itself, and those taken over from the thread of prepare().
    std::size_t decrypted_count() const { return decrypted_; }
    std::size_t prepared_count() const { return prepared_; }

private:
    struct Entry {
        qint64 id = 0;
        QByteArray sealed; // shares the listing's buffer
        QString lowered;
        bool known = false;
        bool readable = false;
    };
    class Preparation;

    static bool made_from(const Entry& entry, const VaultListing& row);
    static void wipe(Entry& entry);
    void _use_key(const SecureBytes& key);
    // Ends the thread of prepare(); with keep, the notes it has opened become entries.
    void _end_preparation(bool keep);

    std::vector<Entry> entries_;
    std::unique_ptr<DecryptContext> context_;
    const SecureBytes* context_key_ = nullptr;
    std::unique_ptr<Preparation> preparation_;
    std::size_t decrypted_ = 0;
    std::size_t prepared_ = 0;
};
