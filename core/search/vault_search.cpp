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

// A name lower-cased as shown, as QString::toLower lowers it. Names are nearly always ASCII, which
// needs no case tables: at a hundred thousand records that is most of the time a listing takes to
// be made searchable.
QString lowered_as_shown(const QString& name) {
    QString text = ShownText::elided(name, ShownText::CELL_CHARACTERS);
    const std::u16string_view chars = units(text);
    if (std::any_of(chars.begin(), chars.end(), [](char16_t c) { return c >= 0x80; }))
        return std::as_const(text).toLower();
    if (std::none_of(chars.begin(), chars.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; }))
        return text;
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    return text;
}

} // namespace

VaultSearch::VaultSearch(Vault& vault) : vault_(vault) {}

void VaultSearch::reset(const std::vector<VaultListing>& rows) {
    rows_ = &rows;
    // Lowering every text at once costs less than doing it row by row inside the search, and
    // after a reload only the rows that changed need it.
    std::vector<Shown> shown(rows.size());
    std::size_t old = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VaultListing& row = rows[i];
        // Both lists ascend by id.
        while (old < shown_.size() && shown_[old].id < row.id)
            ++old;
        Shown& now = shown[i];
        if (old < shown_.size() && shown_[old].id == row.id && shown_[old].title == row.title &&
            shown_[old].username == row.username) {
            now.lowered = std::move(shown_[old++].lowered);
        } else {
            now.lowered = {lowered_as_shown(row.title), lowered_as_shown(row.username.value_or(QString()))};
        }
        // The listing's own texts, so that the old listing's can go.
        now.id = row.id;
        now.title = row.title;
        now.username = row.username;
    }
    shown_ = std::move(shown);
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

bool VaultSearch::_matches(std::size_t position) {
    for (const QString& shown : shown_[position].lowered)
        if (units(shown).find(units(needle_)) != std::u16string_view::npos)
            return true;
    const QByteArray* notes = vault_.lowered_notes(position, (*rows_)[position]);
    if (!notes)
        return false;
    // UTF-8 is matched byte for byte exactly where the texts match character for character.
    if (!needle_utf8_.isEmpty())
        return units(*notes).find(units(needle_utf8_)) != std::string_view::npos;
    const SecretString decoded(QString::fromUtf8(*notes));
    return decoded.text().contains(needle_);
}
