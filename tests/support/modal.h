#pragma once

#include <QString>

#include <functional>

class QWidget;
class QMessageBox;

// Modal boxes and dialogs run their own event loop. These helpers answer the next modal widget
// from inside that loop: arm one before the call that opens it.
namespace Modal {

// Calls action with the next widget that becomes QApplication::activeModalWidget() and is not
// already modal when arming (polled every 10 ms for up to timeout_ms).
void answer(std::function<void(QWidget*)> action, int timeout_ms = 5000);

// Records title, text and icon of the next QMessageBox, then presses the button with the given
// standard role (QMessageBox::StandardButton value; 0 presses the default/escape button).
struct BoxSeen {
    bool seen = false;
    QString title;
    QString text;
    int icon = 0;
    QString style_sheet;
};
void answer_box(BoxSeen* seen, int standard_button = 0, int timeout_ms = 5000);

} // namespace Modal
