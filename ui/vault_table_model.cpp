/*
 * Answers the table view from two layers: listing_ holds the records as last read, and shown_
 * holds positions into it, one per visible row. A third vector, rank_, gives each listing position
 * its place while a sort is in force, so rows are ordered by comparing numbers instead of names.
 * After the listing or the order changes, _arrange must run before _order or _every_position,
 * which index rank_ without a check. Changes of the rows sit between beginResetModel and
 * endResetModel, while a new bullet colour or a ticking code only emits dataChanged.
 */
#include "ui/vault_table_model.h"

#include "core/search/shown_text.h"
#include "ui/row_actions_delegate.h"
#include "ui/sign_in_rows.h"

#include <QBrush>
#include <QDateTime>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <utility>

// The same eight bullets for every record, so the cell gives no hint of a password's length.
const QString VaultTableModel::MASKED_PASSWORD = QStringLiteral("••••••••");

namespace {

// Indexed by section, so the entries must keep the order of the Column enum. They are only marked
// for translation here; headerData translates them on each request.
const std::array<const char*, VaultTableModel::COLUMN_COUNT> HEADERS{
    QT_TRANSLATE_NOOP("VaultTableModel", "SERVICE"), QT_TRANSLATE_NOOP("VaultTableModel", "ACCOUNT"),
    QT_TRANSLATE_NOOP("VaultTableModel", "PASSWORD"), QT_TRANSLATE_NOOP("VaultTableModel", "CODE"),
    QT_TRANSLATE_NOOP("VaultTableModel", "ACTIONS")};

// "123 456 · 17s": the code in two halves, easier to read off and type, and the seconds it has left.
QString shown_code(const OneTimeCode& code) {
    // Digits and seconds come from one reading of the clock; with two readings, the code of one
    // period could appear beside the seconds of the next.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString digits = code.code_at(now);
    // Rounded up, so an odd digit goes to the first half: six digits split 3 and 3, seven split 4
    // and 3.
    const qsizetype half = (digits.size() + 1) / 2;
    return QStringLiteral("%1 %2 · %3s").arg(digits.left(half), digits.mid(half)).arg(code.seconds_left_at(now));
}

} // namespace

VaultTableModel::VaultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int VaultTableModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children, so only the invalid root index has rows.
    return parent.isValid() ? 0 : int(shown_.size());
}

int VaultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant VaultTableModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gets an empty value, so the cases below can rely on a
    // record.
    const VaultListing* record = index.isValid() ? record_at(index.row()) : nullptr;
    if (!record)
        return {};
    switch (index.column()) {
    case SERVICE:
        if (role == Qt::DisplayRole)
            return ShownText::elided(record->title, ShownText::CELL_CHARACTERS);
        if (role == HOST_ROLE && sign_in_)
            return sign_in_->of(*record).host;
        break;
    case ACCOUNT:
        if (role == Qt::DisplayRole)
            return ShownText::elided(record->username.value_or(QString()), ShownText::CELL_CHARACTERS);
        break;
    case PASSWORD:
        if (role == Qt::DisplayRole)
            return MASKED_PASSWORD;
        // Eight bullets read out one by one say nothing.
        if (role == Qt::AccessibleTextRole)
            return tr("Password hidden");
        if (role == Qt::ForegroundRole)
            return QBrush(masked_colour_);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case CODE:
        if (role == Qt::DisplayRole && sign_in_) {
            const SignInRows::Row& row = sign_in_->of(*record);
            return row.code ? shown_code(*row.code) : QString();
        }
        // An empty cell still says what it is to a screen reader.
        if (role == Qt::AccessibleTextRole) {
            // Asks this method for the display text, so what is read aloud matches what is
            // painted. Without sign-in rows that text is empty as well.
            const QString shown = data(index, Qt::DisplayRole).toString();
            return shown.isEmpty() ? tr("No one-time code") : shown;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case ACTIONS:
        // The buttons are painted, not widgets: the cell speaks for them, naming the record,
        // since a screen reader that moves down the column hears no other cell of the row.
        if (role == Qt::AccessibleTextRole) {
            const QString name = record_name(*record);
            QStringList actions;
            for (RowActionsDelegate::Button button : RowActionsDelegate::BUTTONS)
                actions << RowActionsDelegate::accessible_name(button, name);
            return actions.join(QStringLiteral(", "));
        }
        if (role == Qt::AccessibleDescriptionRole)
            return tr("Ctrl+C copies the password, Return edits, Delete deletes");
        break;
    default:
        break;
    }
    return {};
}

QString VaultTableModel::record_name(const VaultListing& record) {
    const QString title = ShownText::elided(record.title, ShownText::CELL_CHARACTERS);
    const QString account = ShownText::elided(record.username.value_or(QString()), ShownText::CELL_CHARACTERS);
    return account.isEmpty() ? title : QStringLiteral("%1 — %2").arg(title, account);
}

QVariant VaultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range is tested before at(), which would throw on a section outside the array.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COLUMN_COUNT)
        return tr(HEADERS.at(std::size_t(section)));
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags VaultTableModel::flags(const QModelIndex& index) const {
    // The cells only show the file: a text typed into one would never be saved.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void VaultTableModel::reread(Vault& vault, Shown shown) {
    std::vector<qint64> kept;
    if (shown == Shown::Same) {
        kept.reserve(shown_.size());
        // Ids are remembered, not positions, because a position may mean another record after the
        // new reading. Sorting them allows the binary search below.
        for (std::size_t position : shown_)
            kept.push_back(listing_.rows[position].id);
        std::sort(kept.begin(), kept.end());
    }
    beginResetModel();
    // Also when the reading fails, which leaves every row as it was.
    const auto reset = qScopeGuard([this] { endResetModel(); });
    // If this throws, shown_ and rank_ have not been touched yet and still fit the old listing.
    vault.reread(listing_);
    _arrange();
    if (shown == Shown::Every) {
        shown_ = _every_position();
        return;
    }
    std::vector<std::size_t> positions;
    positions.reserve(kept.size());
    // With ids 3, 7 and 9 shown before and a new listing of 3, 5, 9, this collects positions 0 and
    // 2: the vanished 7 drops out and the new 5 stays hidden.
    for (std::size_t i = 0; i < listing_.rows.size(); ++i)
        if (std::binary_search(kept.begin(), kept.end(), listing_.rows[i].id))
            positions.push_back(i);
    _order(positions);
    shown_ = std::move(positions);
}

void VaultTableModel::clear() {
    beginResetModel();
    listing_ = {};
    // Must go together with the listing, since record_at would otherwise follow old positions into
    // an empty vector.
    shown_ = {};
    // Arranging nothing also lets the order drop the sort keys of the names it saw.
    _arrange();
    rank_ = {};
    endResetModel();
}

void VaultTableModel::show_every_row() {
    beginResetModel();
    shown_ = _every_position();
    endResetModel();
}

void VaultTableModel::show_positions(std::vector<std::size_t> positions) {
    beginResetModel();
    // Each position must lie within the current listing; neither the ordering nor the later lookup
    // of a row checks it.
    _order(positions);
    shown_ = std::move(positions);
    endResetModel();
}

void VaultTableModel::sort_by(RecordOrder::Column column) {
    beginResetModel();
    order_.toggle(column);
    // The records already read and shown, in the new order: sorting reads nothing and keeps the
    // search's choice of rows.
    _arrange();
    _order(shown_);
    endResetModel();
}

std::optional<qint64> VaultTableModel::id_at(int row) const {
    const VaultListing* record = record_at(row);
    return record ? std::optional<qint64>(record->id) : std::nullopt;
}

// The pointer leads into the listing itself, so it must not be kept across a reread or clear.
const VaultListing* VaultTableModel::record_at(int row) const {
    if (row < 0 || std::size_t(row) >= shown_.size())
        return nullptr;
    return &listing_.rows[shown_[std::size_t(row)]];
}

int VaultTableModel::row_of(qint64 id) const {
    // Walks the shown rows only, so a record the search left out is not found even though the
    // listing holds it.
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [&](std::size_t position) { return listing_.rows[position].id == id; });
    return found == shown_.end() ? -1 : int(found - shown_.begin());
}

void VaultTableModel::set_masked_colour(const QColor& colour) {
    if (colour == masked_colour_)
        return;
    masked_colour_ = colour;
    // Without rows there is no last row to name: rowCount() - 1 would be -1.
    if (!shown_.empty())
        emit dataChanged(index(0, PASSWORD), index(rowCount() - 1, PASSWORD), {Qt::ForegroundRole});
}

int VaultTableModel::codes_ticked(int first, int last) {
    if (!sign_in_)
        return 0;
    int told = 0;
    // Cell by cell: a range would have the view repaint every row between.
    for (int row = std::max(first, 0); row <= std::min(last, rowCount() - 1); ++row)
        if (sign_in_->of(*record_at(row)).code) {
            const QModelIndex cell = index(row, CODE);
            emit dataChanged(cell, cell, {Qt::DisplayRole});
            ++told;
        }
    return told;
}

void VaultTableModel::_arrange() {
    const bool by_service = order_.column() == RecordOrder::Column::Service;
    // The result lists positions in sorted order. A record without an account sorts as one with an
    // empty name.
    const std::vector<std::size_t> arranged = order_.arrange(listing_.rows.size(), [&](std::size_t i) {
        return by_service ? listing_.rows[i].title : listing_.rows[i].username.value_or(QString());
    });
    if (!_sorted()) {
        rank_ = {};
        return;
    }
    // Inverts the arrangement: for arranged {2, 0, 1}, position 2 gets place 0, position 0 place 1
    // and position 1 place 2, so rank_ becomes {1, 2, 0}.
    rank_.resize(arranged.size());
    for (std::size_t place = 0; place < arranged.size(); ++place)
        rank_[arranged[place]] = place;
}

void VaultTableModel::_order(std::vector<std::size_t>& positions) const {
    // Places are distinct, so there are no ties and the result does not depend on the order the
    // positions came in. In stored order the positions themselves are the places, and a list
    // already ascending is left alone.
    if (_sorted())
        std::sort(positions.begin(), positions.end(),
                  [this](std::size_t a, std::size_t b) { return rank_[a] < rank_[b]; });
    else if (!std::is_sorted(positions.begin(), positions.end()))
        std::sort(positions.begin(), positions.end());
}

std::vector<std::size_t> VaultTableModel::_every_position() const {
    std::vector<std::size_t> positions(listing_.rows.size());
    if (!_sorted()) {
        std::iota(positions.begin(), positions.end(), std::size_t{0});
        return positions;
    }
    // Writes each position straight to its place, which needs no sort: rank_ {1, 2, 0} gives {2,
    // 0, 1}.
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[rank_[i]] = i;
    return positions;
}
