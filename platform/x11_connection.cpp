#include "platform/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <map>
#include <optional>

namespace {

// The first error of each of the program's own connections since its last sync(), 0 for none.
std::map<Display*, int>& pending_errors() {
    static std::map<Display*, int> errors;
    return errors;
}

XErrorHandler previous_handler = nullptr;

// Xlib's default handler ends the process; a window that closes while it is being looked at is
// an everyday event here, not a reason to exit.
int record_error(Display* display, XErrorEvent* event) {
    auto& errors = pending_errors();
    if (const auto found = errors.find(display); found != errors.end()) {
        if (found->second == 0)
            found->second = event->error_code;
        return 0;
    }
    return previous_handler ? previous_handler(display, event) : 0;
}

QByteArray programs_display_name() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display* display = x11->display())
            return DisplayString(display);
    return qgetenv("DISPLAY");
}

} // namespace

X11Connection::X11Connection() {
    const QByteArray name = programs_display_name();
    if (!name.isEmpty())
        _open(name);
}

X11Connection::X11Connection(const QByteArray& display_name) {
    _open(display_name);
}

X11Connection::~X11Connection() {
    notifier_.reset();
    if (display_) {
        XCloseDisplay(display_);
        pending_errors().erase(display_);
    }
}

void X11Connection::_open(const QByteArray& display_name) {
    static const bool installed = [] {
        previous_handler = XSetErrorHandler(record_error);
        return true;
    }();
    Q_UNUSED(installed);
    display_ = XOpenDisplay(display_name.constData());
    if (display_)
        pending_errors()[display_] = 0;
}

unsigned long X11Connection::root() const {
    return display_ ? DefaultRootWindow(display_) : 0;
}

unsigned long X11Connection::atom(const char* name) const {
    return display_ ? XInternAtom(display_, name, False) : 0;
}

QString X11Connection::unavailable_reason() const {
    return unavailable_reason(qGuiApp ? QGuiApplication::platformName() : QString(), is_open());
}

QString X11Connection::unavailable_reason(const QString& platform_name, bool display_reached) {
    if (platform_name.startsWith(QLatin1String("wayland")))
        return QStringLiteral("this is Wayland.");
    if (platform_name != QLatin1String("xcb"))
        return QStringLiteral("the program runs on the \u201C%1\u201D platform.").arg(platform_name);
    if (!display_reached)
        return QStringLiteral("there is no X display.");
    return {};
}

namespace {

// One property of a window as bytes, or nothing when the window is gone or lacks it.
std::optional<QByteArray> property(Display* display, Window window, Atom name, Atom type, int format) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Long enough for any title a window manager shows; longer ones are cut.
    constexpr long LONGEST = 4096;
    const int rc = XGetWindowProperty(display, window, name, 0, LONGEST, False, type, &actual_type, &actual_format,
                                      &items, &after, &data);
    std::optional<QByteArray> result;
    if (rc == Success && data && actual_type == type && actual_format == format) {
        // Xlib hands 32-bit items as longs.
        const std::size_t size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        result = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items * size));
    }
    if (data)
        XFree(data);
    return result;
}

std::optional<unsigned long> cardinal(Display* display, Window window, Atom name, Atom type) {
    const std::optional<QByteArray> bytes = property(display, window, name, type, 32);
    if (!bytes || bytes->size() < qsizetype(sizeof(long)))
        return std::nullopt;
    unsigned long value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

Window parent_of(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent == root ? 0 : parent;
}

} // namespace

unsigned long X11Connection::active_window() const {
    if (!display_)
        return 0;
    return cardinal(display_, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW).value_or(0);
}

void X11Connection::activate(unsigned long window) const {
    if (!display_ || window == 0)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    // Source 2, a pager: the person asked for it, so the window manager's focus-stealing rules
    // (which go by the toolkit's last input time, older than the shortcut's key) do not apply.
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

unsigned long X11Connection::focus_window() const {
    if (!display_)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    static_assert(POINTER_ROOT == PointerRoot);
    return focus;
}

bool X11Connection::is_inside(unsigned long window, unsigned long ancestor) const {
    if (!display_ || window == 0 || ancestor == 0)
        return false;
    for (Window w = window; w != 0; w = parent_of(display_, w))
        if (w == ancestor)
            return true;
    return false;
}

QString X11Connection::title(unsigned long window) const {
    if (!display_ || window == 0)
        return {};
    if (const auto name = property(display_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8))
        return QString::fromUtf8(*name);
    if (const auto name = property(display_, window, XA_WM_NAME, XA_STRING, 8))
        return QString::fromLatin1(*name);
    return {};
}

qint64 X11Connection::process_of(unsigned long window) const {
    if (!display_)
        return -1;
    const Atom pid = atom("_NET_WM_PID");
    for (Window w = window; w != 0 && w != PointerRoot; w = parent_of(display_, w))
        if (const auto value = cardinal(display_, w, pid, XA_CARDINAL))
            return static_cast<qint64>(*value);
    return -1;
}

bool X11Connection::sync() {
    if (!display_)
        return false;
    XSync(display_, False);
    int& error = pending_errors()[display_];
    const bool clean = error == 0;
    error = 0;
    _dispatch();
    return clean;
}

void X11Connection::listen(std::function<void(const _XEvent&)> handler) {
    handler_ = std::move(handler);
    if (!display_ || notifier_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { _dispatch(); });
    _dispatch();
}

void X11Connection::_dispatch() {
    // A handler that syncs comes back here; the outer loop goes on with the events in order.
    if (!handler_ || dispatching_)
        return;
    dispatching_ = true;
    // XPending reads what the socket holds; events that Xlib queued while waiting for a reply
    // never wake the notifier, so every sync() comes here as well.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handler_(event);
    }
    dispatching_ = false;
}
