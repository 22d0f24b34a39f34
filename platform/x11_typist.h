#pragma once

#include "core/signin/auto_type_step.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <vector>

class X11Connection;

// Types steps into the window that has the keyboard focus, with the XTEST extension: the keys
// arrive as if typed on the keyboard. A character the keyboard map lacks (é on a US map, 密,
// an emoji) is given to a spare key code for the moment, typed, and the map is put back.
//
// Before the first key it waits until the person has let go of every key and modifier (after a global
// shortcut, Ctrl and Alt are usually still held), and it types with Caps Lock off and the first
// layout group, restoring both afterwards. It never types into this program's own windows: the
// focus is checked before every step. Work runs from the event loop and never blocks it for
// longer than one step of text. Control characters other than tab and line feed are not typed.
class X11Typist : public QObject {
    Q_OBJECT

public:
    // How often the modifiers are looked at, and how long the person has to let go of them.
    static constexpr int POLL_MS = 5;
    static constexpr int RELEASE_TIMEOUT_MS = 3000;
    // How long a borrowed key code keeps its character after the last key: the target window
    // reads the new keyboard map only when it handles the map change, which may be a moment
    // after the keys were sent, and must still find the characters there. Every map change
    // costs each client a fresh read of the whole map, so the pause grows with the changes. A
    // text with more distinct missing characters than the map has spare codes is typed in
    // batches with such a pause between them.
    static constexpr int SETTLE_MS = 250;
    static constexpr int SETTLE_PER_CHANGE_MS = 40;

    explicit X11Typist(QObject* parent = nullptr);
    ~X11Typist() override;

    // Empty when typing into other windows works here; else why not, as a sentence for a tooltip.
    QString unavailable_reason() const;
    bool busy() const { return phase_ != Phase::Idle; }

    // Starts typing; emits finished() once every step is typed and the keyboard map is back, or
    // failed() with the reason (then nothing more is typed). Each step's text is wiped once typed,
    // and all of them when typing ends either way.
    void type(std::vector<AutoTypeStep> steps);

signals:
    void finished();
    void failed(const QString& reason);

private:
    enum class Phase { Idle, WaitingForRelease, Typing, Settling };
    struct Keyboard;

    void _wait_for_release();
    void _continue();
    void _settle(void (X11Typist::*next)());
    void _resume_after_settling();
    void _finish();
    void _fail(const QString& reason);
    void _end_run();
    QString _focus_problem() const;

    std::unique_ptr<X11Connection> x_;
    QString unavailable_;
    std::unique_ptr<Keyboard> keyboard_;
    std::vector<AutoTypeStep> steps_;
    std::size_t step_ = 0;
    qsizetype position_ = 0;
    Phase phase_ = Phase::Idle;
    QTimer timer_;
    qint64 release_deadline_ = 0;
    // What the timer does when it fires: poll, go on after a delay, or end the settling.
    void (X11Typist::*next_)() = nullptr;
};
