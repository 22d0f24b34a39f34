#include "platform/x11_typist.h"

#include "platform/x11_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <utility>

#include <unistd.h>

namespace {

// The keysym of a character: Latin-1 ones are their own code, every other one is the Unicode
// keysym that X clients turn back into the character.
KeySym keysym_of(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    return 0x01000000 | c;
}

// Modifiers held down by hand; Lock is a locked state, not a key held.
constexpr unsigned int HELD_MODIFIERS = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

} // namespace

// The keyboard map of one typing run: which key code (with or without Shift) gives each keysym,
// the key codes that give nothing and may be borrowed, and the state put right for typing.
struct X11Typist::Keyboard {
    enum class Result { Typed, NoSpareCode, NoCodeAtAll };

    Display* display;
    std::map<KeySym, std::pair<KeyCode, bool>> symbols;
    std::vector<KeyCode> spare;
    std::map<KeySym, KeyCode> borrowed;
    KeyCode shift = 0;
    KeyCode tab = 0;
    KeyCode enter = 0;
    KeyCode caps_lock = 0;
    bool caps_was_on = false;
    int group_before = 0;

    explicit Keyboard(Display* d) : display(d) {
        int min = 0;
        int max = 0;
        XDisplayKeycodes(display, &min, &max);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
        if (!map)
            return;
        // Keys without Shift first, so that a character on both kinds of key is typed plainly.
        for (int code = min; code <= max; ++code) {
            const KeySym* syms = map + (code - min) * per;
            bool empty = true;
            for (int i = 0; i < per; ++i)
                empty = empty && syms[i] == NoSymbol;
            if (empty)
                spare.push_back(static_cast<KeyCode>(code));
            else if (syms[0] != NoSymbol)
                symbols.try_emplace(syms[0], static_cast<KeyCode>(code), false);
        }
        shift = XKeysymToKeycode(display, XK_Shift_L);
        for (int code = min; code <= max && shift != 0; ++code) {
            const KeySym* syms = map + (code - min) * per;
            if (syms[0] == NoSymbol)
                continue;
            KeySym shifted = per > 1 ? syms[1] : NoSymbol;
            // A letter listed alone is shifted to its capital.
            if (shifted == NoSymbol) {
                KeySym lower = 0;
                KeySym upper = 0;
                XConvertCase(syms[0], &lower, &upper);
                shifted = upper != lower ? upper : NoSymbol;
            }
            if (shifted != NoSymbol)
                symbols.try_emplace(shifted, static_cast<KeyCode>(code), true);
        }
        XFree(map);
        tab = XKeysymToKeycode(display, XK_Tab);
        enter = XKeysymToKeycode(display, XK_Return);
        caps_lock = XKeysymToKeycode(display, XK_Caps_Lock);
    }

    void tap(KeyCode code, bool shifted) {
        if (code == 0)
            return;
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }

    // Caps Lock off and the first layout group, as the keyboard map read above assumes.
    void set_plain_modes() {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        caps_was_on = (state.locked_mods & LockMask) != 0;
        group_before = state.locked_group;
        if (caps_was_on)
            tap(caps_lock, false);
        if (group_before != 0)
            XkbLockGroup(display, XkbUseCoreKbd, 0);
    }

    void restore_modes() {
        if (group_before != 0)
            XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned int>(group_before));
        if (caps_was_on)
            tap(caps_lock, false);
        caps_was_on = false;
        group_before = 0;
    }

    Result type(char32_t c) {
        if (c == u'\n') {
            tap(enter, false);
            return Result::Typed;
        }
        if (c == u'\t') {
            tap(tab, false);
            return Result::Typed;
        }
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return Result::Typed;
        const KeySym keysym = keysym_of(c);
        if (const auto found = symbols.find(keysym); found != symbols.end()) {
            tap(found->second.first, found->second.second);
            return Result::Typed;
        }
        if (const auto found = borrowed.find(keysym); found != borrowed.end()) {
            tap(found->second, false);
            return Result::Typed;
        }
        if (spare.empty())
            return borrowed.empty() ? Result::NoCodeAtAll : Result::NoSpareCode;
        const KeyCode code = spare.back();
        spare.pop_back();
        // The same keysym with and without Shift, so that no modifier state changes it.
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, code, 2, both, 1);
        borrowed.emplace(keysym, code);
        tap(code, false);
        return Result::Typed;
    }

    void give_back() {
        for (const auto& [keysym, code] : borrowed) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display, code, 2, none, 1);
            spare.push_back(code);
        }
        borrowed.clear();
        XSync(display, False);
    }
};

X11Typist::X11Typist(QObject* parent) : QObject(parent), x_(std::make_unique<X11Connection>()) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (next_)
            (this->*next_)();
    });
    unavailable_ = x_->unavailable_reason();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (unavailable_.isEmpty() && !XTestQueryExtension(x_->display(), &event, &error, &major, &minor))
        unavailable_ = QStringLiteral("the X server lacks the XTEST extension.");
    if (!unavailable_.isEmpty())
        unavailable_ = QStringLiteral("Typing into other windows needs an X11 session; ") + unavailable_;
}

X11Typist::~X11Typist() {
    if (keyboard_) {
        keyboard_->restore_modes();
        keyboard_->give_back();
    }
    for (AutoTypeStep& step : steps_)
        step.wipe();
}

QString X11Typist::unavailable_reason() const {
    return unavailable_;
}

void X11Typist::type(std::vector<AutoTypeStep> steps) {
    QString refusal = unavailable_;
    if (refusal.isEmpty() && busy())
        refusal = QStringLiteral("Typing is already under way.");
    if (!refusal.isEmpty()) {
        for (AutoTypeStep& step : steps)
            step.wipe();
        // Reported from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this, refusal] { emit failed(refusal); }, Qt::QueuedConnection);
        return;
    }
    steps_ = std::move(steps);
    step_ = 0;
    position_ = 0;
    phase_ = Phase::WaitingForRelease;
    release_deadline_ = QDeadlineTimer(RELEASE_TIMEOUT_MS).deadline();
    next_ = &X11Typist::_wait_for_release;
    timer_.start(0);
}

void X11Typist::_wait_for_release() {
    XkbStateRec state{};
    XkbGetState(x_->display(), XkbUseCoreKbd, &state);
    if ((state.base_mods & HELD_MODIFIERS) != 0) {
        if (QDeadlineTimer::current().deadline() >= release_deadline_) {
            _fail(QStringLiteral("Nothing was typed: a modifier key (Ctrl, Alt, Shift or the logo key) was still "
                                 "held down."));
            return;
        }
        next_ = &X11Typist::_wait_for_release;
        timer_.start(POLL_MS);
        return;
    }
    phase_ = Phase::Typing;
    keyboard_ = std::make_unique<Keyboard>(x_->display());
    keyboard_->set_plain_modes();
    _continue();
}

QString X11Typist::_focus_problem() const {
    const unsigned long focus = x_->focus_window();
    if (focus == 0)
        return QStringLiteral("No window has the keyboard focus, so nothing was typed.");
    if (focus != X11Connection::POINTER_ROOT && x_->process_of(focus) == QCoreApplication::applicationPid())
        return QStringLiteral("The keyboard focus is on this program's own window, so nothing was typed there.");
    return {};
}

void X11Typist::_continue() {
    Display* display = x_->display();
    while (step_ < steps_.size()) {
        AutoTypeStep& step = steps_[step_];
        if (step.kind == AutoTypeStep::Kind::Delay) {
            ++step_;
            XFlush(display);
            next_ = &X11Typist::_continue;
            timer_.start(step.delay_ms);
            return;
        }
        if (position_ == 0) {
            // The keys sent so far reach the server first, so that the focus is asked after them.
            x_->sync();
            if (const QString problem = _focus_problem(); !problem.isEmpty()) {
                _fail(problem);
                return;
            }
        }
        if (step.kind == AutoTypeStep::Kind::Key) {
            keyboard_->tap(step.key == AutoTypeStep::Key::Tab ? keyboard_->tab : keyboard_->enter, false);
            ++step_;
            continue;
        }
        const QString& text = step.text;
        while (position_ < text.size()) {
            char32_t c = text[position_].unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(c) && position_ + 1 < text.size() && text[position_ + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[position_], text[position_ + 1]);
                width = 2;
            }
            const Keyboard::Result result = keyboard_->type(c);
            if (result == Keyboard::Result::NoCodeAtAll) {
                _fail(QStringLiteral("The keyboard map has no free key code for characters it lacks."));
                return;
            }
            if (result == Keyboard::Result::NoSpareCode) {
                // Every spare code is lent out: let the target read the keys typed with them, then
                // lend them anew.
                XFlush(display);
                phase_ = Phase::Settling;
                next_ = &X11Typist::_resume_after_settling;
                timer_.start(SETTLE_MS);
                return;
            }
            position_ += width;
        }
        step.wipe();
        ++step_;
        position_ = 0;
    }
    keyboard_->restore_modes();
    x_->sync();
    if (keyboard_->borrowed.empty()) {
        _end_run();
        emit finished();
        return;
    }
    phase_ = Phase::Settling;
    next_ = &X11Typist::_finish;
    timer_.start(SETTLE_MS);
}

void X11Typist::_resume_after_settling() {
    keyboard_->give_back();
    phase_ = Phase::Typing;
    _continue();
}

void X11Typist::_finish() {
    keyboard_->give_back();
    _end_run();
    emit finished();
}

void X11Typist::_fail(const QString& reason) {
    if (keyboard_) {
        keyboard_->restore_modes();
        keyboard_->give_back();
    }
    _end_run();
    emit failed(reason);
}

void X11Typist::_end_run() {
    timer_.stop();
    next_ = nullptr;
    for (AutoTypeStep& step : steps_)
        step.wipe();
    steps_.clear();
    keyboard_.reset();
    phase_ = Phase::Idle;
}
