// Typing into another program's window, the active window, waiting for the focus and the global
// shortcut, all with real X events: the suite runs on a private Xvfb with openbox, and the
// window typed into is another process (support/typing_target_main.cpp).
#include "core/signin/auto_type_sequence.h"
#include "platform/qr_code_reader.h"
#include "platform/x11_active_window.h"
#include "platform/x11_connection.h"
#include "platform/x11_focus_waiter.h"
#include "platform/x11_global_shortcut.h"
#include "platform/x11_typist.h"
#include "support/typing_target.h"
#include "support/x_display.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The dash and the last character lie outside Latin-1, so follows_the_active_window_and_its_title
// can match this title only if it comes back from the X server as full Unicode.
const QString TITLE = QStringLiteral("Sign in — Exämple 密");
// Upper limit for a wait, not a pause: the waits that use it return as soon as their condition
// holds, so a large value costs time only when something fails.
constexpr int WAIT_MS = 15000;

// The suite's own display, made before the application object in main().
const XDisplay* g_display = nullptr;

// g_display must be set before this runs. main() does that before it hands control to Qt Test.
bool xdotool(const QStringList& arguments) {
    return g_display->xdotool(arguments);
}

// Asks the server for the current map and copies it out flat, with per keysyms for each key code
// from min to max. With codes 8 to 255 and 7 keysyms each, that gives 248 * 7 = 1736 entries. Two
// results compare equal only if each key code has the same keysyms in the same positions. Xlib
// allocates the block, so it has to go back through XFree once copied.
std::vector<KeySym> keyboard_map(Display* display) {
    int min = 0;
    int max = 0;
    XDisplayKeycodes(display, &min, &max);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> result(map, map + (max - min + 1) * per);
    XFree(map);
    return result;
}

// Reads only the locked modifiers. A key that is merely held down, such as the Ctrl pressed by
// xdotool keydown, counts as a base modifier and does not show here. The state starts zeroed, so a
// failed query reads as no locks.
unsigned int locked_modifiers(Display* display) {
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.locked_mods;
}

std::vector<AutoTypeStep> steps_of(const QString& sequence, const AutoTypeSequence::Values& values = {}) {
    return AutoTypeSequence::parse(sequence).steps(values);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before each test and
// each data row; a slot ending in _data supplies the rows for its namesake. The tests share one
// typing target in another process, one window of this process and one X connection for looking at
// the server. A test that changes shared state, such as Caps Lock or the visibility of own_,
// therefore has to put it back before it ends.
class TestX11Typing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void unavailable_reasons_data();
    void unavailable_reasons();
    void unavailable_on_the_offscreen_platform();
    void types_every_placeholder_and_characters_the_map_lacks();
    void waits_for_held_modifiers_and_ignores_caps_lock();
    void never_types_into_the_programs_own_window();
    void waits_until_the_window_has_the_focus_again();
    void gives_up_waiting_for_a_window_that_stays_in_the_background();
    void follows_the_active_window_and_its_title();
    void global_shortcut_fires_in_every_lock_state();
    void global_shortcut_can_be_changed_and_released();
    void global_shortcut_refusals_data();
    void global_shortcut_refusals();
    void reads_a_qr_code_from_a_region_of_the_screen();
    // Last: the map changes keep the window manager busy for a while.
    void types_more_distinct_characters_than_spare_key_codes();

private:
    void _activate(WId window);

    std::unique_ptr<X11Connection> x_;
    std::unique_ptr<TypingTarget> target_;
    std::unique_ptr<QWidget> own_;
    // Owned by own_ through Qt's parent link, so it is not deleted separately and is valid only
    // while own_ exists.
    QLineEdit* own_edit_ = nullptr;
};

// A failed check returns at once and leaves the later members null, which is why init() tests the
// pointers before using them.
void TestX11Typing::initTestCase() {
    x_ = std::make_unique<X11Connection>();
    QVERIFY(x_->is_open());
    target_ = std::make_unique<TypingTarget>(TITLE);
    QVERIFY2(target_->window() != 0, "the typing target did not start");
    own_ = std::make_unique<QWidget>();
    own_->setWindowTitle(QStringLiteral("Corvane Pro"));
    own_edit_ = new QLineEdit(own_.get());
    (new QVBoxLayout(own_.get()))->addWidget(own_edit_);
    own_->resize(300, 80);
    own_->show();
    QVERIFY(QTest::qWaitForWindowExposed(own_.get()));
}

void TestX11Typing::cleanupTestCase() {
    own_.reset();
    target_.reset();
    x_.reset();
}

// Empties the fields in both processes, so text typed by one test cannot show up in the next one's
// comparison.
void TestX11Typing::init() {
    if (target_)
        QVERIFY(target_->clear());
    if (own_edit_)
        own_edit_->clear();
}

// Tests call this before typing or pressing keys, because X delivers key events to whichever
// window has the focus.
void TestX11Typing::_activate(WId window) {
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
    // Being the active window and having the input focus are separate states in X, so the focus is
    // awaited as well. It may sit on a child of the window, hence is_inside() rather than a plain
    // comparison.
    QTRY_VERIFY_WITH_TIMEOUT(x_->is_inside(x_->focus_window(), window), WAIT_MS);
}

// An empty reason means typing is possible. The two xcb rows differ only in whether the display
// was reached, and "wayland-egl" has to give the same answer as "wayland".
void TestX11Typing::unavailable_reasons_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Wayland") << "wayland" << false << "this is Wayland.";
    QTest::newRow("Wayland with EGL") << "wayland-egl" << false << "this is Wayland.";
    QTest::newRow("offscreen") << "offscreen" << false << "the program runs on the “offscreen” platform.";
    QTest::newRow("X11 platform, display not reached") << "xcb" << false << "there is no X display.";
    QTest::newRow("X11 with a display") << "xcb" << true << "";
}

void TestX11Typing::unavailable_reasons() {
    QFETCH(QString, platform);
    QFETCH(bool, reached);
    QTEST(X11Connection::unavailable_reason(platform, reached), "reason");
}

void TestX11Typing::unavailable_on_the_offscreen_platform() {
    QCOMPARE(X11Typist().unavailable_reason(), QString());
    QProcess probe;
    // Starts from a copy of the whole environment, so the probe differs from this process only in
    // the Qt platform. A separate process is needed because Qt picks its platform once, when the
    // application object is made.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TYPING_TARGET), {QStringLiteral("--availability")});
    QVERIFY(probe.waitForFinished(WAIT_MS));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QStringLiteral("Typing into other windows needs an X11 session; the program runs on the “offscreen” "
                            "platform."));

    // A typist that cannot type says so through failed() and types nothing.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The same probe run again with xcb must answer "available", which shows that the refusal
    // above came from the platform setting. The process object can be reused because the first run
    // has already finished.
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TYPING_TARGET), {QStringLiteral("--availability")});
    QVERIFY(probe.waitForFinished(WAIT_MS));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("available"));
}

void TestX11Typing::types_every_placeholder_and_characters_the_map_lacks() {
    // The user name mixes Latin letters, a CJK character and an emoji, which QString stores as two
    // UTF-16 units, so typing has to go by code point. The password adds shifted symbols, quotes
    // and a backslash.
    const AutoTypeSequence::Values values{QStringLiteral("jürgen é ß 密 😀"), QStringLiteral("Pa55 wörd!~`\"'<>|\\§"),
                                          QStringLiteral("042137"), QStringLiteral("https://bäcker.example/a?b=1&c=2")};
    // TAB splits the input into two fields: the first gets the user name, the second the password,
    // code and URL in a row. "{{}" stands for a literal opening brace and "{}}" for a closing one,
    // so the second field ends in "{}". ENTER submits the form.
    std::vector<AutoTypeStep> steps =
        steps_of(QStringLiteral("{USERNAME}{DELAY 20}{TAB}{PASSWORD}{TOTP}{URL}{{}{}}{ENTER}"), values);
    _activate(target_->window());
    // Taken before the typist exists, so that any key code still remapped after finished() shows
    // up as a difference.
    const std::vector<KeySym> map_before = keyboard_map(x_->display());

    X11Typist typist;
    QSignalSpy finished(&typist, &X11Typist::finished);
    QSignalSpy failed(&typist, &X11Typist::failed);
    typist.type(std::move(steps));
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    QCOMPARE(fields->at(0), values.username);
    QCOMPARE(fields->at(1), values.password + values.totp + values.url + QStringLiteral("{}"));
    // The submission can arrive before the typist has reported its end, so the signal is awaited
    // instead of being expected at once.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!typist.busy());
    // Every borrowed key code has its old (empty) place in the map again.
    QVERIFY(keyboard_map(x_->display()) == map_before);
}

void TestX11Typing::types_more_distinct_characters_than_spare_key_codes() {
    // The 60 characters run from U+4E00 to U+4E3B and are all different, so none can share a key
    // code with another. With 19 spare codes the batches are 19 + 19 + 19 + 3.
    QString text;
    // Xvfb's map has 19 spare codes: this takes four batches.
    for (char32_t c = 0x4E00; c < 0x4E00 + 60; ++c)
        text += QString::fromUcs4(&c, 1);
    _activate(target_->window());
    X11Typist typist;
    QSignalSpy finished(&typist, &X11Typist::finished);
    typist.type({AutoTypeStep::typing(text), AutoTypeStep::pressing(AutoTypeStep::Key::Enter)});
    // Gets a longer limit than the other tests because the key map has to change several times
    // before Enter arrives.
    const std::optional<QStringList> fields = target_->next_submission(60000);
    QVERIFY(fields);
    QCOMPARE(fields->at(0), text);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
}

void TestX11Typing::waits_for_held_modifiers_and_ignores_caps_lock() {
    _activate(target_->window());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT((locked_modifiers(x_->display()) & LockMask) != 0, WAIT_MS);
    // Ctrl is still held, as after pressing a global shortcut; typed under it, "a" would select
    // all and "c" copy instead of typing.
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));

    X11Typist typist;
    QSignalSpy finished(&typist, &X11Typist::finished);
    // Mixed case makes a leftover Caps Lock visible: with it in force, "abc XYZ" would come out as
    // "ABC xyz".
    typist.type(steps_of(QStringLiteral("abc XYZ{TAB}ä{ENTER}")));
    QProcess release;
    // Started without waiting for it to end, so that Ctrl is released only after type() has been
    // called and the typist has to wait for it.
    release.start(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl")});
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    QCOMPARE(*fields, QStringList({QStringLiteral("abc XYZ"), QStringLiteral("ä")}));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
    // waitForFinished() returns false for a process that has already ended, so the state is
    // checked first.
    QVERIFY(release.state() == QProcess::NotRunning || release.waitForFinished(WAIT_MS));
    QCOMPARE(release.exitCode(), 0);
    // Caps Lock is on again as the person left it.
    QVERIFY((locked_modifiers(x_->display()) & LockMask) != 0);
    // The lock belongs to the whole display, so it is switched off again for the tests that
    // follow.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT((locked_modifiers(x_->display()) & LockMask) == 0, WAIT_MS);
}

void TestX11Typing::never_types_into_the_programs_own_window() {
    _activate(own_->winId());
    QTRY_VERIFY(own_->isActiveWindow());
    // Puts the focus in the line edit, so stray keys would land there and the check for empty text
    // at the end means something.
    own_edit_->setFocus();
    X11Typist typist;
    QSignalSpy failed(&typist, &X11Typist::failed);
    typist.type(steps_of(QStringLiteral("secret{ENTER}")));
    // The second request arrives while the first is still pending and is refused for that reason;
    // the first is refused because the focus is in this program's window.
    typist.type(steps_of(QStringLiteral("more")));
    // Every outcome is told from the event loop, never from inside type().
    QCOMPARE(failed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, WAIT_MS);
    // The two reasons are joined because the order in which the failures arrive is not part of
    // what is tested.
    const QString reasons = failed.at(0).at(0).toString() + u'\n' + failed.at(1).at(0).toString();
    QVERIFY2(reasons.contains(QStringLiteral("already under way")), qPrintable(reasons));
    QVERIFY2(reasons.contains(QStringLiteral("own window")), qPrintable(reasons));
    QVERIFY(!typist.busy());
    // Whatever reached the server before the refusal has been handled by now.
    x_->sync();
    QCoreApplication::processEvents();
    QCOMPARE(own_edit_->text(), QString());
}

void TestX11Typing::waits_until_the_window_has_the_focus_again() {
    _activate(target_->window());
    // Activating the target first and this window second makes the target the window that was last
    // in front, the one expected to get the focus when own_ hides.
    _activate(own_->winId());
    X11FocusWaiter waiter;
    QSignalSpy focused(&waiter, &X11FocusWaiter::focused);
    QSignalSpy gave_up(&waiter, &X11FocusWaiter::gave_up);
    waiter.wait_for(target_->window(), WAIT_MS);
    // As when the vault window steps aside: the window manager hands the focus back.
    own_->hide();
    QVERIFY(focused.wait(WAIT_MS));
    QCOMPARE(gave_up.count(), 0);
    QVERIFY(x_->is_inside(x_->focus_window(), target_->window()));

    // Already focused: said at once, from the event loop.
    waiter.wait_for(target_->window(), WAIT_MS);
    // The count is still 1 right after the call, which proves that the second answer was not
    // emitted from inside wait_for().
    QCOMPARE(focused.count(), 1);
    QVERIFY(focused.wait(WAIT_MS));
    // Later tests use the same window, so it has to be back on screen before this one ends.
    own_->show();
    QVERIFY(QTest::qWaitForWindowExposed(own_.get()));
}

void TestX11Typing::gives_up_waiting_for_a_window_that_stays_in_the_background() {
    _activate(own_->winId());
    X11FocusWaiter waiter;
    QSignalSpy focused(&waiter, &X11FocusWaiter::focused);
    QSignalSpy gave_up(&waiter, &X11FocusWaiter::gave_up);
    // Running out is the expected outcome here, so the limit is short; WAIT_MS below only bounds
    // the wait for the signal.
    waiter.wait_for(target_->window(), 200);
    QVERIFY(gave_up.wait(WAIT_MS));
    QCOMPARE(focused.count(), 0);
    QVERIFY(!waiter.waiting());
}

void TestX11Typing::follows_the_active_window_and_its_title() {
    X11ActiveWindow active;
    QVERIFY(active.available());
    _activate(target_->window());
    QTRY_COMPARE(active.active(), target_->window());
    QCOMPARE(active.title(target_->window()), TITLE);
    QVERIFY(!active.is_own(target_->window()));
    QCOMPARE(active.last_foreign(), target_->window());

    // Created once the target is active, so it counts only what follows from the switch to own_.
    // More than one signal is accepted.
    QSignalSpy changed(&active, &X11ActiveWindow::changed);
    _activate(own_->winId());
    QTRY_COMPARE(active.active(), own_->winId());
    QVERIFY(changed.count() >= 1);
    QVERIFY(active.is_own(own_->winId()));
    QCOMPARE(active.title(own_->winId()), QStringLiteral("Corvane Pro"));
    // Where the person came from stays known while this program's window is in front.
    QCOMPARE(active.last_foreign(), target_->window());
}

// An X key grab matches the exact modifier state, lock bits included, so Ctrl+Alt+A with Num Lock
// and Caps Lock on is a different combination to the server from the same keys without them. The
// test presses it once with the locks untouched and once after toggling both, while the focus is
// in the other process.
void TestX11Typing::global_shortcut_fires_in_every_lock_state() {
    X11GlobalShortcut shortcut;
    QSignalSpy activated(&shortcut, &X11GlobalShortcut::activated);
    QVERIFY2(shortcut.set_shortcut(X11GlobalShortcut::DEFAULT), qPrintable(shortcut.problem()));
    QCOMPARE(shortcut.shortcut(), X11GlobalShortcut::DEFAULT);
    _activate(target_->window());

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, WAIT_MS);

    // Num_Lock is sent before Caps_Lock, so once the Caps Lock bit is seen, the Num Lock press has
    // been handled too.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT((locked_modifiers(x_->display()) & LockMask) != 0, WAIT_MS);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 2, WAIT_MS);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}));
    QTRY_VERIFY_WITH_TIMEOUT((locked_modifiers(x_->display()) & LockMask) == 0, WAIT_MS);

    // The grabbed keys never reach the focused window.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const std::optional<QStringList> fields = target_->next_submission();
    QVERIFY(fields);
    // Two empty fields show that Return arrived but no "a" from the presses above did.
    QCOMPARE(*fields, QStringList({QString(), QString()}));
}

void TestX11Typing::global_shortcut_can_be_changed_and_released() {
    // Held by pointer so that it can be destroyed in the middle of the test, which has to free its
    // keys.
    auto shortcut = std::make_unique<X11GlobalShortcut>();
    QSignalSpy activated(shortcut.get(), &X11GlobalShortcut::activated);
    QVERIFY(shortcut->set_shortcut(X11GlobalShortcut::DEFAULT));

    // Another program (another X client) cannot have the keys while they are held.
    X11GlobalShortcut other;
    QVERIFY(!other.set_shortcut(X11GlobalShortcut::DEFAULT));
    QVERIFY2(other.problem().contains(QStringLiteral("already used by another program")), qPrintable(other.problem()));
    QCOMPARE(other.shortcut(), QKeyCombination());

    const QKeyCombination changed{Qt::ControlModifier | Qt::AltModifier, Qt::Key_B};
    QVERIFY(shortcut->set_shortcut(changed));
    QCOMPARE(shortcut->shortcut(), changed);
    // The old combination was given back.
    QVERIFY2(other.set_shortcut(X11GlobalShortcut::DEFAULT), qPrintable(other.problem()));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+b")}));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, WAIT_MS);

    // Turned off and destroyed, the keys are free for others.
    other.turn_off();
    QCOMPARE(other.shortcut(), QKeyCombination());
    X11GlobalShortcut third;
    QVERIFY(third.set_shortcut(X11GlobalShortcut::DEFAULT));
    // Ctrl+Alt+B still belongs to the first object here. The same call succeeds after reset(), so
    // destruction is what releases the keys.
    QVERIFY(!third.set_shortcut(changed));
    shortcut.reset();
    QVERIFY2(third.set_shortcut(changed), qPrintable(third.problem()));
}

void TestX11Typing::global_shortcut_refusals_data() {
    QTest::addColumn<QKeyCombination>("combination");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a plain letter") << QKeyCombination(Qt::Key_A) << "needs Ctrl, Alt or the logo key";
    QTest::newRow("Shift and a letter") << QKeyCombination(Qt::ShiftModifier, Qt::Key_A)
                                        << "needs Ctrl, Alt or the logo key";
    // Ctrl and Alt satisfy the modifier rule, so this row gets past that check and fails on the
    // missing key instead.
    QTest::newRow("a key the keyboard lacks")
        << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Launch0) << "no such key";
}

void TestX11Typing::global_shortcut_refusals() {
    QFETCH(QKeyCombination, combination);
    QFETCH(QString, problem);
    X11GlobalShortcut shortcut;
    QVERIFY(!shortcut.set_shortcut(combination));
    QVERIFY2(shortcut.problem().contains(problem), qPrintable(shortcut.problem()));
    QCOMPARE(shortcut.shortcut(), QKeyCombination());
}

void TestX11Typing::reads_a_qr_code_from_a_region_of_the_screen() {
    const QString key = QStringLiteral("otpauth://totp/Shop:bob?secret=JBFHX9CSUMMI2IFV&period=60");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"),
                   {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), path, key});
    QVERIFY2(qrencode.waitForFinished(WAIT_MS) && qrencode.exitCode() == 0, "qrencode (tools/install.sh --test)");
    QLabel shown;
    shown.setPixmap(QPixmap(path));
    shown.adjustSize();
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QScreen* screen = shown.screen();
    const QRect region(shown.mapToGlobal(QPoint(0, 0)), shown.size());
    // Turns the exception into its message, so that the retrying comparison below can go on
    // polling while the code is not yet on screen, and the refusals can be compared as plain text.
    const auto read = [screen](const QRect& part) {
        try {
            return QrCodeReader::read_screen(screen, part);
        } catch (const QrCodeError& error) {
            return QString::fromStdString(error.what());
        }
    };
    // Once painted; until then the region shows what was there before.
    QTRY_COMPARE_WITH_TIMEOUT(read(region), key, WAIT_MS);
    // Only the region counts: the right half of the code alone is no code.
    const QRect half(region.center().x(), region.y(), region.width() / 2, region.height());
    QVERIFY(read(half).startsWith(QStringLiteral("No QR code was found")));
    // An empty rectangle is refused with its own message; it does not stand for the whole screen.
    QVERIFY(read(QRect()).startsWith(QStringLiteral("No part of the screen")));
}

// The display comes first: the application object connects to it when it is made.
int main(int argc, char** argv) {
    // Declared first and so destroyed last, after the application and the tests that use it. This
    // also keeps g_display valid for the whole run.
    XDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "test_x11_typing: %s\n", qPrintable(display.why()));
        return 1;
    }
    display.use();
    g_display = &display;
    QApplication app(argc, argv);
    TestX11Typing test;
    // Qt Test returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_x11_typing.moc"
