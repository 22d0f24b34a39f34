#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;
union _XEvent;

// A connection of the program's own to the X server its windows are shown on, for the classes
// that reach other programs' windows (typing, the active window, a global shortcut), with the
// questions they ask about windows. Xlib stays out of every header but the .cpp files. A failed request never ends the
// program: errors on these connections are collected and reported by sync().
class X11Connection {
public:
    // To the display the program's windows are on; not open when the program does not run on
    // X11 or the display cannot be reached.
    X11Connection();
    // To the named display (":5"); for tests and tools that run beside a display.
    explicit X11Connection(const QByteArray& display_name);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool is_open() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    unsigned long root() const;
    unsigned long atom(const char* name) const;

    // Why the program's windows are not on a reachable X display, as the end of a sentence
    // ("this is Wayland."), or empty when they are.
    QString unavailable_reason() const;
    static QString unavailable_reason(const QString& platform_name, bool display_reached);

    // The window the window manager calls active (EWMH _NET_ACTIVE_WINDOW), 0 when it names none.
    unsigned long active_window() const;
    // Asks the window manager to make the window active, as a person's click on it would.
    void activate(unsigned long window) const;
    // The window that has the keyboard focus: 0 for none, POINTER_ROOT when the focus follows the
    // pointer.
    unsigned long focus_window() const;
    static constexpr unsigned long POINTER_ROOT = 1;
    // Whether window is ancestor or lies inside it.
    bool is_inside(unsigned long window, unsigned long ancestor) const;
    // The title a window shows (_NET_WM_NAME in UTF-8, else WM_NAME); empty for a window that is
    // gone or has none.
    QString title(unsigned long window) const;
    // The process that owns the window, from _NET_WM_PID of the window or of the nearest window
    // around it that has one; -1 when none says.
    qint64 process_of(unsigned long window) const;

    // Sends every request and waits until the server has handled them; false when one of them
    // failed since the last call. Hands the events that arrived meanwhile to the listener.
    bool sync();

    // Calls handler for every event that arrives on this connection, from the event loop.
    void listen(std::function<void(const _XEvent&)> handler);

private:
    void _open(const QByteArray& display_name);
    void _dispatch();

    Display* display_ = nullptr;
    std::function<void(const _XEvent&)> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool dispatching_ = false;
};
