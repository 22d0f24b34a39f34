// The command line at 100,000 credentials (and its import of 10,000 rows into an empty vault), as a person or a script
// meets it: a whole corvane-cli process, from its start to its exit, against the floor measured in the same iteration:
// `ls` of an empty vault, which is the process, the unlock and nothing else. Both vaults have the real Argon2id cost;
// the master password comes on standard input.
//
// CORVANE_BENCH_CLI_DIR=DIR keeps the two vaults in DIR and reuses them in later runs (made at 100,000 they take a
// while); CORVANE_BENCH_CLI=PATH times that corvane-cli instead of this build's, so that two builds can be compared
// on the same files.
#include "core/auth_service.h"
#include "core/plain_credential.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery staple");
constexpr int IMPORT_ROWS = 10000;

// A vault file of count credentials in folder, sealed as the program seals them.
QString make_vault(const QString& folder, int count) {
    const QString path = QDir(folder).filePath(QStringLiteral("vault.db"));
    DatabaseService db(path);
    AuthService auth(db);
    auth.initialize_master_password(PASSWORD);
    const std::unique_ptr<Vault> vault = auth.unlock(PASSWORD);
    if (!vault)
        throw std::runtime_error("the benchmark vault did not unlock");
    std::vector<PlainCredential> credentials;
    credentials.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        credentials.push_back(PlainCredential{
            QStringLiteral("Service %1").arg(i), QStringLiteral("user%1@example.org").arg(i),
            SecretString(QStringLiteral("pw-%1-Xq7!zR").arg(i)),
            SecretString(QStringLiteral("Recovery codes kept offline; account number %1.").arg(i * 7919))});
    vault->add(credentials);
    return path;
}

// The vault of count credentials in folder, made unless a finished one is there from an earlier run.
QString kept_vault(const QString& folder, int count) {
    const QString done = QDir(folder).filePath(QStringLiteral("made"));
    if (QFile::exists(done))
        return QDir(folder).filePath(QStringLiteral("vault.db"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = make_vault(folder, count);
    QFile marker(done);
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot mark the kept vault as made");
    return path;
}

struct Vaults {
    QTemporaryDir empty_dir;
    QTemporaryDir full_dir;
    QString empty;
    QString full;
};

Vaults& vaults() {
    static Vaults* made = [] {
        auto* v = new Vaults;
        const QString kept = qEnvironmentVariable("CORVANE_BENCH_CLI_DIR");
        if (kept.isEmpty()) {
            v->empty = make_vault(v->empty_dir.path(), 0);
            v->full = make_vault(v->full_dir.path(), 100000);
        } else {
            v->empty = kept_vault(QDir(kept).filePath(QStringLiteral("empty")), 0);
            v->full = kept_vault(QDir(kept).filePath(QStringLiteral("full")), 100000);
        }
        return v;
    }();
    return *made;
}

const QString& cli_path() {
    static const QString path = qEnvironmentVariable("CORVANE_BENCH_CLI", QStringLiteral(CORVANE_CLI_PATH));
    return path;
}

// A KeePassXC export of 10,000 credentials with every column filled, as the other program writes
// it, for the import; made once.
const QString& import_file() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("keepassxc.csv"));
        QString text = QStringLiteral("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                                      "\"Icon\",\"Last Modified\",\"Created\"\n");
        for (int i = 0; i < IMPORT_ROWS; ++i)
            text += QStringLiteral("\"Root/Web\",\"Site %1\",\"user%1@example.com\",\"p@ss \"\"%1\"\"\","
                                   "\"https://site%1.example/login\",\"first line\nsecond line, %1\","
                                   "\"otpauth://totp/site%1?secret=JBSWY3DPEHPK3PXP\",\"0\","
                                   "\"2024-05-01T10:00:00Z\",\"2023-01-01T10:00:00Z\"\n")
                        .arg(i);
        QFile out(file);
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the import file");
        return file;
    }();
    return path;
}

// Milliseconds of one whole run of the command line on the vault at path.
double run_ms(const QString& path, const QStringList& arguments) {
    QProcess cli;
    cli.setProcessChannelMode(QProcess::SeparateChannels);
    const auto start = std::chrono::steady_clock::now();
    cli.start(cli_path(), QStringList{QStringLiteral("--vault"), path, QStringLiteral("--pw-stdin")} + arguments);
    cli.write((PASSWORD + u'\n').toUtf8());
    cli.closeWriteChannel();
    // Drained as it comes, as a terminal or a pipe would take it.
    while (!cli.waitForFinished(10))
        cli.readAllStandardOutput();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cli.readAllStandardOutput();
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        throw std::runtime_error("corvane-cli failed: " + cli.readAllStandardError().toStdString());
    return ms;
}

// Runs the command on the vault that target gives before each run (untimed), against the floor.
void run_against_floor(benchmark::State& state, const QStringList& arguments, const std::function<QString()>& target) {
    Vaults& v = vaults();
    double floor_total = 0;
    double run_total = 0;
    for (auto _ : state) {
        const QString path = target();
        // Interleaved, so that the load of the machine weighs on both alike.
        const double floor = run_ms(v.empty, {QStringLiteral("ls")});
        const double ms = run_ms(path, arguments);
        state.SetIterationTime(ms / 1000);
        floor_total += floor;
        run_total += ms;
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor_total / n;
    state.counters["beyond_floor_ms"] = (run_total - floor_total) / n;
    state.counters["ratio"] = run_total / floor_total;
}

void run_against_floor(benchmark::State& state, const QStringList& arguments) {
    run_against_floor(state, arguments, [] { return vaults().full; });
}

void BM_CliLs(benchmark::State& state) {
    run_against_floor(state, {QStringLiteral("ls")});
}
void BM_CliShowOne(benchmark::State& state) {
    run_against_floor(state, {QStringLiteral("show"), QStringLiteral("Service 77777")});
}
void BM_CliShowById(benchmark::State& state) {
    run_against_floor(state, {QStringLiteral("show"), QStringLiteral("77778")});
}
void BM_CliSearchNothing(benchmark::State& state) {
    run_against_floor(state, {QStringLiteral("search"), QStringLiteral(",")});
}
// The import into an empty vault, a fresh copy of it for every run.
void BM_CliImport(benchmark::State& state) {
    const QString file = import_file();
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("import.db"));
    run_against_floor(state, {QStringLiteral("import"), file}, [&copy] {
        QFile::remove(copy);
        if (!QFile::copy(vaults().empty, copy))
            throw std::runtime_error("cannot copy the empty vault");
        return copy;
    });
}

constexpr int ITERATIONS = 5;
BENCHMARK(BM_CliLs)->Name("cli_ls/100000")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_CliShowOne)
    ->Name("cli_show_name/100000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS);
BENCHMARK(BM_CliShowById)
    ->Name("cli_show_id/100000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS);
BENCHMARK(BM_CliSearchNothing)
    ->Name("cli_search_nothing/100000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS);
BENCHMARK(BM_CliImport)
    ->Name("cli_import_csv/10000")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
