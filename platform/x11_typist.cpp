#include "platform/x11_typist.h"

#include "platform/x11_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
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
    Display* display;
    std::map<KeySym, std::pair<KeyCode, bool>> symbols;
    std::vector<KeyCode> spare;
    std::map<KeySym, KeyCode> borrowed;
    // Every code lent during the run, to be emptied again at its end.
    std::vector<KeyCode> touched;
    // Map changes sent since the last pause.
    int changes = 0;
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

    // Characters the keyboard map has no key for.
    bool lacks(KeySym keysym) const { return !symbols.count(keysym) && !borrowed.count(keysym); }

    // Lends spare key codes to the characters of text that the map lacks, as many as there are
    // spare codes, in the order they come. Neighbouring codes change in one request: every
    // change makes each client on the display (the window manager too) read the whole map
    // again, which takes them a while.
    void lend(QStringView text) {
        std::vector<KeySym> wanted;
        for (qsizetype i = 0; i < text.size() && wanted.size() < spare.size(); ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                continue;
            const KeySym keysym = keysym_of(c);
            if (lacks(keysym) && std::find(wanted.begin(), wanted.end(), keysym) == wanted.end())
                wanted.push_back(keysym);
        }
        std::sort(spare.begin(), spare.end());
        std::vector<std::pair<KeyCode, KeySym>> lent;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            lent.emplace_back(spare[i], wanted[i]);
            borrowed.emplace(wanted[i], spare[i]);
            if (std::find(touched.begin(), touched.end(), spare[i]) == touched.end())
                touched.push_back(spare[i]);
        }
        spare.erase(spare.begin(), spare.begin() + static_cast<std::ptrdiff_t>(wanted.size()));
        change(lent);
    }

    // Takes the lent codes back for lending anew, leaving the map as it is: the next lending
    // overwrites them, and no moment without a keysym gives the clients one more map to read.
    void take_back() {
        for (const auto& [keysym, code] : borrowed)
            spare.push_back(code);
        borrowed.clear();
    }

    // Puts every code lent during the run back to no keysym.
    void give_back() {
        take_back();
        std::sort(touched.begin(), touched.end());
        std::vector<std::pair<KeyCode, KeySym>> returned;
        for (KeyCode code : touched)
            returned.emplace_back(code, NoSymbol);
        touched.clear();
        change(returned);
        XSync(display, False);
    }

    // Gives each code its keysym, with and without Shift so that no modifier state changes it;
    // one request per run of neighbouring codes.
    void change(const std::vector<std::pair<KeyCode, KeySym>>& codes) {
        for (std::size_t start = 0; start < codes.size();) {
            std::size_t end = start + 1;
            while (end < codes.size() && codes[end].first == codes[end - 1].first + 1)
                ++end;
            std::vector<KeySym> syms;
            for (std::size_t i = start; i < end; ++i)
                syms.insert(syms.end(), {codes[i].second, codes[i].second});
            XChangeKeyboardMapping(display, codes[start].first, 2, syms.data(), static_cast<int>(end - start));
            ++changes;
            start = end;
        }
    }

    // Types a character; false when it has no key, not even a lent one.
    bool type(char32_t c) {
        if (c == u'\n') {
            tap(enter, false);
            return true;
        }
        if (c == u'\t') {
            tap(tab, false);
            return true;
        }
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return true;
        const KeySym keysym = keysym_of(c);
        if (const auto found = symbols.find(keysym); found != symbols.end()) {
            tap(found->second.first, found->second.second);
            return true;
        }
        if (const auto found = borrowed.find(keysym); found != borrowed.end()) {
            tap(found->second, false);
            return true;
        }
        return false;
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
    // Any key still down counts, not only the modifiers: while the letter of a global shortcut
    // is held, the shortcut's grab has the keyboard, and typed keys would go to the grabber.
    char keys[32] = {};
    XQueryKeymap(x_->display(), keys);
    const bool key_down = std::any_of(std::begin(keys), std::end(keys), [](char byte) { return byte != 0; });
    if ((state.base_mods & HELD_MODIFIERS) != 0 || key_down) {
        if (QDeadlineTimer::current().deadline() >= release_deadline_) {
            _fail((state.base_mods & HELD_MODIFIERS) != 0
                      ? QStringLiteral("Nothing was typed: a modifier key (Ctrl, Alt, Shift or the logo key) was "
                                       "still held down.")
                      : QStringLiteral("Nothing was typed: a key was still held down."));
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
        if (position_ == 0)
            keyboard_->lend(text);
        while (position_ < text.size()) {
            char32_t c = text[position_].unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(c) && position_ + 1 < text.size() && text[position_ + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[position_], text[position_ + 1]);
                width = 2;
            }
            if (!keyboard_->type(c)) {
                if (keyboard_->borrowed.empty()) {
                    _fail(QStringLiteral("The keyboard map has no free key code for the characters it lacks."));
                    return;
                }
                // Every spare code is lent out: let the target read the keys typed with them, then
                // lend them anew.
                XFlush(display);
                _settle(&X11Typist::_resume_after_settling);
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
    if (keyboard_->touched.empty()) {
        _end_run();
        emit finished();
        return;
    }
    _settle(&X11Typist::_finish);
}

void X11Typist::_settle(void (X11Typist::*next)()) {
    phase_ = Phase::Settling;
    next_ = next;
    timer_.start(SETTLE_MS + SETTLE_PER_CHANGE_MS * keyboard_->changes);
    keyboard_->changes = 0;
}

void X11Typist::_resume_after_settling() {
    keyboard_->take_back();
    keyboard_->lend(QStringView(steps_[step_].text).sliced(position_));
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
