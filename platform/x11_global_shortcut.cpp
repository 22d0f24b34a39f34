/*
 * Makes one key combination work whichever program has the focus, by grabbing the key on the X
 * root window and emitting activated() when it is pressed. set_shortcut() translates the Qt
 * combination into a keycode and a modifier mask, grabs them and learns from sync() whether the
 * server agreed. keycode_ and modifiers_ describe the grab held now, with keycode_ 0 for none; the
 * event handler and turn_off() go by them.
 */
#include "platform/x11_global_shortcut.h"

#include "platform/x11_connection.h"

#include <QKeySequence>

#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>

namespace {

// Letters, digits and function keys run in the same order in Qt and X, so an offset is enough:
// Key_C is Key_A + 2 and gives XK_a + 2, which is XK_c.
KeySym keysym_of(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    static constexpr std::pair<Qt::Key, KeySym> others[] = {
        {Qt::Key_Space, XK_space},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},
        {Qt::Key_PageUp, XK_Prior},
        {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Comma, XK_comma},
        {Qt::Key_Period, XK_period},
        {Qt::Key_Slash, XK_slash},
        {Qt::Key_Minus, XK_minus},
        {Qt::Key_Equal, XK_equal},
        {Qt::Key_Semicolon, XK_semicolon},
        {Qt::Key_Backslash, XK_backslash},
    };
    for (const auto& [qt_key, keysym] : others)
        if (qt_key == key)
            return keysym;
    return NoSymbol;
}

// The keyboard map decides which modifier bit a key sets; usual stands in when the map names none.
unsigned int modifier_of(Display* display, KeySym keysym, unsigned int usual) {
    const unsigned int mask = XkbKeysymToModifiers(display, keysym);
    return mask != 0 ? mask : usual;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(QObject* parent) : QObject(parent), x_(std::make_unique<X11Connection>()) {
    if (!x_->is_open())
        return;
    // Held keys then repeat as presses alone, which the press flag below ignores, instead of
    // release and press pairs that would read as new presses.
    XkbSetDetectableAutoRepeat(x_->display(), True, nullptr);
    x_->listen([this](const XEvent& event) {
        if ((event.type != KeyPress && event.type != KeyRelease) || keycode_ == 0 || event.xkey.keycode != keycode_)
            return;
        if (event.type == KeyRelease) {
            pressed_ = false;
            return;
        }
        const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | modifiers_;
        // With Ctrl+K set, a state of ControlMask | Mod2Mask from Num Lock is reduced to
        // ControlMask and matches, while an added Shift stays in and does not.
        if ((event.xkey.state & relevant & ~(LockMask | num_lock_)) != modifiers_ || pressed_)
            return;
        pressed_ = true;
        emit activated();
    });
}

X11GlobalShortcut::~X11GlobalShortcut() {
    turn_off();
}

bool X11GlobalShortcut::set_shortcut(QKeyCombination combination) {
    // The old grab goes first, so after a false return no shortcut is in force, not even the
    // previous one.
    turn_off();
    const QString name = QKeySequence(combination).toString(QKeySequence::NativeText);
    if (const QString reason = x_->unavailable_reason(); !reason.isEmpty()) {
        problem_ = QStringLiteral("Global shortcuts need an X11 session; ") + reason;
        return false;
    }
    Display* display = x_->display();
    const Qt::KeyboardModifiers wanted = combination.keyboardModifiers();
    unsigned int modifiers = 0;
    if (wanted & Qt::ShiftModifier)
        modifiers |= ShiftMask;
    if (wanted & Qt::ControlModifier)
        modifiers |= ControlMask;
    if (wanted & Qt::AltModifier)
        modifiers |= modifier_of(display, XK_Alt_L, Mod1Mask);
    if (wanted & Qt::MetaModifier)
        modifiers |= modifier_of(display, XK_Super_L, Mod4Mask);
    const Qt::Key key = combination.key();
    const bool function_key = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    // Shift alone does not count as a modifier here: Shift+K is refused, while F9 alone or Ctrl+K
    // passes.
    if (!function_key && (modifiers & ~ShiftMask) == 0) {
        problem_ = QStringLiteral("%1 would take that key from every program: a global shortcut needs Ctrl, Alt or "
                                  "the logo key.")
                       .arg(name);
        return false;
    }
    const KeySym keysym = keysym_of(key);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
        problem_ = QStringLiteral("%1 cannot be a global shortcut: the keyboard has no such key.").arg(name);
        return false;
    }
    // _grab() reads keycode_ and num_lock_, so both are set before it is called.
    keycode_ = code;
    modifiers_ = modifiers;
    num_lock_ = modifier_of(display, XK_Num_Lock, Mod2Mask);
    _grab(modifiers, true);
    // XGrabKey reports no result itself; a refusal arrives later as an X error, which sync() waits
    // for.
    if (!x_->sync()) {
        // Another client holds one of the variants; give back those that were had.
        _grab(modifiers, false);
        x_->sync();
        keycode_ = 0;
        modifiers_ = 0;
        problem_ = QStringLiteral("%1 is already used by another program.").arg(name);
        return false;
    }
    shortcut_ = combination;
    problem_.clear();
    return true;
}

void X11GlobalShortcut::turn_off() {
    if (keycode_ != 0) {
        _grab(modifiers_, false);
        x_->sync();
    }
    keycode_ = 0;
    modifiers_ = 0;
    // The release of a key that is no longer grabbed may not arrive here, and a flag left true
    // would swallow the first press of the next shortcut.
    pressed_ = false;
    shortcut_ = QKeyCombination();
}

void X11GlobalShortcut::_grab(unsigned int modifiers, bool grab) {
    Display* display = x_->display();
    const Window root = x_->root();
    // X compares a grab's modifiers exactly, lock keys included. Ctrl+K is therefore grabbed
    // plain, with Caps Lock, with Num Lock and with both; the plain grab alone would not fire
    // while Num Lock is on.
    for (unsigned int locks : {0u, unsigned(LockMask), num_lock_, unsigned(LockMask) | num_lock_}) {
        if (grab)
            XGrabKey(display, static_cast<int>(keycode_), modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(display, static_cast<int>(keycode_), modifiers | locks, root);
    }
}
