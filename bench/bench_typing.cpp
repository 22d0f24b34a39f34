// Typing into the previous window: from the vault window stepping aside, which gives the focus
// back to the window before it, to the first typed key arriving there. The target is another process on a private Xvfb
// with openbox; the focus waiter and the typist run as the program runs them. Aim: within 150 ms.
#include "bench/offscreen_main.h"
#include "core/signin/auto_type_step.h"
#include "platform/x11_focus_waiter.h"
#include "platform/x11_typist.h"
#include "support/typing_target.h"
#include "support/x_display.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int WAIT_MS = 15000;

bool activate(WId window) {
    QProcess xdotool;
    QEventLoop loop;
    QObject::connect(&xdotool, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(WAIT_MS, &loop, &QEventLoop::quit);
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    loop.exec();
    return xdotool.state() == QProcess::NotRunning && xdotool.exitCode() == 0;
}

qint64 now_ns() {
    return static_cast<qint64>(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
}

// The time is from hiding the vault window to the target's first key: the window manager's
// hand-over of the focus included, so an upper bound. The counter after_focus_ms leaves it out:
// from the moment the waiter saw the focus back to the first key.
void BM_FirstKeyAfterFocusReturns(benchmark::State& state) {
    TypingTarget target(QStringLiteral("Sign in"));
    QWidget vault;
    vault.resize(300, 200);
    X11FocusWaiter waiter;
    X11Typist typist;
    qint64 focus_seen = 0;
    QObject::connect(&waiter, &X11FocusWaiter::focused, &typist, [&typist, &focus_seen] {
        focus_seen = now_ns();
        typist.type({AutoTypeStep::typing(QStringLiteral("x")), AutoTypeStep::pressing(AutoTypeStep::Key::Enter)});
    });
    if (target.window() == 0 || !activate(target.window())) {
        state.SkipWithError("the target window did not start");
        return;
    }
    double after_focus = 0;
    for (auto _ : state) {
        vault.show();
        if (!activate(vault.winId())) {
            state.SkipWithError("the vault window could not be activated");
            return;
        }
        target.forget();
        waiter.wait_for(target.window(), WAIT_MS);
        const qint64 hidden = now_ns();
        vault.hide();
        const std::optional<QByteArray> key = target.next("key");
        if (!key || !target.next_submission()) {
            state.SkipWithError("nothing arrived in the target window");
            return;
        }
        state.SetIterationTime(double(key->toLongLong() - hidden) / 1e9);
        after_focus += double(key->toLongLong() - focus_seen) / 1e6;
        QEventLoop idle;
        QObject::connect(&typist, &X11Typist::finished, &idle, &QEventLoop::quit);
        if (typist.busy())
            idle.exec();
        target.clear();
    }
    state.counters["after_focus_ms"] = benchmark::Counter(after_focus, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstKeyAfterFocusReturns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    XDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "bench_typing: %s\n", qPrintable(display.why()));
        return 1;
    }
    display.use();
    QApplication app(argc, argv);
    return run_named_benchmarks(argc, argv);
}
