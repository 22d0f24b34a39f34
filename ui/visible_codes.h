#pragma once

#include <QObject>
#include <QTimer>

class QTableView;
class VaultTableModel;

// Keeps the one-time codes of the credential table current: at the start of every second it
// has the code cells of the rows in view repainted, and only those, so that the cost stays the
// same at ten rows or a hundred thousand. It rests while the table is not shown.
class VisibleCodes : public QObject {
    Q_OBJECT

public:
    VisibleCodes(QTableView* table, VaultTableModel* model);

    // One tick now: the code cells of the rows in view told to repaint; returns how many.
    int tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _schedule();

    QTableView* table_;
    VaultTableModel* model_;
    QTimer timer_;
};
