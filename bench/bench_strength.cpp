// The guessing estimate on every keystroke: the estimate of 8, 32 and 128 characters against the
// bare library call on the same bytes (its floor), and the meter under a field as it updates.
#include "bench/offscreen_main.h"
#include "core/quality/estimator_service.h"
#include "ui/strength_meter.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <zxcvbn.h>

namespace {

// Mixed: what people type, words and digits and symbols. Repeated: one digit over and over, the
// slowest input the library has, which the length cap exists for.
QString password_of(int length, bool repeated) {
    if (repeated)
        return QString(length, u'1');
    const QString source = QStringLiteral("Summer2024!blue-horse#Tr0ub4dor&3_q7Zp^kettle9Lamp") +
                           QStringLiteral("march;1987*orange=Vx2@Rainy-day%42wK8&hollow+Field5~");
    QString text;
    while (text.size() < length)
        text += source;
    return text.left(length);
}

void BM_Estimate(benchmark::State& state) {
    const QString password = password_of(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(EstimatorService::estimate(password, EstimatorService::Attack::LeakedHash));
}

// The library alone on the bytes the estimate passes it, capped the same way.
void BM_EstimateFloor(benchmark::State& state) {
    const QByteArray bytes =
        password_of(int(state.range(0)), state.range(1) != 0).toUtf8().left(EstimatorService::MAX_ESTIMATED_BYTES);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZxcvbnMatch(bytes.constData(), nullptr, nullptr));
}

// One keystroke's worth of work under a field: estimate, bar and text.
void BM_MeterKeystroke(benchmark::State& state) {
    const QString password = password_of(int(state.range(0)), state.range(1) != 0);
    StrengthMeter meter(EstimatorService::Attack::VaultFile);
    const QString shorter = password.chopped(1);
    bool flip = false;
    for (auto _ : state) {
        // Alternating lengths, as typing and deleting do, so every call has a change to show.
        meter.set_password(flip ? shorter : password);
        flip = !flip;
    }
}

void lengths(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"chars", "repeated"});
    for (int length : {8, 32, 128})
        for (int repeated : {0, 1})
            bench->Args({length, repeated});
    bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_Estimate)->Apply(lengths);
BENCHMARK(BM_EstimateFloor)->Apply(lengths);
BENCHMARK(BM_MeterKeystroke)->Apply(lengths);

int main(int argc, char** argv) {
    return run_offscreen_benchmarks(argc, argv);
}
