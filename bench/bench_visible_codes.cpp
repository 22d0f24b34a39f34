// The one-time codes of the vault table: what keeping them current costs the GUI thread at
// 10,000 credentials that all have a code, as the table refreshes them once a second. "tick" is
// one such refresh with its repaint, in the table of the main window at its opening size;
// "tick_after_scroll" the same when the rows in view were scrolled to just before, so that their
// notes are opened first. Aim: at most 1 ms per second of wall time, i.e. per tick. Run from the
// project root:
//   ./build/bench/bench_visible_codes --benchmark_counters_tabular=true

#include "bench/offscreen_main.h"
#include "core/plain_credential.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"
#include "ui/vault_view.h"
#include "ui/visible_codes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <memory>
#include <vector>

namespace {

constexpr int CREDENTIALS = 10000;
// The content area of the 1100 x 750 main window beside its sidebar.
constexpr int CONTENT_WIDTH = 860;
constexpr int CONTENT_HEIGHT = 750;

struct Screen {
    UnlockedVault file;
    std::shared_ptr<Vault> vault{&file.vault(), [](Vault*) {}};
    std::unique_ptr<VaultView> view;
    VisibleCodes* codes = nullptr;

    Screen() {
        std::vector<PlainCredential> many;
        many.reserve(CREDENTIALS);
        for (int i = 0; i < CREDENTIALS; ++i)
            many.push_back(plain(QStringLiteral("Site %1").arg(i), QStringLiteral("user %1").arg(i),
                                 QStringLiteral("password %1").arg(i),
                                 QStringLiteral("notes %1\nURL: https://site%1.example/login\nTOTP: "
                                                "otpauth://totp/Site:%1?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")
                                     .arg(i)));
        vault->add(many);
        view = std::make_unique<VaultView>(vault);
        view->resize(CONTENT_WIDTH, CONTENT_HEIGHT);
        view->show();
        QCoreApplication::processEvents();
        codes = view->table()->findChild<VisibleCodes*>();
    }
};

Screen& screen() {
    static Screen made;
    return made;
}

void BM_tick(benchmark::State& state) {
    Screen& s = screen();
    int told = 0;
    for (auto _ : state) {
        told = s.codes->tick();
        QCoreApplication::processEvents();
    }
    state.counters["codes_repainted"] = told;
}
BENCHMARK(BM_tick)->Unit(benchmark::kMillisecond);

void BM_tick_after_scroll(benchmark::State& state) {
    Screen& s = screen();
    QScrollBar* bar = s.view->table()->verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A page not seen before: its notes have not been opened yet.
        bar->setValue((++page * 15) % CREDENTIALS);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s.codes->tick();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_tick_after_scroll)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    return run_offscreen_benchmarks(argc, argv);
}
