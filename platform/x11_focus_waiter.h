#pragma once

#include <QObject>
#include <QtGui/qwindowdefs.h>
#include <QTimer>

#include <memory>

class X11Connection;

// Waits, from the event loop, until a window has the keyboard focus, as it gets it back once the
// vault window is hidden. It asks the X server every POLL_MS, a cost of one round trip, so the
// first key can follow the focus within a few milliseconds.
class X11FocusWaiter : public QObject {
    Q_OBJECT

public:
    static constexpr int POLL_MS = 5;

    explicit X11FocusWaiter(QObject* parent = nullptr);
    ~X11FocusWaiter() override;

    // Starts waiting for the focus to be in window or a window inside it, in place of any wait
    // before; emits focused() as soon as it is (from the event loop, also when it already is),
    // or gave_up() once timeout_ms have passed without. Without X11 it gives up at once.
    void wait_for(WId window, int timeout_ms);
    void cancel();
    bool waiting() const { return timer_.isActive(); }

signals:
    void focused();
    void gave_up();

private:
    void _check();

    std::unique_ptr<X11Connection> x_;
    QTimer timer_;
    WId window_ = 0;
    qint64 deadline_ = 0;
};
