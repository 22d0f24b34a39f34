/*
 * Searches a vault listing in slices, so a caller can stop at a deadline and go on later from the
 * same row. reset binds the rows, start picks the candidates for a text, and run, called until it
 * returns true, collects the positions that match. The listing is held by pointer: it must outlive
 * its use here and go through reset again when its rows change.
 */
#include "core/vault_search.h"

#include "core/database.h"
#include "core/notes_index.h"

#include <QDeadlineTimer>

#include <numeric>
#include <utility>

namespace {

// Rows looked at between two looks at the clock: a few microseconds of work at most.
constexpr std::size_t ROWS_PER_CLOCK_CHECK = 256;

} // namespace

VaultSearch::VaultSearch(NotesIndex& notes) : notes_(notes) {}

void VaultSearch::reset(const std::vector<VaultListing>& rows) {
    rows_ = &rows;
    lowered_.assign(rows.size(), {});
    lowered_made_.assign(rows.size(), false);
    notes_.align(rows);
    finished_ = false;
    finished_needle_.clear();
    candidates_.clear();
    next_ = 0;
    matches_.clear();
}

void VaultSearch::start(const QString& text) {
    const std::size_t count = rows_ ? rows_->size() : 0;
    QString needle = text.toLower();
    std::vector<std::size_t> candidates;
    // A row containing the longer text also contains the shorter: once "ma" has finished, "mai"
    // looks only at its matches. An unfinished search has rows still unseen, so its matches can't
    // stand in for the listing.
    if (finished_ && needle.contains(finished_needle_)) {
        candidates = std::move(matches_);
    } else {
        candidates.resize(count);
        std::iota(candidates.begin(), candidates.end(), std::size_t{0});
    }
    needle_ = std::move(needle);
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

bool VaultSearch::run(const SecureBytes& key, const QDeadlineTimer& deadline) {
    while (!done()) {
        const std::size_t stop = std::min(candidates_.size(), next_ + ROWS_PER_CLOCK_CHECK);
        for (; next_ < stop; ++next_) {
            const std::size_t position = candidates_[next_];
            if (_matches(position, key))
                matches_.push_back(position);
        }
        // Checked after the batch, so even an expired deadline moves the search on by up to 256
        // rows.
        if (!done() && deadline.hasExpired())
            return false;
    }
    if (!finished_) {
        finished_ = true;
        finished_needle_ = needle_;
    }
    return true;
}

bool VaultSearch::_matches(std::size_t position, const SecureBytes& key) {
    const VaultListing& row = (*rows_)[position];
    std::array<QString, 2>& shown = lowered_[position];
    // Lower-cased on first look and kept until reset, for later texts to reuse.
    if (!lowered_made_[position]) {
        shown = {row.title.toLower(), row.username.value_or(QString()).toLower()};
        lowered_made_[position] = true;
    }
    if (shown[0].contains(needle_) || shown[1].contains(needle_))
        return true;
    // Notes come last, as they may need decrypting; null counts as no match.
    const QString* notes = notes_.lowered(position, row, key);
    return notes && notes->contains(needle_);
}
