#pragma once

#include <QPersistentModelIndex>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <array>
#include <optional>

class QAbstractItemView;
class QEvent;
class QHelpEvent;
class QModelIndex;
class QPainter;
class QPoint;
class QPushButton;
class QWidget;
class QStyleOptionViewItem;

// The three buttons of a table row's actions cell: copy, edit and delete. They are painted and
// hit-tested here, not made: a widget per row would cost seconds and hundreds of megabytes at a
// hundred thousand rows. They look like the sheet's compact secondary buttons, drawn through one
// hidden button of that name that never shows; the one under the mouse and the one held down
// look it, as real buttons do, and each has its tooltip. A left click on a button, pressed and
// released on it, is clicked(row, button) and never reaches the table, so it neither selects the
// row nor counts as a click on it; other clicks in the cell go to the table as usual.
class RowActionsDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { Copy, Edit, Delete };
    static constexpr std::array<Button, 3> BUTTONS{Button::Copy, Button::Edit, Button::Delete};
    // Each button is square; the cell holds the three side by side with room around them, and
    // is as tall as a dense row.
    static constexpr int BUTTON_SIZE = 30;
    static constexpr int CELL_WIDTH = 3 * BUTTON_SIZE + 2 * 10 + 16;
    static constexpr int CELL_HEIGHT = BUTTON_SIZE + 8;

    // Owned by the view, whose viewport it watches; set for the view's actions column.
    explicit RowActionsDelegate(QAbstractItemView* view);

    static QString icon(Button button);
    static QString tooltip(Button button);
    // What the button does to the record, as a screen reader says it: "Copy password of GitHub".
    static QString accessible_name(Button button, const QString& record);
    // Where the button lies in a cell, and which button lies at a point of it.
    static QRect button_rect(const QRect& cell, Button button);
    static std::optional<Button> button_at(const QRect& cell, const QPoint& point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void clicked(int row, RowActionsDelegate::Button button);

protected:
    // The view's viewport: presses, releases and moves over the buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One button of one row.
    struct Spot {
        QPersistentModelIndex index;
        Button button;
        bool operator==(const Spot&) const = default;
    };

    std::optional<Spot> _spot_at(const QPoint& point) const;
    bool _is(const std::optional<Spot>& spot, const QModelIndex& index, Button button) const;
    void _set_hovered(const std::optional<Spot>& spot);
    void _repaint(const std::optional<Spot>& spot) const;

    QAbstractItemView* view_;
    QWidget* viewport_;
    QPushButton* look_;
    std::optional<Spot> hovered_;
    std::optional<Spot> pressed_;
};
