#include "core/quality/vault_audit.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secret_string.h"
#include "core/quality/strength_cache.h"
#include "core/quality/strength_model.h"
#include "core/storage/sealed_passwords.h"
#include "core/storage/utf8.h"

#include <QHashFunctions>
#include <QStringList>

#include <openssl/crypto.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr unsigned MAX_THREADS = 8;
// Fewer passwords to judge than this per thread are not worth a thread's start.
constexpr std::size_t PER_THREAD = 64;

// Fewer stored passwords than this per thread are opened faster by fewer threads.
constexpr std::size_t OPENED_PER_THREAD = 8192;

// The decrypted passwords of one run side by side in one buffer, sized once from the sealed sizes
// so that nothing ever moves, and overwritten when the run ends. Threads that open passwords at
// the same time each fill a stretch of their own.
class PlainTexts {
public:
    explicit PlainTexts(std::size_t size) : bytes_(size) {}
    ~PlainTexts() {
        if (!bytes_.empty())
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }
    PlainTexts(const PlainTexts&) = delete;
    PlainTexts& operator=(const PlainTexts&) = delete;

    char* data() { return bytes_.data(); }
    QByteArrayView at(std::size_t offset, std::size_t length) const {
        return QByteArrayView(bytes_.data() + offset, qsizetype(length));
    }

private:
    std::vector<char> bytes_;
};

// One password that opened: its row, its bytes in the run's buffer, its field's tag, and what
// the session's cache knew of that field when the run began.
struct Opened {
    std::size_t position = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t hash = 0;
    StrengthCache::Tag tag;
    std::optional<StrengthCache::Known> found;
};

// At most the bytes a stored field can open to: Base64 holds three bytes in four characters, and
// the nonce and the tag come off.
std::size_t plaintext_bound(const std::optional<QByteArrayView>& sealed) {
    constexpr qsizetype overhead = EncryptionService::NONCE_LENGTH + EncryptionService::TAG_LENGTH;
    return sealed ? std::size_t(std::max<qsizetype>(0, (sealed->size() + 3) / 4 * 3 - overhead)) : 0;
}

// The rows one thread opens, and where in the run's buffer their texts go.
struct Slice {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t offset = 0;
    std::size_t bound = 0;
    std::vector<Opened> opened;
};

// How many threads a run may use for a share of work of that many items, each worth per_thread.
unsigned threads_for(const AuditEffort& effort, std::size_t items, std::size_t per_thread) {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    const unsigned allowed = std::min(effort.threads ? effort.threads : machine, MAX_THREADS);
    const auto wanted = unsigned((items + per_thread - 1) / per_thread);
    return std::min(allowed, std::max(1u, wanted));
}

// Work that is only ahead of the person's asking leaves the machine to everything else first.
void yield_to_the_rest() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

} // namespace

std::optional<AuditReport> VaultAudit::run(const SealedPasswords& items, const SecureBytes& key, StrengthCache& cache,
                                           const AuditEffort& effort) {
    if (effort.background)
        yield_to_the_rest();
    AuditReport report;
    report.credentials = static_cast<int>(items.size());

    // Every password opened once, on a few threads, each with one context of its own: setting
    // the cipher up per field would cost more than opening it. Each thread also looks up what
    // the session knows of the fields it opened.
    const unsigned openers = threads_for(effort, items.size(), OPENED_PER_THREAD);
    std::vector<Slice> slices(openers);
    std::size_t bound = 0;
    for (unsigned t = 0; t < openers; ++t) {
        Slice& slice = slices[t];
        slice.begin = items.size() * t / openers;
        slice.end = items.size() * (t + 1) / openers;
        slice.offset = bound;
        for (std::size_t i = slice.begin; i < slice.end; ++i)
            slice.bound += plaintext_bound(items.password_encrypted(i));
        bound += slice.bound;
    }
    PlainTexts texts(bound);
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto fail = [&] {
        const std::lock_guard<std::mutex> guard(failure_mutex);
        failure = std::current_exception();
        stopped = true;
    };
    const auto open_slice = [&](Slice& slice) {
        try {
            if (effort.stop.stop_requested())
                return;
            DecryptContext context(key);
            char* const buffer = texts.data();
            std::size_t next = slice.offset;
            const std::size_t end = slice.offset + slice.bound;
            slice.opened.reserve(slice.end - slice.begin);
            for (std::size_t i = slice.begin; i < slice.end; ++i) {
                const std::optional<QByteArrayView> sealed = items.password_encrypted(i);
                if (!sealed)
                    continue;
                context.open_with_tag(*sealed, [&](QByteArrayView plaintext, QByteArrayView tag) {
                    // Never more than the sealed sizes allow; a text that did not fit is left out.
                    if (plaintext.isEmpty() || std::size_t(plaintext.size()) > end - next)
                        return;
                    std::copy_n(plaintext.data(), plaintext.size(), buffer + next);
                    slice.opened.push_back({i, next, std::size_t(plaintext.size()), qHash(plaintext),
                                            StrengthCache::tag_of(tag), std::nullopt});
                    next += std::size_t(plaintext.size());
                });
            }
            std::vector<StrengthCache::Tag> tags;
            tags.reserve(slice.opened.size());
            for (const Opened& one : slice.opened)
                tags.push_back(one.tag);
            std::vector<std::optional<StrengthCache::Known>> found(tags.size());
            cache.find_each(tags, found);
            for (std::size_t k = 0; k < found.size(); ++k)
                slice.opened[k].found = found[k];
        } catch (...) {
            fail();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(openers - 1);
        for (unsigned t = 1; t < openers; ++t)
            workers.emplace_back([&, t] {
                if (effort.background)
                    yield_to_the_rest();
                open_slice(slices[t]);
            });
        open_slice(slices[0]);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (stopped || effort.stop.stop_requested())
        return std::nullopt;
    // In query order, as the rows came.
    std::vector<Opened> opened;
    {
        std::size_t count = 0;
        for (const Slice& slice : slices)
            count += slice.opened.size();
        opened.reserve(count);
        for (Slice& slice : slices) {
            opened.insert(opened.end(), slice.opened.begin(), slice.opened.end());
            slice.opened = {};
        }
    }
    const auto bytes_of = [&](const Opened& one) { return texts.at(one.offset, one.length); };

    // Equal passwords side by side, each in query order: by hash, then, where two different
    // passwords share a hash, by their bytes. A run of equal bytes is one distinct password.
    {
        // Sorted as small keys, the hash and the place in query order, then put in that order.
        std::vector<std::pair<std::size_t, std::size_t>> keys(opened.size());
        for (std::size_t k = 0; k < opened.size(); ++k)
            keys[k] = {opened[k].hash, k};
        std::sort(keys.begin(), keys.end());
        std::vector<Opened> sorted;
        sorted.reserve(opened.size());
        for (const auto& [hash, k] : keys)
            sorted.push_back(opened[k]);
        opened = std::move(sorted);
    }
    struct Group {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::vector<Group> groups;
    for (std::size_t start = 0; start < opened.size();) {
        std::size_t end = start + 1;
        while (end < opened.size() && opened[end].hash == opened[start].hash)
            ++end;
        const bool one_text =
            std::all_of(opened.begin() + qsizetype(start) + 1, opened.begin() + qsizetype(end),
                        [&](const Opened& other) { return bytes_of(other) == bytes_of(opened[start]); });
        if (!one_text)
            std::stable_sort(opened.begin() + qsizetype(start), opened.begin() + qsizetype(end),
                             [&](const Opened& a, const Opened& b) { return bytes_of(a) < bytes_of(b); });
        for (std::size_t first = start; first < end;) {
            std::size_t last = first + 1;
            while (last < end && bytes_of(opened[last]) == bytes_of(opened[first]))
                ++last;
            groups.push_back({first, last});
            first = last;
        }
        start = end;
    }

    // Each distinct password judged once: by what the session knows of one of its fields, or
    // anew, on several threads, kept for all of its fields.
    std::vector<StrengthCache::Known> known(groups.size());
    std::vector<std::size_t> unknown;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::optional<StrengthCache::Known> found;
        for (std::size_t k = groups[g].begin; k < groups[g].end && !found; ++k)
            found = opened[k].found;
        if (!found) {
            unknown.push_back(g);
            continue;
        }
        known[g] = *found;
        // A record that holds an old password under a new field: known from now on as well.
        if (groups[g].end - groups[g].begin > 1)
            for (std::size_t k = groups[g].begin; k < groups[g].end; ++k)
                cache.store(opened[k].tag, known[g]);
    }
    std::atomic<std::size_t> next{0};
    const auto judge = [&] {
        try {
            for (std::size_t i = 0; (i = next.fetch_add(1)) < unknown.size();) {
                if (effort.stop.stop_requested() || cache.retired()) {
                    stopped = true;
                    return;
                }
                const Group& group = groups[unknown[i]];
                StrengthCache::Known& verdict = known[unknown[i]];
                std::optional<QString> text = Utf8::decode_strict(bytes_of(opened[group.begin]));
                if (text) {
                    const SecretString password(std::move(*text));
                    verdict = {true, StrengthModel::judge(password.text())};
                } else {
                    verdict = {false, {}};
                }
                for (std::size_t k = group.begin; k < group.end; ++k)
                    cache.store(opened[k].tag, verdict);
            }
        } catch (...) {
            fail();
        }
    };
    {
        const unsigned helpers = threads_for(effort, unknown.size(), PER_THREAD) - 1;
        std::vector<std::jthread> workers;
        workers.reserve(helpers);
        for (unsigned t = 0; t < helpers; ++t)
            workers.emplace_back([&] {
                if (effort.background)
                    yield_to_the_rest();
                judge();
            });
        judge();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (stopped || effort.stop.stop_requested() || cache.retired())
        return std::nullopt;
    report.judged = int(unknown.size());

    // Which records are weak, for which reasons, and which share their password with others.
    enum : std::uint8_t { Guessable = 1, FewKinds = 2 };
    std::vector<std::uint8_t> weak(items.size(), 0);
    std::vector<int> run_length(items.size(), 0);
    std::vector<std::size_t> run_first(items.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!known[g].text)
            continue;
        const std::uint8_t reasons =
            (known[g].verdict.guessable() ? Guessable : 0) | (known[g].verdict.few_kinds() ? FewKinds : 0);
        const std::size_t size = groups[g].end - groups[g].begin;
        if (size > 1)
            ++report.reused;
        for (std::size_t k = groups[g].begin; k < groups[g].end; ++k) {
            const std::size_t position = opened[k].position;
            weak[position] = reasons;
            if (size > 1) {
                run_length[position] = int(size);
                run_first[position] = opened[groups[g].begin].position;
            }
        }
    }

    // Sets numbered by their first record in query order, which is also the order they are listed.
    std::vector<int> set_of_first(items.size(), 0);
    int sets = 0;
    std::vector<AuditFinding> reused_findings;
    std::vector<AuditFinding> weak_findings;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (weak[i]) {
            ++report.weak;
            report.guessable += (weak[i] & Guessable) ? 1 : 0;
            report.few_kinds += (weak[i] & FewKinds) ? 1 : 0;
        }
        if (!weak[i] && run_length[i] == 0)
            continue;
        AuditFinding finding{items.id(i),
                             items.title(i),
                             items.username(i).value_or(QString()),
                             weak[i] != 0,
                             (weak[i] & Guessable) != 0,
                             (weak[i] & FewKinds) != 0,
                             0,
                             0};
        if (run_length[i] > 0) {
            int& set = set_of_first[run_first[i]];
            if (set == 0)
                set = ++sets;
            finding.reuse_set = set;
            finding.reuse_count = run_length[i];
            reused_findings.push_back(std::move(finding));
        } else {
            weak_findings.push_back(std::move(finding));
        }
    }
    std::stable_sort(reused_findings.begin(), reused_findings.end(),
                     [](const AuditFinding& a, const AuditFinding& b) { return a.reuse_set < b.reuse_set; });
    report.findings = std::move(reused_findings);
    report.findings.insert(report.findings.end(), std::make_move_iterator(weak_findings.begin()),
                           std::make_move_iterator(weak_findings.end()));
    return report;
}

QString VaultAudit::reasons(const AuditFinding& finding) {
    QStringList reasons;
    // In the words of the strength model's two views; either alone makes a password weak.
    QStringList why;
    if (finding.guessable)
        why << QStringLiteral("easy to guess");
    if (finding.few_kinds)
        why << QStringLiteral("too short or too few kinds of characters");
    if (finding.weak)
        reasons << QStringLiteral("weak: ") + why.join(QStringLiteral("; "));
    if (finding.reuse_set > 0)
        reasons << QStringLiteral("reused: set %1 of %2 records").arg(finding.reuse_set).arg(finding.reuse_count);
    return reasons.join(QStringLiteral(" · "));
}
