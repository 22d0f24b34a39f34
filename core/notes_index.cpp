#include "core/notes_index.h"

#include "core/database.h"
#include "core/decrypt_context.h"
#include "core/secure_bytes.h"

#include <QByteArrayView>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

// The notes lower-cased, or nullopt when they are empty or cannot be decrypted. The decrypted
// text is wiped unless it is itself the result (nothing in it to lower).
std::optional<QString> open_lowered(DecryptContext& context, QByteArrayView sealed) {
    std::optional<QString> notes = context.decrypt(sealed);
    if (!notes || notes->isEmpty())
        return std::nullopt;
    QString lowered = std::as_const(*notes).toLower();
    if (!lowered.isSharedWith(*notes))
        notes->fill(QChar(u'\0'));
    return lowered;
}

bool same_bytes(const QByteArray& a, const QByteArray& b) {
    return a.isSharedWith(b) || a == b;
}

} // namespace

// The thread of prepare() and what it works on. It goes from the last position to the first and
// publishes how far it has come: the positions from done_from_ on are finished and never touched
// by it again, so their results may be taken on the owner's thread while it goes on.
class NotesIndex::Preparation {
public:
    struct Work {
        qint64 id = 0;
        QByteArray sealed;
        QString lowered;
        bool wanted = false;
        bool readable = false;
    };

    Preparation(std::vector<Work> work, const SecureBytes& key)
        : work_(std::move(work)), key_(SecureBytes::locked(key.size())), done_from_(work_.size()) {
        std::copy_n(key.data(), key.size(), key_.data());
        worker_ = std::jthread([this](std::stop_token stop) { _run(stop); });
    }

    // Joins the thread before anything it uses goes, then wipes the texts nobody took.
    ~Preparation() {
        stop();
        for (Work& work : work_)
            work.lowered.fill(QChar(u'\0'));
    }

    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;

    void stop() {
        if (worker_.joinable()) {
            worker_.request_stop();
            worker_.join();
        }
    }

    bool running() const { return !finished_.load(std::memory_order_acquire); }

    // The work done at position, while or after the thread runs; null when it is not done yet
    // or was not asked for there.
    Work* finished_at(std::size_t position) {
        if (position >= work_.size() || position < done_from_.load(std::memory_order_acquire) ||
            !work_[position].wanted)
            return nullptr;
        return &work_[position];
    }

private:
    void _run(const std::stop_token& stop) {
        try {
            DecryptContext context(key_);
            for (std::size_t position = work_.size(); position-- > 0;) {
                if (stop.stop_requested())
                    break;
                Work& work = work_[position];
                if (work.wanted) {
                    if (std::optional<QString> lowered = open_lowered(context, QByteArrayView(work.sealed))) {
                        work.lowered = std::move(*lowered);
                        work.readable = true;
                    }
                }
                done_from_.store(position, std::memory_order_release);
            }
        } catch (const std::exception&) {
            // A context that cannot be set up leaves the notes to the search, which says why.
        }
        key_.wipe();
        finished_.store(true, std::memory_order_release);
    }

    std::vector<Work> work_;
    SecureBytes key_;
    std::atomic<std::size_t> done_from_;
    std::atomic<bool> finished_{false};
    // Declared last: started once everything it uses exists.
    std::jthread worker_;
};

NotesIndex::NotesIndex() = default;

NotesIndex::~NotesIndex() {
    clear();
}

bool NotesIndex::made_from(const Entry& entry, const VaultListing& row) {
    if (!entry.known || entry.id != row.id || entry.sealed.isNull() != !row.notes_encrypted)
        return false;
    return !row.notes_encrypted || same_bytes(entry.sealed, *row.notes_encrypted);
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
    // What the thread has opened is lined up with the rest.
    _end_preparation(true);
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

void NotesIndex::_use_key(const SecureBytes& key) {
    if (context_key_ != &key) {
        // Texts opened under another key say nothing about this one.
        clear();
        context_key_ = &key;
    }
}

void NotesIndex::prepare(const std::vector<VaultListing>& rows, const SecureBytes& key) {
    _use_key(key);
    _end_preparation(true);
    if (entries_.size() < rows.size())
        entries_.resize(rows.size());
    std::vector<Preparation::Work> work(rows.size());
    bool wanted = false;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const VaultListing& row = rows[position];
        if (row.notes_encrypted && !made_from(entries_[position], row)) {
            work[position] = {row.id, *row.notes_encrypted, QString(), true, false};
            wanted = true;
        }
    }
    if (wanted)
        preparation_ = std::make_unique<Preparation>(std::move(work), key);
}

bool NotesIndex::preparing() const {
    return preparation_ && preparation_->running();
}

void NotesIndex::_end_preparation(bool keep) {
    if (!preparation_)
        return;
    preparation_->stop();
    for (std::size_t position = 0; keep && position < entries_.size(); ++position) {
        Preparation::Work* work = preparation_->finished_at(position);
        Entry& entry = entries_[position];
        if (!work || (entry.known && entry.id == work->id))
            continue;
        wipe(entry);
        entry = Entry{work->id, work->sealed, std::exchange(work->lowered, QString()), true, work->readable};
        ++prepared_;
    }
    preparation_.reset();
}

const QString* NotesIndex::lowered(std::size_t position, const VaultListing& row, const SecureBytes& key) {
    _use_key(key);
    if (position >= entries_.size())
        entries_.resize(position + 1);
    Entry& entry = entries_[position];
    if (!made_from(entry, row)) {
        wipe(entry);
        entry.id = row.id;
        entry.known = true;
        if (row.notes_encrypted) {
            entry.sealed = *row.notes_encrypted;
            Preparation::Work* work = preparation_ ? preparation_->finished_at(position) : nullptr;
            if (work && work->id == row.id && same_bytes(work->sealed, entry.sealed)) {
                entry.lowered = std::exchange(work->lowered, QString());
                entry.readable = work->readable;
                work->wanted = false;
                ++prepared_;
            } else {
                if (!context_)
                    context_ = std::make_unique<DecryptContext>(key);
                std::optional<QString> lowered = open_lowered(*context_, QByteArrayView(entry.sealed));
                ++decrypted_;
                entry.readable = lowered.has_value();
                if (lowered)
                    entry.lowered = std::move(*lowered);
            }
        }
    }
    return entry.readable ? &entry.lowered : nullptr;
}

void NotesIndex::clear() {
    _end_preparation(false);
    for (Entry& entry : entries_)
        wipe(entry);
    entries_.clear();
    entries_.shrink_to_fit();
    context_.reset();
    context_key_ = nullptr;
}
