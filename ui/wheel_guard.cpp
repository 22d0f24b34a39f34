#include "ui/wheel_guard.h"

#include <QEvent>
#include <QWidget>

WheelGuard::WheelGuard(QWidget* guarded) : QObject(guarded), guarded_(guarded) {}

void WheelGuard::guard(QWidget* widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelGuard(widget));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == guarded_ && event->type() == QEvent::Wheel && !guarded_->hasFocus()) {
        // Ignored and taken: the application hands an ignored wheel event on to the parent.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
