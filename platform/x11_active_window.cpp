/*
 * Tracks the active window through property changes on the X root window. The constructor
 * subscribes before its first reading, so a change between the two still arrives as an event.
 * Repeated events for the same window emit nothing.
 */
#include "platform/x11_active_window.h"

#include "platform/x11_connection.h"

#include <QCoreApplication>

#include <X11/Xlib.h>

X11ActiveWindow::X11ActiveWindow(QObject* parent) : QObject(parent), x_(std::make_unique<X11Connection>()) {
    if (!x_->is_open())
        return;
    active_atom_ = x_->atom("_NET_ACTIVE_WINDOW");
    XSelectInput(x_->display(), x_->root(), PropertyChangeMask);
    x_->listen([this](const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.atom == active_atom_)
            _update();
    });
    _update();
}

X11ActiveWindow::~X11ActiveWindow() = default;

bool X11ActiveWindow::available() const {
    return x_->is_open() && x_->unavailable_reason().isEmpty();
}

QString X11ActiveWindow::title(WId window) const {
    return x_->title(window);
}

void X11ActiveWindow::activate(WId window) const {
    if (x_->is_open())
        x_->activate(window);
}

bool X11ActiveWindow::is_own(WId window) const {
    return window != 0 && x_->process_of(window) == QCoreApplication::applicationPid();
}

void X11ActiveWindow::_update() {
    const WId now = x_->active_window();
    if (now == active_)
        return;
    active_ = now;
    // Going from another program's window 5 to an own window 9 leaves last_foreign_ at 5. Both
    // fields are set before changed() is emitted.
    if (now != 0 && !is_own(now))
        last_foreign_ = now;
    emit changed(now);
}
