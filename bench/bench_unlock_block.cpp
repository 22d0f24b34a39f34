// How long the GUI thread is blocked while the vault unlocks: the real controller on a real vault
// file (the full Argon2id cost), the master password typed and Return pressed from inside the
// event loop, and a 1 ms timer beside it that records the longest gap between two of its turns
// until the main window is up. A check that ran on the GUI thread shows up as a gap as long as
// Argon2 itself; one beside the window leaves only the gaps of building the screens. The same
// unlock is also timed at 100,000 credentials until painted, against an empty vault's.
#include "bench/offscreen_main.h"
#include "core/auth_service.h"
#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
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
#include <vector>

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery staple");

int g_argc = 1;
char g_name[] = "bench_unlock_block";
char* g_argv[] = {g_name, nullptr};

struct Unlock {
    double longest_block_ms = 0;
    double unlock_ms = 0;
};

// The unlock from Return until the main window is up; until_painted, until its first paint too.
Unlock unlock_once(bool until_painted = false) {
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
    if (until_painted)
        benchmark::DoNotOptimize(app.main_window()->window()->grab());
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

// A vault file of count credentials in folder, with the real Argon2id cost, sealed as the program
// seals them.
void make_vault(const QString& folder, int count) {
    DatabaseService db(QDir(folder).filePath(QStringLiteral("vault.db")));
    AuthService auth(db);
    auth.initialize_master_password(PASSWORD);
    const std::unique_ptr<Vault> vault = auth.unlock(PASSWORD);
    if (!vault)
        throw std::runtime_error("the benchmark vault did not unlock");
    std::vector<PlainCredential> credentials;
    credentials.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        credentials.push_back(PlainCredential{
            (i % 10 == 0 ? QStringLiteral("Webmail %1") : QStringLiteral("Service %1")).arg(i),
            QStringLiteral("user%1@example.com").arg(i), SecretString(QStringLiteral("pw-%1-Xq7!zR").arg(i)),
            SecretString(QStringLiteral("Recovery codes and security questions for account %1.").arg(i))});
    vault->add(credentials);
}

// The whole unlock at 100,000 credentials, from Return until the vault screen is painted, against
// the same unlock of an empty vault in the same iteration: what the credentials add to the
// Argon2id wait.
void BM_UnlockUntilPaintedAboveEmpty(benchmark::State& state) {
    QTemporaryDir empty;
    QTemporaryDir full;
    make_vault(empty.path(), 0);
    make_vault(full.path(), int(state.range(0)));
    const QString old_cwd = QDir::currentPath();
    double empty_total = 0;
    double full_total = 0;
    for (auto _ : state) {
        // Interleaved, so that the load of the machine weighs on both alike.
        QDir::setCurrent(empty.path());
        const double floor = unlock_once(true).unlock_ms;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(full.path());
        const double ms = unlock_once(true).unlock_ms;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(ms / 1000);
        empty_total += floor;
        full_total += ms;
    }
    QDir::setCurrent(old_cwd);
    const double n = double(state.iterations());
    state.counters["empty_ms"] = empty_total / n;
    state.counters["beyond_empty_ms"] = (full_total - empty_total) / n;
}
BENCHMARK(BM_UnlockUntilPaintedAboveEmpty)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return run_offscreen_benchmarks(argc, argv);
}
