/*
 * Reads the Caps Lock state from the X server, giving no value when the platform is not xcb or the
 * query fails.
 */
#include "platform/caps_lock.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

std::optional<bool> CapsLock::is_on() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    // locked_mods leaves out modifiers that are merely held down.
    return (state.locked_mods & LockMask) != 0;
}
