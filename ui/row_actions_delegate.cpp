/*
 * Paints three buttons into each cell it serves and turns mouse events on the view's viewport into
 * hover, press and click. Painting, tooltips and hit-testing all take their geometry from
 * button_rect(), so what is drawn is what can be clicked. The event filter turns a mouse position
 * into a Spot, a row's index with a button, and keeps the current ones in hovered_ and pressed_;
 * paint() reads these two to choose each button's look. A press sets pressed_, and the release
 * that follows clears it and emits clicked() only if it lands on the same Spot.
 */
#include "ui/row_actions_delegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QModelIndex>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace {

constexpr int BUTTON_SIZE = RowActionsDelegate::BUTTON_SIZE;
constexpr int BUTTON_GAP = 10;
// 3 * 30 + 2 * 10 = 110 pixels. The header's 126 by 38 cell meets both asserts below exactly, so a
// wider gap here does not compile until CELL_WIDTH grows too.
constexpr int GROUP_WIDTH = 3 * BUTTON_SIZE + 2 * BUTTON_GAP;
static_assert(RowActionsDelegate::CELL_WIDTH >= GROUP_WIDTH + 16, "the group inside 8-pixel margins");
static_assert(RowActionsDelegate::CELL_HEIGHT >= BUTTON_SIZE + 8, "a button inside 4-pixel margins");
constexpr QSize CELL_SIZE(RowActionsDelegate::CELL_WIDTH, RowActionsDelegate::CELL_HEIGHT);

} // namespace

RowActionsDelegate::RowActionsDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view), viewport_(view->viewport()), look_(new QPushButton(view)) {
    // The application sheet styles buttons by name and property; this one carries both for the
    // painted ones.
    look_->setObjectName(QStringLiteral("secondary"));
    look_->setProperty("compact", true);
    look_->setFocusPolicy(Qt::NoFocus);
    look_->hide();
    // Without tracking, moves arrive only while a button is held, and nothing would light up under
    // a passing mouse.
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
}

QString RowActionsDelegate::icon(Button button) {
    switch (button) {
    case Button::Copy:
        return QStringLiteral("📋");
    case Button::Edit:
        return QStringLiteral("✏️");
    case Button::Delete:
        return QStringLiteral("🗑️");
    }
    // Reached only by a value outside the enum; with no default case, the compiler can warn when a
    // new button is not handled.
    return {};
}

QString RowActionsDelegate::tooltip(Button button) {
    switch (button) {
    case Button::Copy:
        return tr("Copy password (Ctrl+C)");
    case Button::Edit:
        return tr("Edit (Return)");
    case Button::Delete:
        return tr("Delete (Delete)");
    }
    return {};
}

QString RowActionsDelegate::accessible_name(Button button, const QString& record) {
    switch (button) {
    case Button::Copy:
        return tr("Copy password of %1").arg(record);
    case Button::Edit:
        return tr("Edit %1").arg(record);
    case Button::Delete:
        return tr("Delete %1").arg(record);
    }
    return {};
}

// Centres the group in the cell and steps by the enum's value, so the order of Button is the order
// on screen. In a 126 by 38 cell at (0, 0), left is 8 and top is 4, and the buttons start at x =
// 8, 48 and 88.
QRect RowActionsDelegate::button_rect(const QRect& cell, Button button) {
    const int left = cell.x() + (cell.width() - GROUP_WIDTH) / 2;
    const int top = cell.y() + (cell.height() - BUTTON_SIZE) / 2;
    return {left + int(button) * (BUTTON_SIZE + BUTTON_GAP), top, BUTTON_SIZE, BUTTON_SIZE};
}

std::optional<RowActionsDelegate::Button> RowActionsDelegate::button_at(const QRect& cell, const QPoint& point) {
    for (Button button : BUTTONS)
        if (button_rect(cell, button).contains(point))
            return button;
    // The gaps and margins belong to no button: in that same cell x = 40 lies between Copy, which
    // ends at 37, and Edit, which starts at 48.
    return std::nullopt;
}

void RowActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cell as the sheet draws every cell: its line, and its tint when the row is selected.
    QStyledItemDelegate::paint(painter, option, index);

    // look_ is never shown, so it would not otherwise be sure to have its style sheet and font
    // before they are used here.
    look_->ensurePolished();
    QStyle* style = look_->style();
    painter->save();
    painter->setFont(look_->font());
    for (Button button : BUTTONS) {
        // initFrom() copies the hidden button's own rectangle and state, so the rectangle, text
        // and hover are set afresh for every painted button.
        QStyleOptionButton face;
        face.initFrom(look_);
        face.rect = button_rect(option.rect, button);
        face.text = icon(button);
        const bool hovered = _is(hovered_, index, button);
        face.state |= QStyle::State_Enabled;
        // Sunken needs both the press and the mouse on this button: dragging off raises it again,
        // and dragging back lowers it.
        face.state |= hovered && _is(pressed_, index, button) ? QStyle::State_Sunken : QStyle::State_Raised;
        if (hovered)
            face.state |= QStyle::State_MouseOver;
        style->drawControl(QStyle::CE_PushButton, &face, painter, look_);
    }
    painter->restore();
}

QSize RowActionsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return CELL_SIZE;
}

bool RowActionsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip) {
        if (const std::optional<Button> button = button_at(option.rect, event->pos())) {
            // Hidden again once the mouse leaves that button.
            QToolTip::showText(event->globalPos(), tooltip(*button), view->viewport(),
                               button_rect(option.rect, *button));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool RowActionsDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Compared by the pointer kept: while the view is torn down it is no longer a scroll area.
    if (watched != viewport_)
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    // The second press of two quick clicks arrives as a double click; without this case it would
    // go to the table instead of the button.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const std::optional<Spot> spot = _spot_at(mouse->position().toPoint());
        if (!spot)
            return false;
        pressed_ = spot;
        _set_hovered(spot);
        // _set_hovered() does nothing when the mouse was already over this button, so the pressed
        // look needs its own repaint.
        _repaint(spot);
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        _set_hovered(_spot_at(mouse->position().toPoint()));
        // A held button keeps the mouse, as a real one grabs it: the table does not select rows
        // under a drag that began on it.
        return pressed_.has_value();
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !pressed_)
            return false;
        // Copied and cleared before clicked() is emitted, so no press is pending while the
        // receiver runs, even if it changes the rows.
        const Spot held = *pressed_;
        pressed_.reset();
        _repaint(held);
        // Released elsewhere, the press is given up; a reset of the rows meanwhile gives it up too.
        if (held.index.isValid() && _spot_at(mouse->position().toPoint()) == held)
            emit clicked(held.index.row(), held.button);
        // Swallowed even when the press was given up, because the table never saw the press that
        // belongs to this release.
        return true;
    }
    case QEvent::Leave:
        _set_hovered(std::nullopt);
        return false;
    default:
        return false;
    }
}

// The point is in viewport coordinates, as are indexAt() and visualRect(). Cells served by another
// delegate give nothing, so the filter leaves the other columns alone.
std::optional<RowActionsDelegate::Spot> RowActionsDelegate::_spot_at(const QPoint& point) const {
    const QModelIndex index = view_->indexAt(point);
    if (!index.isValid() || view_->itemDelegateForIndex(index) != this)
        return std::nullopt;
    const std::optional<Button> button = button_at(view_->visualRect(index), point);
    if (!button)
        return std::nullopt;
    return Spot{index, *button};
}

bool RowActionsDelegate::_is(const std::optional<Spot>& spot, const QModelIndex& index, Button button) const {
    // A persistent index turns invalid when its row goes away, and two invalid indexes compare
    // equal, hence the check.
    return spot && spot->button == button && spot->index.isValid() && spot->index == index;
}

void RowActionsDelegate::_set_hovered(const std::optional<Spot>& spot) {
    if (spot == hovered_)
        return;
    // The old cell is repainted to lose its highlight, the new one to gain it; the early return
    // above spares repaints while the mouse moves within one button.
    _repaint(hovered_);
    hovered_ = spot;
    _repaint(hovered_);
}

void RowActionsDelegate::_repaint(const std::optional<Spot>& spot) const {
    // Updates the whole cell, and nothing if the row has gone or no button was meant.
    if (spot && spot->index.isValid())
        view_->viewport()->update(view_->visualRect(spot->index));
}
