#include "ui/fit.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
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

QScrollArea* Fit::scroll_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setSingleStep(15);
    layout->addWidget(scroll);
    return scroll;
}
