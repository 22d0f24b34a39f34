#include "ui/service_cell_delegate.h"

#include "ui/style_res.h"
#include "ui/vault_table_model.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QModelIndex>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace {

// Where the sheet's cell padding and the style's text margin put a one-line cell's text; the
// padding above and below leaves no room for a second line, which is drawn here instead.
constexpr int SIDE_PADDING = 21;
constexpr int LINE_GAP = 2;

} // namespace

void ServiceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString host = index.data(VaultTableModel::HOST_ROLE).toString();
    if (host.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The background, selection and border as the sheet draws them, without the text.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString name = cell.text;
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const Palette& colours = StyleRes::palette_in_force();
    QFont small = cell.font;
    small.setPointSizeF(cell.font.pointSizeF() > 0 ? cell.font.pointSizeF() * 0.85 : 8.0);
    const QFontMetrics name_metrics(cell.font);
    const QFontMetrics host_metrics(small);
    const QRect text = option.rect.adjusted(SIDE_PADDING, 0, -SIDE_PADDING, 0);
    const int height = name_metrics.height() + LINE_GAP + host_metrics.height();
    const int top = text.top() + (text.height() - height) / 2;

    painter->save();
    painter->setFont(cell.font);
    painter->setPen(QColor(colours.text_main));
    painter->drawText(QRect(text.left(), top, text.width(), name_metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      name_metrics.elidedText(name, Qt::ElideRight, text.width()));
    painter->setFont(small);
    painter->setPen(QColor(colours.text_dim));
    painter->drawText(QRect(text.left(), top + name_metrics.height() + LINE_GAP, text.width(), host_metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, host_metrics.elidedText(host, Qt::ElideRight, text.width()));
    painter->restore();
}
