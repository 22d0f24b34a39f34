#include "core/search/notes_index.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/secret_string.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/database_service.h"
#include "core/storage/utf8.h"

#include <QByteArrayView>
#include <QString>

#include <openssl/crypto.h>

#include <algorithm>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

// Fewer rows than this per thread cost more to hand out than they take to open.
constexpr std::size_t ROWS_PER_THREAD = 4096;
// The GUI thread keeps a core; beyond a few threads the memory bus, not the cipher, sets the pace.
constexpr unsigned MAX_THREADS = 4;
// How many rows ahead align() fetches the stored notes it compares.
constexpr std::size_t PREFETCH_ROWS = 8;

bool same_bytes(const QByteArray& a, const QByteArray& b) {
    return a.isSharedWith(b) || a == b;
}

// The notes lower-cased as UTF-8 into buffer, which is reused from note to note; false when they
// are empty or are no valid UTF-8. Notes in ASCII, nearly all of them, are lowered byte by byte
// without any allocation; others go through the same Unicode lower-casing as the search text,
// and every intermediate copy is wiped.
bool lower_into(QByteArrayView plain, QByteArray& buffer) {
    if (plain.isEmpty())
        return false;
    if (Utf8::is_ascii(plain)) {
        // What the buffer held before was wiped after its note, so a reallocation leaves
        // nothing readable behind.
        buffer.resize(plain.size());
        char* lowered = buffer.data();
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const char c = plain[i];
            lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        return true;
    }
    std::optional<QString> decoded = Utf8::decode_strict(plain);
    if (!decoded)
        return false;
    // Destroyed in reverse: a lowered text that shares the decoded one's buffer lets go of it,
    // and the decoded text then overwrites it.
    const SecretString text(std::move(*decoded));
    const SecretString lowered(text.text().toLower());
    QByteArray bytes = lowered.text().toUtf8();
    buffer.resize(bytes.size());
    std::copy_n(bytes.constData(), bytes.size(), buffer.data());
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return !buffer.isEmpty();
}

} // namespace

NotesIndex::Entry::Entry(Entry&& other) noexcept
    : id(other.id), sealed(std::move(other.sealed)), lowered(std::move(other.lowered)),
      state(other.state.load(std::memory_order_relaxed)), readable(other.readable) {}

NotesIndex::Entry& NotesIndex::Entry::operator=(Entry&& other) noexcept {
    id = other.id;
    sealed = std::move(other.sealed);
    lowered = std::move(other.lowered);
    state.store(other.state.load(std::memory_order_relaxed), std::memory_order_relaxed);
    readable = other.readable;
    return *this;
}

// The threads of prepare(). Each takes a slice of the entries and goes through it from its last
// position to its first, claiming every entry not yet opened; the search, which goes from the
// first row on, claims the others the same way, so neither waits for the other.
class NotesIndex::Preparation {
public:
    Preparation(std::vector<Entry>& entries, LockedArena& arena, const SecureBytes& key, std::size_t threads)
        : entries_(entries), arena_(arena), key_(SecureBytes::locked(key.size())) {
        std::copy_n(key.data(), key.size(), key_.data());
        const std::size_t slice = (entries.size() + threads - 1) / threads;
        const std::size_t slices = (entries.size() + slice - 1) / slice;
        running_.store(slices, std::memory_order_relaxed);
        workers_.reserve(slices);
        for (std::size_t begin = 0; begin < entries.size(); begin += slice) {
            const std::size_t end = std::min(entries.size(), begin + slice);
            workers_.emplace_back([this, begin, end](std::stop_token stop) { _run(stop, begin, end); });
        }
    }

    ~Preparation() { stop(); }

    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;

    // Joins every thread; an entry one of them claimed is known by then.
    void stop() {
        for (std::jthread& worker : workers_)
            worker.request_stop();
        for (std::jthread& worker : workers_)
            if (worker.joinable())
                worker.join();
    }

    bool running() const { return running_.load(std::memory_order_acquire) > 0; }
    std::size_t opened() const { return opened_.load(std::memory_order_acquire); }

private:
    void _run(const std::stop_token& stop, std::size_t begin, std::size_t end) {
        std::size_t opened = 0;
        try {
            DecryptContext context(key_);
            // Copies into a chunk of this thread's own, without the arena's lock for each.
            LockedArena::Writer writer(arena_);
            QByteArray buffer;
            for (std::size_t position = end; position-- > begin && !stop.stop_requested();) {
                Entry& entry = entries_[position];
                std::uint8_t unopened = Unopened;
                if (!entry.state.compare_exchange_strong(unopened, Claimed, std::memory_order_acquire))
                    continue;
                open_into(context, entry, writer, buffer);
                entry.state.store(Known, std::memory_order_release);
                ++opened;
            }
            // Wiped after every note, unless the arena threw before that.
            OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
        } catch (...) {
            // A context that cannot be set up leaves the notes to the search, which says why.
        }
        opened_.fetch_add(opened, std::memory_order_acq_rel);
        // The last thread out wipes the key; every context made from it is gone by then.
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            key_.wipe();
    }

    std::vector<Entry>& entries_;
    LockedArena& arena_;
    SecureBytes key_;
    std::atomic<std::size_t> running_{0};
    std::atomic<std::size_t> opened_{0};
    // Declared last: started once everything they use exists.
    std::vector<std::jthread> workers_;
};

NotesIndex::NotesIndex() = default;

NotesIndex::~NotesIndex() {
    clear();
}

bool NotesIndex::made_from(const Entry& entry, const VaultListing& row) {
    if (entry.id != row.id || entry.sealed.isNull() != !row.notes_encrypted)
        return false;
    return !row.notes_encrypted || same_bytes(entry.sealed, *row.notes_encrypted);
}

void NotesIndex::_wipe(Entry& entry) {
    // The text is the entry's own copy in the arena, never handed out; releasing overwrites it.
    if (!entry.lowered.isNull())
        arena_.release(entry.lowered.constData(), static_cast<std::size_t>(entry.lowered.size()));
    entry.lowered = QByteArray();
    entry.sealed = QByteArray();
    entry.readable = false;
}

template <typename Arena>
void NotesIndex::open_into(DecryptContext& context, Entry& entry, Arena& arena, QByteArray& buffer) {
    const bool opened = context.open(QByteArrayView(entry.sealed), [&](QByteArrayView plain) {
        if (!lower_into(plain, buffer))
            return;
        // Into the arena's pages; the working copy is overwritten at once.
        const QByteArrayView lowered(buffer.constData(), buffer.size());
        entry.lowered = QByteArray::fromRawData(arena.store(lowered), lowered.size());
        OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
    });
    entry.readable = opened && !entry.lowered.isNull();
}

void NotesIndex::_assign(Entry& entry, const VaultListing& row) {
    _wipe(entry);
    entry.id = row.id;
    if (row.notes_encrypted)
        entry.sealed = *row.notes_encrypted;
}

NotesIndex::State NotesIndex::first_state(const VaultListing& row) {
    // No notes: nothing to open, and nothing that could match.
    return row.notes_encrypted ? Unopened : Known;
}

void NotesIndex::align(const std::vector<VaultListing>& rows) {
    _end_preparation();
    std::vector<Entry> aligned(rows.size());
    std::size_t old = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The stored notes compared a few rows ahead are fetched meanwhile: each sits somewhere
        // else on the heap, and waiting for them one after the other takes most of the time.
        if (i + PREFETCH_ROWS < rows.size() && rows[i + PREFETCH_ROWS].notes_encrypted)
            __builtin_prefetch(rows[i + PREFETCH_ROWS].notes_encrypted->constData());
        if (old + PREFETCH_ROWS < entries_.size())
            __builtin_prefetch(entries_[old + PREFETCH_ROWS].sealed.constData());
        // Both lists ascend by id: entries passed over belong to records that are gone.
        while (old < entries_.size() && entries_[old].id < rows[i].id)
            _wipe(entries_[old++]);
        if (old < entries_.size() && made_from(entries_[old], rows[i])) {
            aligned[i] = std::move(entries_[old++]);
            // The new listing's buffer, so the old one can go.
            if (rows[i].notes_encrypted)
                aligned[i].sealed = *rows[i].notes_encrypted;
        } else {
            _assign(aligned[i], rows[i]);
            aligned[i].state.store(first_state(rows[i]), std::memory_order_relaxed);
        }
    }
    for (; old < entries_.size(); ++old)
        _wipe(entries_[old]);
    entries_ = std::move(aligned);
}

void NotesIndex::_use_key(const SecureBytes& key) {
    if (context_key_ != &key) {
        // Texts opened under another key say nothing about this one.
        clear();
        context_key_ = &key;
    }
}

void NotesIndex::prepare(const std::vector<VaultListing>& rows, const SecureBytes& key) {
    _use_key(key);
    _end_preparation();
    if (entries_.size() < rows.size())
        entries_.resize(rows.size());
    std::size_t wanted = 0;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        Entry& entry = entries_[position];
        if (!made_from(entry, rows[position])) {
            _assign(entry, rows[position]);
            entry.state.store(first_state(rows[position]), std::memory_order_relaxed);
        }
        if (entry.state.load(std::memory_order_relaxed) == Unopened)
            ++wanted;
    }
    if (wanted == 0)
        return;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t threads = std::clamp<std::size_t>(wanted / ROWS_PER_THREAD, 1, std::min(cores - 1, MAX_THREADS));
    preparation_ = std::make_unique<Preparation>(entries_, arena_, key, threads);
}

bool NotesIndex::preparing() const {
    return preparation_ && preparation_->running();
}

std::size_t NotesIndex::prepared_count() const {
    return prepared_ + (preparation_ ? preparation_->opened() : 0);
}

void NotesIndex::_end_preparation() {
    if (!preparation_)
        return;
    preparation_->stop();
    prepared_ += preparation_->opened();
    preparation_.reset();
}

const QByteArray* NotesIndex::lowered(std::size_t position, const VaultListing& row, const SecureBytes& key) {
    _use_key(key);
    if (position >= entries_.size()) {
        // Growing moves every entry: no thread may be working on them then.
        _end_preparation();
        entries_.resize(position + 1);
    }
    // Made before an entry is claimed, so that its failure leaves no entry claimed for ever.
    if (row.notes_encrypted && !context_)
        context_ = std::make_unique<DecryptContext>(key);
    Entry& entry = entries_[position];
    // Take the entry: wait out a thread opening it, claim it when unopened. A known entry is
    // never claimed by the threads, so it is this thread's to read or to make anew.
    std::uint8_t state = entry.state.load(std::memory_order_acquire);
    for (;;) {
        if (state == Claimed) {
            // Done within one field's decryption.
            std::this_thread::yield();
            state = entry.state.load(std::memory_order_acquire);
        } else if (state == Known) {
            if (made_from(entry, row))
                return entry.readable ? &entry.lowered : nullptr;
            break;
        } else if (entry.state.compare_exchange_weak(state, Claimed, std::memory_order_acquire)) {
            break;
        }
    }
    if (!made_from(entry, row))
        _assign(entry, row);
    if (row.notes_encrypted) {
        open_into(*context_, entry, arena_, buffer_);
        ++decrypted_;
    }
    entry.state.store(Known, std::memory_order_release);
    return entry.readable ? &entry.lowered : nullptr;
}

void NotesIndex::clear() {
    _end_preparation();
    // The arena overwrites every copy as it hands its pages back; releasing the entries one by
    // one first would do the same work once per note, each time under its lock.
    entries_.clear();
    entries_.shrink_to_fit();
    // A locked session keeps no pages of its notes, not even empty ones.
    arena_.clear();
    // Wiped after every note, unless the arena threw before that.
    OPENSSL_cleanse(buffer_.data(), static_cast<std::size_t>(buffer_.size()));
    buffer_ = QByteArray();
    context_.reset();
    context_key_ = nullptr;
}
