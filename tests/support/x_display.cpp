/*
 * Runs a private X server with a window manager and drives the windows on it through xdotool.
 * start() brings up Xvfb, learns its display number through a pipe, then starts openbox on that
 * display and waits until it manages the screen; a failure stops what was started and leaves the
 * reason in why_. The input and query methods all go through _run(), which points xdotool at
 * name_, so they need a successful start() but not use().
 */
#include "support/x_display.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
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
constexpr int XDOTOOL_TIMEOUT_MS = 15000;

// Plain processes rather than QProcess: the display may be started before the application object.
pid_t spawn(std::vector<std::string> arguments, posix_spawn_file_actions_t* actions) {
    // The pointers refer into the strings of arguments, which is this function's own copy and
    // lives until the spawn call has returned. The list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits after the signal so that no zombie process stays behind. Resetting pid makes a second call
// do nothing, as when start() fails and the destructor stops everything again.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool running(pid_t pid) {
    // With WNOHANG, waitpid returns 0 while the child is still running and its pid once it has
    // ended.
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// The display number Xvfb writes to fd once it listens; empty when none comes in time.
std::string read_display_number(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string number;
    pollfd ready{fd, POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        // The time left is worked out anew for each byte, so a number that arrives slowly cannot
        // stretch the wait past the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0)
            return {};
        // Reads one byte at a time up to the newline, which marks the number as complete: "99\n"
        // gives "99", and start() makes ":99" of it.
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return {};
        number += c;
    }
    number.pop_back();
    return number;
}

// The window manager is ready once it has announced itself on the root window.
bool window_manager_ready(const std::string& name, pid_t window_manager,
                          std::chrono::steady_clock::time_point deadline) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline && running(window_manager)) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Asks for a single 32-bit unit, enough to tell whether the property exists: items stays 0
        // while no window manager has set it.
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            items > 0)
            ready = true;
        if (data)
            XFree(data);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return ready;
}

} // namespace

XDisplay::~XDisplay() {
    _stop();
}

void XDisplay::_stop() {
    // The window manager goes first, while its display still exists.
    end(window_manager_);
    end(server_);
}

bool XDisplay::start() {
    // Looks for all three tools before anything is started, so a missing one is reported by name
    // and leaves nothing to clean up.
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            why_ = QStringLiteral("%1 is not installed (tools/install.sh --test installs it)").arg(tool);
            return false;
        }
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        why_ = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the write end, whose number it gets as an argument. That descriptor
    // stays open across the spawn because pipe() sets no close-on-exec flag.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // -displayfd picks a free display and reports its number, so parallel suites never collide;
    // no TCP, so nothing but this machine's sockets reaches it.
    server_ =
        spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
              &actions);
    // This process must give up its write end: only then does an Xvfb that exits early show up as
    // end of file in read_display_number() instead of a wait for the full timeout.
    close(pipe_fds[1]);
    // One deadline covers both the server and the window manager.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    const std::string number = server_ < 0 ? std::string() : read_display_number(pipe_fds[0], deadline);
    close(pipe_fds[0]);
    if (number.empty()) {
        posix_spawn_file_actions_destroy(&actions);
        why_ = server_ < 0 ? QStringLiteral("Xvfb could not be started")
                           : QStringLiteral("Xvfb did not report its display");
        _stop();
        return false;
    }
    name_ = QLatin1Char(':') + QString::fromStdString(number);

    // The window manager joins the new display; this process keeps its own until use().
    const QByteArray previous = qgetenv("DISPLAY");
    // The child inherits the environment of this process, so DISPLAY is changed just for the spawn
    // and then put back. A null previous value means that it was not set at all, which differs
    // from set but empty.
    setenv("DISPLAY", qPrintable(name_), 1);
    window_manager_ = spawn({"openbox", "--sm-disable"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (previous.isNull())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previous.constData(), 1);
    if (window_manager_ < 0 || !window_manager_ready(name_.toStdString(), window_manager_, deadline)) {
        why_ = QStringLiteral("openbox did not take the screen of ") + name_;
        _stop();
        return false;
    }
    return true;
}

void XDisplay::use() const {
    // Qt reads both variables when the application object is created, so this has to be called
    // before that.
    setenv("DISPLAY", qPrintable(name_), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

QProcessEnvironment XDisplay::environment(QProcessEnvironment env) const {
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QString XDisplay::_run(const QStringList& arguments, bool* ok) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    process.setProcessEnvironment(env);
    // An event loop rather than a blocking wait, so that windows of this very process can react to
    // the input while xdotool is still running.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(XDOTOOL_TIMEOUT_MS, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xdotool"), arguments);
    // A failed start can report its error from within start(), before the loop runs; entering the
    // loop then would wait for the whole timeout.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running at this point means that the timer ended the loop. The process is killed and
    // waited for, because a QProcess must not be destroyed while its program runs.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        *ok = false;
        return {};
    }
    *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool XDisplay::xdotool(const QStringList& arguments) const {
    bool ok = false;
    _run(arguments, &ok);
    return ok;
}

bool XDisplay::type(const QString& text) const {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool XDisplay::key(const QString& keys) const {
    return xdotool({QStringLiteral("key"), keys});
}

bool XDisplay::click_at(int x, int y, int button, int repeat) const {
    // Move and click are chained in one xdotool run, so no second process has to start between
    // them. A repeat of 2 makes a double click.
    return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("--repeat"), QString::number(repeat), QString::number(button)});
}

QString XDisplay::active_window_title() const {
    bool ok = false;
    const QString title = _run({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &ok);
    return ok ? title : QString();
}

int XDisplay::windows_titled(const QString& title) const {
    bool ok = false;
    // The anchors demand the whole title: a search for "Vault" does not count a window called
    // "Vault settings". The search prints one window ID per line, and the lines are counted.
    const QString ids = _run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^%1$").arg(title)},
                             &ok);
    // xdotool reports a search without a match as a failure, so that case gives 0 as well.
    return ok ? int(ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : 0;
}
