/*
 * Counts down an interval and reports input seen through an event filter on the whole application.
 * Input does not restart the count here: whoever hears activity() must call start() again.
 */
#include "ui/inactivity_timer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

InactivityTimer::InactivityTimer(QObject* parent) : QObject(parent), timer_(std::make_unique<QTimer>()) {
    // Repeats, so expired() comes again after each further interval until stop().
    timer_->setSingleShot(false);
    connect(timer_.get(), &QTimer::timeout, this, &InactivityTimer::expired);
}

InactivityTimer::~InactivityTimer() {
    stop();
}

void InactivityTimer::start(qint64 minutes) {
    // Clamped before multiplying: the most, 35791 minutes, gives 2147460000 ms, which still fits
    // an int.
    timer_->start(int(std::clamp(minutes, MIN_MINUTES, MAX_MINUTES) * 60 * 1000));
    if (!watching_) {
        QCoreApplication::instance()->installEventFilter(this);
        watching_ = true;
    }
}

void InactivityTimer::stop() {
    timer_->stop();
    // The application object may already be gone when the destructor calls this.
    if (watching_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    watching_ = false;
}

bool InactivityTimer::is_active() const {
    return timer_->isActive();
}

bool InactivityTimer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        emit activity();
        break;
    default:
        break;
    }
    // The event is only watched, and goes on to its receiver.
    return QObject::eventFilter(watched, event);
}
