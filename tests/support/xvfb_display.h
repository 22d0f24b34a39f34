#pragma once

#include <string>

#include <sys/types.h>

// A private X server (Xvfb on a display number it picks itself) with a window manager (openbox),
// for suites and benchmarks that need real windows, focus and key events. It is started before
// the application object exists, so it uses plain processes rather than QProcess; both are
// ended when the object goes. Ready once the window manager has taken the screen.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool started() const { return error_.empty(); }
    // Why it did not start.
    const std::string& error() const { return error_; }
    // ":N".
    const std::string& name() const { return name_; }

    // Points this process and the children it starts at the display, on Qt's X11 platform.
    void use() const;

private:
    void _start();

    pid_t server_ = -1;
    pid_t window_manager_ = -1;
    std::string name_;
    std::string error_;
};
