#include "core/search/vault_search.h"

#include "core/search/shown_text.h"

#include "core/crypto/secret_string.h"

#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

namespace {

// Rows looked at between two looks at the clock: a few microseconds of work at most.
constexpr std::size_t ROWS_PER_CLOCK_CHECK = 256;

// The text's code units. The standard library's search looks for the first unit before it compares
// the rest, which on texts as short as names and notes beats the rolling hash of Qt's own.
std::u16string_view units(const QString& text) {
    return {QStringView(text).utf16(), std::size_t(text.size())};
}

std::string_view units(const QByteArray& text) {
    return {text.constData(), std::size_t(text.size())};
}

// How far ahead of the row being lowered its successors' names are fetched: each name sits
// somewhere else on the heap, and at a hundred thousand rows waiting for them one after the other
// takes most of the time.
constexpr std::size_t PREFETCH_ROWS = 8;

void prefetch_names(const VaultListing& row) {
    __builtin_prefetch(row.title.constData());
    if (row.username)
        __builtin_prefetch(row.username->constData());
}

// A name lower-cased as shown, as QString::toLower lowers it, appended to out in UTF-8; false,
// with nothing appended, when it holds a character beyond ASCII and needs the Unicode case tables.
// Names are nearly always ASCII, which is its own UTF-8 and lowered byte by byte: at a hundred
// thousand records that is most of the time a listing takes to be made searchable.
bool append_lowered_ascii(QByteArray& out, const QString& name) {
    const std::u16string_view chars = units(name).substr(0, std::size_t(ShownText::CELL_CHARACTERS));
    const qsizetype start = out.size();
    out.resize(start + qsizetype(chars.size()));
    char* bytes = out.data() + start;
    // Lowered and checked in one pass without an early exit, which the compiler vectorizes;
    // the rare name beyond ASCII is taken back afterwards.
    char16_t seen = 0;
    for (const char16_t c : chars) {
        seen |= c;
        *bytes++ = c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c);
    }
    if (seen >= 0x80) {
        out.truncate(start);
        return false;
    }
    if (std::size_t(name.size()) > chars.size())
        out += QStringLiteral("…").toUtf8();
    return true;
}

void append_lowered_unicode(QByteArray& out, const QString& name) {
    out += ShownText::elided(name, ShownText::CELL_CHARACTERS).toLower().toUtf8();
}

} // namespace

VaultSearch::VaultSearch(Vault& vault) : vault_(vault) {}

void VaultSearch::reset(const std::vector<VaultListing>& rows) {
    rows_ = &rows;
    // Lowering every text at once costs less than doing it row by row inside the search. ASCII
    // is lowered afresh each time, which costs no more than telling whether it changed; rows
    // whose names needed the case tables keep theirs while service and account stay the same.
    QByteArray lowered;
    lowered.reserve(std::max(lowered_.size(), qsizetype(rows.size()) * 32));
    std::vector<std::size_t> starts;
    starts.reserve(2 * rows.size() + 1);
    std::vector<Unicode> unicode;
    std::size_t old = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VaultListing& row = rows[i];
        if (i + PREFETCH_ROWS < rows.size())
            prefetch_names(rows[i + PREFETCH_ROWS]);
        starts.push_back(std::size_t(lowered.size()));
        const qsizetype start = lowered.size();
        const bool title_ascii = append_lowered_ascii(lowered, row.title);
        const std::size_t title_end = std::size_t(lowered.size());
        if (title_ascii && (!row.username || append_lowered_ascii(lowered, *row.username))) {
            starts.push_back(title_end);
            continue;
        }
        lowered.truncate(start);
        // Both lists ascend by id.
        while (old < unicode_.size() && unicode_[old].id < row.id)
            ++old;
        if (old < unicode_.size() && unicode_[old].id == row.id && unicode_[old].title == row.title &&
            unicode_[old].username == row.username) {
            const std::size_t from = starts_[2 * unicode_[old].position];
            const std::size_t account = starts_[2 * unicode_[old].position + 1] - from;
            lowered.append(lowered_.constData() + from, qsizetype(starts_[2 * unicode_[old].position + 2] - from));
            starts.push_back(starts.back() + account);
        } else {
            append_lowered_unicode(lowered, row.title);
            starts.push_back(std::size_t(lowered.size()));
            if (row.username)
                append_lowered_unicode(lowered, *row.username);
        }
        // The listing's own texts, so that the old listing's can go.
        unicode.push_back({row.id, row.title, row.username, i});
    }
    starts.push_back(std::size_t(lowered.size()));
    unicode_ = std::move(unicode);
    lowered_ = std::move(lowered);
    starts_ = std::move(starts);
    vault_.align_notes(rows);
    finished_ = false;
    finished_needle_.clear();
    candidates_ = {};
    next_ = 0;
    matches_ = {};
}

void VaultSearch::prepare() {
    if (rows_)
        vault_.prepare_notes(*rows_);
}

void VaultSearch::start(const QString& text) {
    const std::size_t count = rows_ ? rows_->size() : 0;
    QString needle = text.toLower();
    std::vector<std::size_t> candidates;
    if (finished_ && needle.contains(finished_needle_)) {
        candidates = std::move(matches_);
    } else {
        candidates.resize(count);
        std::iota(candidates.begin(), candidates.end(), std::size_t{0});
    }
    needle_ = std::move(needle);
    needle_utf8_ = needle_.isValidUtf16() ? needle_.toUtf8() : QByteArray();
    finished_ = false;
    matches_.clear();
    next_ = 0;
    if (needle_.isEmpty()) {
        // Everything matches; nothing needs decrypting.
        matches_ = std::move(candidates);
        candidates_.clear();
        finished_ = true;
        finished_needle_ = needle_;
        return;
    }
    candidates_ = std::move(candidates);
}

bool VaultSearch::run(const QDeadlineTimer& deadline) {
    while (!done()) {
        const std::size_t stop = std::min(candidates_.size(), next_ + ROWS_PER_CLOCK_CHECK);
        for (; next_ < stop; ++next_) {
            const std::size_t position = candidates_[next_];
            if (_matches(position))
                matches_.push_back(position);
        }
        if (!done() && deadline.hasExpired())
            return false;
    }
    if (!finished_) {
        finished_ = true;
        finished_needle_ = needle_;
    }
    return true;
}

std::string_view VaultSearch::_lowered(std::size_t position, int part) const {
    const std::size_t start = starts_[2 * position + std::size_t(part)];
    return {lowered_.constData() + start, starts_[2 * position + std::size_t(part) + 1] - start};
}

bool VaultSearch::_matches(std::size_t position) {
    // UTF-8 is matched byte for byte exactly where the texts match character for character.
    for (const int part : {0, 1}) {
        const std::string_view shown = _lowered(position, part);
        if (!needle_utf8_.isEmpty() ? shown.find(units(needle_utf8_)) != std::string_view::npos
                                    : QString::fromUtf8(shown.data(), qsizetype(shown.size())).contains(needle_))
            return true;
    }
    const QByteArray* notes = vault_.lowered_notes(position, (*rows_)[position]);
    if (!notes)
        return false;
    if (!needle_utf8_.isEmpty())
        return units(*notes).find(units(needle_utf8_)) != std::string_view::npos;
    const SecretString decoded(QString::fromUtf8(*notes));
    return decoded.text().contains(needle_);
}
