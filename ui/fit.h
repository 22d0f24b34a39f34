#pragma once

class QPixmap;
class QScrollArea;
class QString;
class QWidget;

// Keeps what a screen shows whole at every window size: widths given as fixed numbers never cut a
// text, and a screen taller than the room it gets scrolls instead of squashing its widgets.
class Fit {
public:
    Fit() = delete;

    // Fixes the widget's width at width, or at the least width its content needs once polished
    // under the style sheets in force, when that is more. The sheet's fonts and paddings decide
    // how much room a text really needs.
    static void fixed_width(QWidget* widget, int width);

    // Gives page a layout holding only a frameless vertical scroll area, which resizes its widget
    // with itself and never scrolls sideways; the caller sets the widget.
    static QScrollArea* scroll_page(QWidget* page);

    // The image at path, side by side pixels of the layout, made from as many device pixels as
    // the screens have for them: sharp at 200 % too. Null when the file cannot be read.
    static QPixmap image(const QString& path, int side);
};
