/*
 * Has the code cells in view repainted once a second through a single-shot timer that is armed
 * anew after each tick; showing the table arms it and hiding the table stops it.
 */
#include "ui/visible_codes.h"

#include "ui/vault_table_model.h"

#include <QDateTime>
#include <QEvent>
#include <QTableView>

VisibleCodes::VisibleCodes(QTableView* table, VaultTableModel* model) : QObject(table), table_(table), model_(model) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick();
        _schedule();
    });
    table_->installEventFilter(this);
    if (table_->isVisible())
        _schedule();
}

int VisibleCodes::tick() {
    if (model_->rowCount() == 0)
        return 0;
    const int first = table_->rowAt(0);
    if (first < 0)
        return 0;
    // Rows that end above the viewport's bottom give -1 here, so the last row stands in: three
    // rows in a tall table tick 0 to 2.
    const int bottom = table_->rowAt(table_->viewport()->height() - 1);
    return model_->codes_ticked(first, bottom < 0 ? model_->rowCount() - 1 : bottom);
}

bool VisibleCodes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::Show)
        _schedule();
    else if (watched == table_ && event->type() == QEvent::Hide)
        timer_.stop();
    return QObject::eventFilter(watched, event);
}

// At 345 ms past the second the wait is 655 ms; exactly on it, a full 1000, never 0.
void VisibleCodes::_schedule() {
    // Just after the second turns, when a code's seconds go down or the code changes.
    timer_.start(int(1000 - QDateTime::currentMSecsSinceEpoch() % 1000));
}
