#pragma once

#include <QCollator>
#include <QHash>
#include <QString>
#include <Qt>

#include <cstddef>
#include <functional>
#include <vector>

// The order in which the credential table lists records: as stored (by id), or by service or
// account, ascending or descending, compared as the person's language sorts words: case does not
// matter, accents sort with their letter, and numbers inside names by value ("Site 2" before
// "Site 10"). Records that compare equal keep their stored order.
class RecordOrder {
public:
    enum class Column { Stored, Service, Account };

    RecordOrder();

    Column column() const { return column_; }
    Qt::SortOrder direction() const { return direction_; }

    // A click on a column's header: another column sorts ascending, the same one turns around.
    void toggle(Column column);

    // Positions 0 to count - 1 in display order; text(i) is what position i shows in the sorted
    // column. Sort keys are kept for the texts seen last time, so sorting again after a change
    // to a few records costs little more than the sort itself.
    std::vector<std::size_t> arrange(std::size_t count, const std::function<QString(std::size_t)>& text);

private:
    Column column_ = Column::Stored;
    Qt::SortOrder direction_ = Qt::AscendingOrder;
    QCollator collator_;
    QHash<QString, QCollatorSortKey> keys_;
};
