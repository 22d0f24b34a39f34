/*
 * Starts Xvfb, reads the display number it reports through a pipe, then starts openbox on that
 * display and polls the root window until openbox has announced itself. The constructor does all
 * of this and blocks meanwhile; one deadline covers both waits. A failing step leaves its reason
 * in error_, which is what started() tests, and the constructor then ends whatever was running.
 * Otherwise the destructor ends both children, the window manager before the server it depends on.
 */
#include "support/xvfb_display.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int START_TIMEOUT_MS = 15000;

// Takes the strings by value because argv points into them, and they must stay alive until
// posix_spawnp returns. Gives -1 on failure.
pid_t spawn(std::vector<std::string> arguments, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits after the signal so that no zombie stays behind. Setting pid to -1 makes a second call do
// nothing, as when the destructor follows a failed start.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool running(pid_t pid) {
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

} // namespace

XvfbDisplay::XvfbDisplay() {
    _start();
    if (!started()) {
        end(window_manager_);
        end(server_);
    }
}

XvfbDisplay::~XvfbDisplay() {
    end(window_manager_);
    end(server_);
}

void XvfbDisplay::use() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void XvfbDisplay::_start() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb needs just the write end, which it inherits under the number passed to -displayfd.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // -displayfd picks a free display and reports its number, so parallel suites never collide;
    // no TCP, so nothing but this machine's sockets reaches it.
    server_ =
        spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
              &actions);
    // With the parent's copy closed, read() sees the end of the pipe if Xvfb dies, instead of
    // waiting out the deadline.
    close(pipe_fds[1]);
    if (server_ < 0) {
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[0]);
        error_ = "Xvfb could not be started (tools/install.sh --test installs it)";
        return;
    }
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    // The newline marks a complete number: "12\n" becomes ":12", while a "1" cut short is refused
    // below.
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        char c = 0;
        if (read(pipe_fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(pipe_fds[0]);
    if (number.empty() || number.back() != '\n') {
        posix_spawn_file_actions_destroy(&actions);
        error_ = "Xvfb did not report its display";
        return;
    }
    number.pop_back();
    name_ = ":" + number;

    // spawn() passes on environ, so openbox finds its display through this variable.
    setenv("DISPLAY", name_.c_str(), 1);
    window_manager_ = spawn({"openbox", "--sm-disable"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (window_manager_ < 0) {
        error_ = "openbox could not be started (tools/install.sh --test installs it)";
        return;
    }

    // The window manager is ready once it has announced itself on the root window.
    Display* display = XOpenDisplay(name_.c_str());
    if (!display) {
        error_ = "the new display cannot be opened";
        return;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready_wm = false;
    // Stops early when openbox has exited, since the property would then not appear.
    while (!ready_wm && std::chrono::steady_clock::now() < deadline && running(window_manager_)) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            items > 0)
            ready_wm = true;
        if (data)
            XFree(data);
        if (!ready_wm)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    if (!ready_wm)
        error_ = "openbox did not take the screen";
}
