#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A private X display (Xvfb on a display number it picks itself) with a window manager (openbox),
// for suites, benchmarks and tools that drive windows as a person's keyboard and mouse do:
// xdotool's keys go to whichever window and widget has the focus, so a focus fault shows. It can
// be started before the application object exists (the process itself then joins it with use())
// or after it (for a program started as a child, with environment()). Both servers end with the
// object.
class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // False when Xvfb, openbox or xdotool is missing or does not come up; why() says which.
    // Ready once the window manager has taken the screen.
    bool start();
    const QString& why() const { return why_; }
    // ":N".
    const QString& name() const { return name_; }

    // Points this process and the children it starts at the display, on Qt's X11 platform; called
    // before the application object is made.
    void use() const;
    // env with this display and the X platform, for a program to be started on it.
    QProcessEnvironment environment(QProcessEnvironment env) const;

    // xdotool on this display; false when it failed. The event loop of this process runs
    // meanwhile, so that its own windows can answer the window manager.
    bool xdotool(const QStringList& arguments) const;
    // Types text into the window and widget that have the focus, key by key.
    bool type(const QString& text) const;
    // Presses and releases the keys named as xdotool names them ("Return", "Tab", "ctrl+l"), one
    // argument for each key stroke.
    bool key(const QString& keys) const;
    // Moves the pointer to a point of the screen and clicks the button there (1 left, 4 and 5 the
    // wheel's two directions) the given number of times.
    bool click_at(int x, int y, int button = 1, int repeat = 1) const;
    // The title of the window that has the focus; empty when none has.
    QString active_window_title() const;
    // How many mapped windows have exactly this title.
    int windows_titled(const QString& title) const;

private:
    QString _run(const QStringList& arguments, bool* ok) const;
    void _stop();

    pid_t server_ = -1;
    pid_t window_manager_ = -1;
    QString name_;
    QString why_;
};
