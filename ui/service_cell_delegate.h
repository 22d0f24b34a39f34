#pragma once

#include <QStyledItemDelegate>

class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

// The service cell of the credential table: the service's name, and beneath it, smaller and
// dimmer, the host of the credential's address when it has one, so that two accounts of one
// name on different sites are told apart without widening the table.
class ServiceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
