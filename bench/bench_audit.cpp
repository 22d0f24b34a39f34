// The security audit's counting over real sealed rows in a real vault file, at 1,000 to 100,000
// credentials: every 50th record shares one guessable password, the others hold 16 random
// characters. Run from the project root:
//   ./build/bench/bench_audit --benchmark_counters_tabular=true
#include "core/auth_service.h"
#include "core/quality/generator_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const QString MASTER = QStringLiteral("bench master password");

// One vault file per size for the whole run, filled once.
struct Filled {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;

    explicit Filled(int size) {
        if (!dir.isValid())
            throw std::runtime_error("no temporary directory");
        db = std::make_unique<DatabaseService>(dir.filePath(QStringLiteral("vault.db")));
        auth = std::make_unique<AuthService>(*db);
        const std::unique_ptr<Vault> vault = auth->create_vault(MASTER);
        std::vector<PlainCredential> rows;
        rows.reserve(std::size_t(size));
        for (int i = 0; i < size; ++i)
            rows.push_back(PlainCredential{
                QStringLiteral("Service %1").arg(i), QStringLiteral("user%1@example.com").arg(i),
                SecretString(i % 50 == 0 ? QStringLiteral("Summer2024!") : GeneratorService::generate_password(16)),
                SecretString(QStringLiteral("Recovery codes for account %1.").arg(i))});
        vault->add(rows);
    }
};

Filled& filled(int size) {
    static std::map<int, std::unique_ptr<Filled>> vaults;
    std::unique_ptr<Filled>& vault = vaults[size];
    if (!vault)
        vault = std::make_unique<Filled>(size);
    return *vault;
}

void report(benchmark::State& state, const AuditReport& audit) {
    state.counters["weak"] = audit.weak;
    state.counters["reused"] = audit.reused;
}

// The counting as a person meets it after the first: the session's estimates made.
void BM_AuditCounting(benchmark::State& state) {
    Filled& vault = filled(int(state.range(0)));
    const std::unique_ptr<Vault> session = vault.auth->unlock(MASTER);
    AuditReport audit = session->audit();
    for (auto _ : state)
        benchmark::DoNotOptimize(audit = session->audit());
    report(state, audit);
}

// The first audit of a session, with nothing judged yet: every distinct password is estimated,
// on several threads.
void BM_AuditFirst(benchmark::State& state) {
    Filled& vault = filled(int(state.range(0)));
    AuditReport audit;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Vault> session = vault.auth->unlock(MASTER);
        state.ResumeTiming();
        benchmark::DoNotOptimize(audit = session->audit());
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    report(state, audit);
}

// The first audit of a session whose estimates were made ahead, as the window starts them after
// the unlock; the time they took beside the window is the preparation_ms counter.
void BM_AuditAfterPreparation(benchmark::State& state) {
    Filled& vault = filled(int(state.range(0)));
    AuditReport audit;
    double preparation_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Vault> session = vault.auth->unlock(MASTER);
        const auto started = std::chrono::steady_clock::now();
        session->prepare_audit();
        while (session->preparing_audit())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        preparation_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.ResumeTiming();
        benchmark::DoNotOptimize(audit = session->audit());
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    report(state, audit);
    state.counters["preparation_ms"] = preparation_ms;
}

// The floor of every audit: reading the rows it looks at, sealed, from the file.
void BM_ReadSealedPasswords(benchmark::State& state) {
    Filled& vault = filled(int(state.range(0)));
    DatabaseService db(vault.db->db_path(), DatabaseService::EXISTING);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.list_sealed_passwords(1));
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(10000)->Arg(100000);
}

} // namespace

BENCHMARK(BM_ReadSealedPasswords)->Apply(sizes);
BENCHMARK(BM_AuditCounting)->Apply(sizes);
BENCHMARK(BM_AuditFirst)->Apply(sizes);
BENCHMARK(BM_AuditAfterPreparation)->Apply(sizes);

BENCHMARK_MAIN();
