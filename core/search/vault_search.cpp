#include "core/search/vault_search.h"

#include "core/search/shown_text.h"

#include "core/crypto/secret_string.h"

#include "core/storage/database.h"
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

// A name lower-cased as shown, as QString::toLower lowers it, appended to out in UTF-8. Names are
// nearly always ASCII, which needs no case tables and is its own UTF-8: at a hundred thousand
// records that is most of the time a listing takes to be made searchable.
void append_lowered(QByteArray& out, const QString& name) {
    const QString text = ShownText::elided(name, ShownText::CELL_CHARACTERS);
    const std::u16string_view chars = units(text);
    if (std::any_of(chars.begin(), chars.end(), [](char16_t c) { return c >= 0x80; })) {
        out += text.toLower().toUtf8();
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* bytes = out.data() + start;
    for (const char16_t c : chars)
        *bytes++ = c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c);
}

} // namespace

VaultSearch::VaultSearch(Vault& vault) : vault_(vault) {}

void VaultSearch::reset(const std::vector<VaultListing>& rows) {
    rows_ = &rows;
    // Lowering every text at once costs less than doing it row by row inside the search, and
    // after a reload only the rows that changed need it.
    std::vector<Shown> shown(rows.size());
    QByteArray lowered;
    lowered.reserve(std::max(lowered_.size(), qsizetype(rows.size()) * 32));
    std::vector<std::size_t> starts;
    starts.reserve(2 * rows.size() + 1);
    std::size_t old = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VaultListing& row = rows[i];
        // Both lists ascend by id.
        while (old < shown_.size() && shown_[old].id < row.id)
            ++old;
        starts.push_back(std::size_t(lowered.size()));
        if (old < shown_.size() && shown_[old].id == row.id && shown_[old].title == row.title &&
            shown_[old].username == row.username) {
            const std::size_t from = starts_[2 * old];
            const std::size_t account = starts_[2 * old + 1] - from;
            lowered.append(lowered_.constData() + from, qsizetype(starts_[2 * old + 2] - from));
            starts.push_back(starts.back() + account);
            ++old;
        } else {
            append_lowered(lowered, row.title);
            starts.push_back(std::size_t(lowered.size()));
            if (row.username)
                append_lowered(lowered, *row.username);
        }
        // The listing's own texts, so that the old listing's can go.
        Shown& now = shown[i];
        now.id = row.id;
        now.title = row.title;
        now.username = row.username;
    }
    starts.push_back(std::size_t(lowered.size()));
    shown_ = std::move(shown);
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
