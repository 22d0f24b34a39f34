// How long the GUI thread is blocked while the vault unlocks: the real controller on a real vault
// file (the full Argon2id cost), the master password typed and Return pressed from inside the
// event loop, and a 1 ms timer beside it that records the longest gap between two of its turns
// until the main window is up. A check that ran on the GUI thread shows up as a gap as long as
// Argon2 itself; one beside the window leaves only the gaps of building the screens.
#include "bench/offscreen_main.h"
#include "core/auth.h"
#include "core/storage/database.h"
#include "corvane_app.h"
#include "ui/login_view.h"
#include "ui/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery staple");

int g_argc = 1;
char g_name[] = "bench_unlock_block";
char* g_argv[] = {g_name, nullptr};

struct Unlock {
    double longest_block_ms = 0;
    double unlock_ms = 0;
};

Unlock unlock_once() {
    CorvaneApp app(g_argc, g_argv);
    QEventLoop loop;
    QElapsedTimer since_turn;
    QElapsedTimer since_return;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, since_turn.nsecsElapsed());
        since_turn.restart();
        if (app.main_window() && app.main_window()->isVisible())
            loop.quit();
    });
    app.login_view()->pass_input()->setText(PASSWORD);
    QTimer::singleShot(0, [&] {
        since_return.start();
        app.login_view()->handle_action();
    });
    since_turn.start();
    beat.start();
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    if (loop.exec() != 0)
        throw std::runtime_error("the vault did not unlock within a minute");
    Unlock result{double(longest) / 1e6, double(since_return.nsecsElapsed()) / 1e6};
    beat.stop();
    return result;
}

void BM_GuiBlockDuringUnlock(benchmark::State& state) {
    QTemporaryDir dir;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        DatabaseService db;
        AuthService(db).initialize_master_password(PASSWORD);
    }
    double longest = 0;
    for (auto _ : state) {
        const Unlock unlock = unlock_once();
        // The windows of the last run go before the next one starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(unlock.longest_block_ms / 1000);
        longest = std::max(longest, unlock.longest_block_ms);
        state.counters["unlock_ms"] = unlock.unlock_ms;
    }
    state.counters["worst_block_ms"] = longest;
    QDir::setCurrent(old_cwd);
}
BENCHMARK(BM_GuiBlockDuringUnlock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    return run_offscreen_benchmarks(argc, argv);
}
