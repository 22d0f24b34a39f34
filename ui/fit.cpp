#include "ui/fit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

void Fit::fixed_width(QWidget* widget, int width) {
    // Size hints count the sheet's font and padding only after polishing.
    widget->ensurePolished();
    QSize needed = widget->minimumSizeHint();
    if (!needed.isValid())
        needed = widget->sizeHint();
    widget->setFixedWidth(std::max(width, needed.width()));
    // Wrapped labels need more height at that width than the layout's minimum says; a window
    // with several of them would squeeze the rest.
    if (QLayout* layout = widget->layout(); layout && layout->hasHeightForWidth())
        widget->setMinimumHeight(layout->totalHeightForWidth(widget->width()));
}

QPixmap Fit::image(const QString& path, int side) {
    QPixmap pixmap(path);
    if (pixmap.isNull())
        return pixmap;
    const qreal ratio = qApp->devicePixelRatio();
    pixmap = pixmap.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QScrollArea* Fit::scroll_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab walks the controls inside, and the area scrolls each into view; a stop on the area
    // itself would show nothing and have no name to say.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setSingleStep(15);
    layout->addWidget(scroll);
    return scroll;
}
