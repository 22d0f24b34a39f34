#pragma once

#include "core/crypto/locked_arena.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DecryptContext;
class SecureBytes;
struct VaultListing;

// The notes of the unlocked vault's records, decrypted once and kept lower-cased (as UTF-8) for
// the search, so that a keystroke compares bytes instead of opening every field again. It belongs
// to the session: the unlocked Vault holds it and clears it when it locks, and every text it
// drops is overwritten first. An entry is reused only for the very stored bytes it was made from,
// so a record changed in the file is decrypted again.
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

    // Starts opening, on threads of their own, the notes of the rows (the listing the entries are
    // lined up with) that no entry holds yet, so that the first search after an unlock or a
    // reload finds them ready instead of decrypting them while the person waits. The threads
    // share one copy of the key in locked memory, wiped when the last of them ends; align() and
    // clear() stop and join them first.
    void prepare(const std::vector<VaultListing>& rows, const SecureBytes& key);
    // Whether threads started by prepare() are still opening notes.
    bool preparing() const;

    // The lower-cased UTF-8 notes of row, the listing's row at that position, decrypted with key
    // when no entry holds them yet; null when they are empty or cannot be decrypted, which never
    // match a search. The key must stay the same until clear().
    const QByteArray* lowered(std::size_t position, const VaultListing& row, const SecureBytes& key);

    // Wipes and drops every entry and the cipher context with its expanded key.
    void clear();

    // Notes opened by lowered() itself, and those opened ahead by the threads of prepare().
    std::size_t decrypted_count() const { return decrypted_; }
    // Bytes of lower-cased notes held, and how many of them in locked pages.
    std::size_t bytes_held() const { return arena_.bytes_held(); }
    std::size_t bytes_locked() const { return arena_.bytes_locked(); }
    std::size_t prepared_count() const;

private:
    // Who may write an entry's result: nobody yet, the one thread that claimed it, or nobody
    // again once it is known. A thread of prepare() and the search claim an entry by the same
    // compare-and-swap, so each note is opened once, and an entry is read only once it is known.
    enum State : std::uint8_t { Unopened, Claimed, Known };
    struct Entry {
        qint64 id = 0;
        QByteArray sealed; // shares the listing's buffer
        // Raw data in the arena's locked pages, never a heap copy: valid while the entry holds it.
        QByteArray lowered;
        std::atomic<std::uint8_t> state{Known};
        bool readable = false;

        Entry() = default;
        // Entries are moved only while no thread of prepare() runs.
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
    };
    class Preparation;

    static bool made_from(const Entry& entry, const VaultListing& row);
    void _wipe(Entry& entry);
    // Opens the entry's notes into its result, kept in the arena through arena (the arena itself
    // or a writer of the calling thread's) and lowered in buffer, the calling thread's own; the
    // caller has claimed the entry.
    template <typename Arena>
    static void open_into(DecryptContext& context, Entry& entry, Arena& arena, QByteArray& buffer);
    // Makes the entry stand for row, its result not yet opened; its state is the caller's.
    void _assign(Entry& entry, const VaultListing& row);
    static State first_state(const VaultListing& row);
    void _use_key(const SecureBytes& key);
    void _end_preparation();

    // Declared first: the entries' texts live in it until they are released.
    LockedArena arena_;
    std::vector<Entry> entries_;
    std::unique_ptr<DecryptContext> context_;
    // Where the search's own thread lowers a note before the arena takes it; wiped after each.
    QByteArray buffer_;
    const SecureBytes* context_key_ = nullptr;
    std::unique_ptr<Preparation> preparation_;
    std::size_t decrypted_ = 0;
    std::size_t prepared_ = 0;
};
