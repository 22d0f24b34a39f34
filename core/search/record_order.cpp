#include "core/search/record_order.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

RecordOrder::RecordOrder() : collator_(QLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
}

void RecordOrder::toggle(Column column) {
    if (column == column_ && column != Column::Stored) {
        direction_ = direction_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return;
    }
    column_ = column;
    direction_ = Qt::AscendingOrder;
}

std::vector<std::size_t> RecordOrder::arrange(std::size_t count, const std::function<QString(std::size_t)>& text) {
    std::vector<std::size_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    if (column_ == Column::Stored) {
        keys_.clear();
        return positions;
    }

    // A key per position; a text seen last time keeps its key. Keys of texts no longer shown go.
    QHash<QString, QCollatorSortKey> kept;
    kept.reserve(qsizetype(count));
    std::vector<QCollatorSortKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QString shown = text(i);
        auto found = kept.constFind(shown);
        if (found == kept.constEnd()) {
            const auto old = keys_.constFind(shown);
            found = kept.insert(shown, old != keys_.constEnd() ? *old : collator_.sortKey(shown));
        }
        keys.push_back(*found);
    }
    keys_ = std::move(kept);

    const bool ascending = direction_ == Qt::AscendingOrder;
    // Stable both ways: equal names stay in stored order whichever way the column runs.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        const int order = keys[a].compare(keys[b]);
        return ascending ? order < 0 : order > 0;
    });
    return positions;
}
