/*
 * Takes a picture of a screen, lays it over that screen and cuts out the rectangle the person
 * drags. pick() runs the whole exchange: it grabs the picture, opens the dialog and waits. The
 * mouse handlers keep chosen_ in widget coordinates and end the dialog on release, and
 * chosen_part() then converts the rectangle to the picture's pixels.
 */
#include "ui/screen_region_picker.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScreen>

#include <cmath>

namespace {

// Smaller than this is a click, not a choice.
constexpr int MIN_SIDE = 4;

} // namespace

ScreenRegionPicker::ScreenRegionPicker(const QImage& shot, QScreen* screen, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), shot_(shot) {
    setWindowTitle(tr("Choose the QR Code"));
    setCursor(Qt::CrossCursor);
    setToolTip(tr("Drag around the QR code; Escape cancels"));
    // Covers the screen exactly, so positions in the widget match positions in the picture up to
    // scale.
    setGeometry(screen->geometry());
}

std::optional<QImage> ScreenRegionPicker::pick(QScreen* screen, QWidget* parent) {
    if (!screen)
        return std::nullopt;
    // Grabbed before the picker exists, so the picker cannot appear in its own picture.
    const QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull())
        return std::nullopt;
    QPointer<ScreenRegionPicker> picker(new ScreenRegionPicker(shot, screen, parent));
    picker->showFullScreen();
    const bool chosen = picker->exec() == QDialog::Accepted;
    // Gone with its parent when a lock closed the dialog meanwhile.
    if (!picker)
        return std::nullopt;
    std::optional<QImage> part;
    // Copied out before the picker, which owns the picture, is deleted.
    if (chosen)
        part = picker->chosen_part();
    delete picker;
    return part;
}

QImage ScreenRegionPicker::chosen_part() const {
    // The picture has the screen's device pixels; the rectangle is in logical ones.
    const qreal scale = width() > 0 ? qreal(shot_.width()) / width() : 1.0;
    // With a picture 2880 pixels wide on a widget 1440 wide, scale is 2, and a 100 by 50 choice at
    // (10, 20) becomes 200 by 100 at (20, 40). The horizontal ratio serves both axes; fractions
    // round the corner down and the size up.
    const QRect pixels(int(std::floor(chosen_.x() * scale)), int(std::floor(chosen_.y() * scale)),
                       int(std::ceil(chosen_.width() * scale)), int(std::ceil(chosen_.height() * scale)));
    // A drag can run past the screen's edge, and copy() would fill the part outside the picture
    // with blank pixels.
    return shot_.copy(pixels.intersected(shot_.rect()));
}

void ScreenRegionPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), shot_);
    // Dimmed outside the choice, so the person sees what will be read.
    const QColor dim(0, 0, 0, 110);
    if (chosen_.isEmpty()) {
        painter.fillRect(rect(), dim);
        return;
    }
    const QRegion outside = QRegion(rect()).subtracted(QRegion(chosen_));
    for (const QRect& part : outside)
        painter.fillRect(part, dim);
    painter.setPen(QPen(QColor(80, 160, 255), 2));
    // drawRect() draws its right and bottom lines one pixel beyond the rectangle's size, so it is
    // shrunk by one.
    painter.drawRect(chosen_.adjusted(0, 0, -1, -1));
}

void ScreenRegionPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    start_ = event->position().toPoint();
    chosen_ = QRect();
    update();
}

void ScreenRegionPicker::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    // Normalised because a drag up or to the left gives a negative width or height.
    chosen_ = QRect(start_, event->position().toPoint()).normalized();
    update();
}

void ScreenRegionPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    chosen_ = QRect(start_, event->position().toPoint()).normalized();
    // Both corners count as inside, so a click without movement is 1 by 1 and is rejected; so is a
    // 200 by 3 strip.
    if (chosen_.width() < MIN_SIDE || chosen_.height() < MIN_SIDE) {
        reject();
        return;
    }
    accept();
}
