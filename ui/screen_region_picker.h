#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

class QScreen;

// A picture of the whole screen laid over it, on which the person drags a rectangle around what
// they want read (a QR code in a browser, say). Escape or a click without dragging gives nothing.
class ScreenRegionPicker : public QDialog {
    Q_OBJECT

public:
    ScreenRegionPicker(const QImage& shot, QScreen* screen, QWidget* parent = nullptr);

    // The part of the screen the person chose, as it looked when the picker opened; nullopt
    // when they chose none or the screen cannot be read.
    static std::optional<QImage> pick(QScreen* screen, QWidget* parent);

    // The rectangle dragged, in the picker's (the screen's logical) coordinates.
    QRect chosen() const { return chosen_; }
    // The chosen part of the picture, in its own pixels.
    QImage chosen_part() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage shot_;
    QPoint start_;
    QRect chosen_;
    bool dragging_ = false;
};
