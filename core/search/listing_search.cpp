#include "core/search/listing_search.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/secret_string.h"
#include "core/search/shown_text.h"
#include "core/storage/listing_bytes.h"
#include "core/storage/utf8.h"

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Rows handed to a thread at a time: enough to make the handing out cheap, few enough that a
// thread the scheduler holds back leaves little for the others to wait on.
constexpr std::size_t ROWS_PER_TASK = 1024;
// Fewer rows than this per thread cost more to start it than they take to search.
constexpr std::size_t ROWS_PER_THREAD = 4096;
// Threads beside the caller's: beyond a few, the memory bus rather than the cipher sets the pace.
constexpr unsigned MAX_HELPERS = 4;

// The lowered search text: as UTF-8 when it is valid UTF-16, which is then matched byte for byte
// exactly where the texts match character for character; else as text, compared with the
// lowered texts decoded.
struct Needle {
    QString text;
    QByteArray utf8;

    bool found_in(std::string_view lowered) const {
        if (!utf8.isEmpty())
            return lowered.find(std::string_view(utf8.constData(), std::size_t(utf8.size()))) != std::string_view::npos;
        return QString::fromUtf8(lowered.data(), qsizetype(lowered.size())).contains(text);
    }
};

// A name lower-cased as the table's cell shows it, in UTF-8, into out.
void lower_as_shown(QByteArrayView name, std::string& out) {
    out.clear();
    // Its start being ASCII, that start is the characters the cell shows, and a longer name has
    // more characters than the cell shows.
    const QByteArrayView shown = name.first(std::min(name.size(), ShownText::CELL_CHARACTERS));
    if (Utf8::is_ascii(shown)) {
        out.resize(std::size_t(shown.size()));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const char c = shown[i];
            out[std::size_t(i)] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (name.size() > shown.size())
            out.append("\xe2\x80\xa6"); // "…"
        return;
    }
    // Checked as UTF-8 when it was read.
    const QByteArray lowered =
        ShownText::elided(Utf8::decode_strict(name).value_or(QString()), ShownText::CELL_CHARACTERS).toLower().toUtf8();
    out.assign(lowered.constData(), std::size_t(lowered.size()));
}

// The notes lower-cased as UTF-8 into buffer; false when they are empty or no valid UTF-8, which
// never match. Every intermediate copy is wiped; the caller wipes buffer.
bool lower_notes(QByteArrayView plain, std::string& buffer) {
    if (plain.isEmpty())
        return false;
    if (Utf8::is_ascii(plain)) {
        buffer.resize(std::size_t(plain.size()));
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const char c = plain[i];
            buffer[std::size_t(i)] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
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
    buffer.assign(bytes.constData(), std::size_t(bytes.size()));
    OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    return !buffer.empty();
}

void wipe(std::string& buffer) {
    OPENSSL_cleanse(buffer.data(), buffer.size());
    buffer.clear();
}

// One search, shared by the threads that run it.
class Run {
public:
    Run(const ListingBytes& rows, const Needle& needle, const SecureBytes& key)
        : rows_(rows), needle_(needle), key_(key), found_(std::make_unique<bool[]>(rows.size())) {}

    // Takes tasks until none is left; an error ends this thread's part and is kept for the caller.
    void work() noexcept {
        try {
            Worker worker(*this);
            for (;;) {
                const std::size_t begin = next_.fetch_add(ROWS_PER_TASK, std::memory_order_relaxed);
                if (begin >= rows_.size())
                    break;
                const std::size_t end = std::min(rows_.size(), begin + ROWS_PER_TASK);
                for (std::size_t row = begin; row < end; ++row)
                    found_[row] = worker.matches(row);
            }
        } catch (...) {
            const std::lock_guard lock(error_mutex_);
            if (!error_)
                error_ = std::current_exception();
            // The others stop as well: the search fails as a whole.
            next_.store(rows_.size(), std::memory_order_relaxed);
        }
    }

    std::vector<std::size_t> result() const {
        if (error_)
            std::rethrow_exception(error_);
        std::vector<std::size_t> positions;
        for (std::size_t row = 0; row < rows_.size(); ++row)
            if (found_[row])
                positions.push_back(row);
        return positions;
    }

private:
    // A thread's own buffers and cipher context, the context made once notes need opening.
    class Worker {
    public:
        explicit Worker(const Run& run) : run_(run) {}
        ~Worker() { wipe(notes_); }
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;

        bool matches(std::size_t row) {
            lower_as_shown(run_.rows_.title(row), name_);
            if (run_.needle_.found_in(name_))
                return true;
            if (const std::optional<QByteArrayView> username = run_.rows_.username(row)) {
                lower_as_shown(*username, name_);
                if (run_.needle_.found_in(name_))
                    return true;
            }
            const std::optional<QByteArrayView> notes = run_.rows_.notes_encrypted(row);
            if (!notes)
                return false;
            if (!context_)
                context_ = std::make_unique<DecryptContext>(run_.key_);
            bool found = false;
            context_->open(*notes, [&](QByteArrayView plain) {
                if (lower_notes(plain, notes_)) {
                    if (!run_.needle_.utf8.isEmpty()) {
                        found = run_.needle_.found_in(notes_);
                    } else {
                        const SecretString decoded(QString::fromUtf8(notes_.data(), qsizetype(notes_.size())));
                        found = decoded.text().contains(run_.needle_.text);
                    }
                }
                wipe(notes_);
            });
            return found;
        }

    private:
        const Run& run_;
        std::string name_;
        std::string notes_;
        std::unique_ptr<DecryptContext> context_;
    };

    const ListingBytes& rows_;
    const Needle& needle_;
    const SecureBytes& key_;
    // One flag per row, each written by the one thread that took its task.
    std::unique_ptr<bool[]> found_;
    std::atomic<std::size_t> next_{0};
    std::mutex error_mutex_;
    std::exception_ptr error_;
};

} // namespace

std::vector<std::size_t> ListingSearch::matches(const ListingBytes& rows, const QString& text, const SecureBytes& key) {
    Needle needle;
    needle.text = text.toLower();
    if (needle.text.isEmpty()) {
        // Everything matches; nothing needs decrypting.
        std::vector<std::size_t> all(rows.size());
        for (std::size_t row = 0; row < all.size(); ++row)
            all[row] = row;
        return all;
    }
    if (needle.text.isValidUtf16())
        needle.utf8 = needle.text.toUtf8();

    Run run(rows, needle, key);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers =
        std::min<std::size_t>({rows.size() / ROWS_PER_THREAD, cores - 1, std::size_t(MAX_HELPERS)});
    {
        std::vector<std::jthread> threads;
        threads.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back([&run] { run.work(); });
        run.work();
    }
    return run.result();
}
