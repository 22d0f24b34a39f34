/*
 * Polls for the keyboard focus with a single-shot timer that each unsuccessful check starts again.
 * A new wait simply overwrites the window and deadline of the last.
 */
#include "platform/x11_focus_waiter.h"

#include "platform/x11_connection.h"

#include <QDeadlineTimer>

X11FocusWaiter::X11FocusWaiter(QObject* parent) : QObject(parent), x_(std::make_unique<X11Connection>()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &X11FocusWaiter::_check);
}

X11FocusWaiter::~X11FocusWaiter() = default;

void X11FocusWaiter::wait_for(WId window, int timeout_ms) {
    window_ = window;
    deadline_ = QDeadlineTimer(timeout_ms).deadline();
    timer_.start(0);
}

void X11FocusWaiter::cancel() {
    timer_.stop();
}

void X11FocusWaiter::_check() {
    const unsigned long focus = x_->focus_window();
    const bool inside = x_->is_inside(focus, window_);
    x_->sync();
    if (inside) {
        emit focused();
        return;
    }
    // Tested after the focus, so a timeout of 0 still gets one check.
    if (!x_->is_open() || QDeadlineTimer::current().deadline() >= deadline_) {
        emit gave_up();
        return;
    }
    timer_.start(POLL_MS);
}
