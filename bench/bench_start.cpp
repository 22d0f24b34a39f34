// Start-up and unlock against their floors. Cold start: a new process up to the first painted
// unlock screen, against a bare application that shows an empty window under the same style
// sheet. Unlock and create: the real services on a real vault file, against the bare Argon2 and
// PBKDF2 calls they are made of, run one after the other and overlapped.
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "ui/login_view.h"
#include "ui/style_res.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const QString PASSWORD = QStringLiteral("correct horse battery staple");
constexpr std::string_view CHILD_FLAG = "--start-child=";
constexpr std::string_view PAINTED = "painted";
// A child that never paints must not hang the run.
constexpr int CHILD_TIMEOUT_MS = 60000;
constexpr int CHILD_TIMED_OUT = 3;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Child side: one process builds one start-up, reports its first paint and leaves.

// Catches the first paint of the watched page. The report waits for a queued call, so it is sent
// once the whole window has been painted and flushed, not when the page's own paint begins.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fwrite(PAINTED.data(), 1, PAINTED.size(), stdout);
                    std::fputc('\n', stdout);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(obj, event);
    }

private:
    bool seen_ = false;
};

int run_child(std::string_view kind, char* program) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {program, nullptr};
    FirstPaint first_paint;
    if (kind == "app") {
        CorvaneApp app(argc, argv);
        QTimer::singleShot(CHILD_TIMEOUT_MS, [] { QCoreApplication::exit(CHILD_TIMED_OUT); });
        app.login_view()->installEventFilter(&first_paint);
        return app.run();
    }
    if (kind == "bare" || kind == "bare_text") {
        QApplication app(argc, argv);
        // The sheet the controller starts under.
        StyleRes::apply(app, Theme::Dark);
        QTimer::singleShot(CHILD_TIMEOUT_MS, [] { QCoreApplication::exit(CHILD_TIMED_OUT); });
        QWidget window;
        window.setMinimumSize(1000, 700);
        // One line of text makes the bare window load the font system, as any screen with text must.
        if (kind == "bare_text")
            (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Corvane Pro"), &window));
        window.installEventFilter(&first_paint);
        window.show();
        return QApplication::exec();
    }
    std::fprintf(stderr, "unknown child kind\n");
    return 2;
}

// ---- Parent side: the working directory of the children and the spawning.

std::filesystem::path self_path() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

// The project root holds the images that the program reads at start-up: the working directory
// when it is the root, otherwise the nearest parent of the benchmark binary that holds them.
std::optional<std::filesystem::path> project_root() {
    const auto holds_images = [](const std::filesystem::path& dir) {
        return std::filesystem::exists(dir / "assets/logo.png") && std::filesystem::exists(dir / "ui/assets/check.png");
    };
    if (holds_images(std::filesystem::current_path()))
        return std::filesystem::current_path();
    for (std::filesystem::path dir = self_path().parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
        if (holds_images(dir))
            return dir;
    }
    return std::nullopt;
}

// A working directory as the program meets it on a later start: an existing vault with its
// owner, and the two images.
struct StartDir {
    QTemporaryDir dir;
    std::string path;
    std::string error;

    StartDir() {
        const std::optional<std::filesystem::path> root = project_root();
        if (!dir.isValid() || !root) {
            error = "no temporary directory, or assets/logo.png not found (run from the project root)";
            return;
        }
        path = dir.path().toStdString();
        std::filesystem::create_directories(path + "/assets");
        std::filesystem::create_directories(path + "/ui/assets");
        std::filesystem::copy_file(*root / "assets/logo.png", path + "/assets/logo.png");
        std::filesystem::copy_file(*root / "ui/assets/check.png", path + "/ui/assets/check.png");
        DatabaseService db(dir.filePath(QStringLiteral("vault.db")));
        AuthService(db).initialize_master_password(PASSWORD);
    }
};

StartDir& start_dir() {
    static StartDir dir;
    return dir;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    std::string error;
};

std::string read_file_start(const std::string& path) {
    std::string text(400, '\0');
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return {};
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// Spawns this binary as a child of the given kind in the start directory and times it from the
// spawn to its report of the first paint. The child's exit is awaited but not timed.
ChildRun spawn_until_painted(std::string_view kind) {
    ChildRun result;
    const StartDir& dir = start_dir();
    if (!dir.error.empty()) {
        result.error = dir.error;
        return result;
    }
    const std::string program = self_path().string();
    const std::string flag = std::string(CHILD_FLAG) + std::string(kind);
    const std::string stderr_path = dir.path + "/child-stderr.txt";
    std::array<int, 2> pipe_fds{};
    if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) {
        result.error = "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()), nullptr};

    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        result.error = "posix_spawn failed";
        return result;
    }
    std::string line;
    char ch = 0;
    while (read(pipe_fds[0], &ch, 1) == 1 && ch != '\n')
        line.push_back(ch);
    result.seconds = seconds_since(start);
    close(pipe_fds[0]);

    int status = 0;
    waitpid(pid, &status, 0);
    result.ok = line == PAINTED && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok)
        result.error = "the child did not report its first paint: " + read_file_start(stderr_path);
    return result;
}

// ---- Bare key functions: the floors of unlocking and creating.

struct BareSecret {
    SecureBytes secret = SecureBytes::utf8_of(PASSWORD);
    SecureBytes key = SecureBytes(EncryptionService::KEY_LENGTH);

    bool pbkdf2(const QByteArray& salt) {
        return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret.data()), static_cast<int>(secret.size()),
                                 reinterpret_cast<const unsigned char*>(salt.constData()),
                                 static_cast<int>(salt.size()), EncryptionService::PBKDF2_ITERATIONS, EVP_sha256(),
                                 EncryptionService::KEY_LENGTH, key.data()) == 1;
    }

    bool verify(const std::string& encoded) {
        return argon2_verify(encoded.c_str(), secret.data(), secret.size(), Argon2_id) == ARGON2_OK;
    }

    // The Argon2id string of a vault's creation, with the stored parameters and a fresh salt.
    std::optional<std::string> hash() {
        std::array<unsigned char, EncryptionService::SALT_LENGTH> salt{};
        if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
            return std::nullopt;
        std::string encoded(argon2_encodedlen(EncryptionService::ARGON2_TIME_COST, EncryptionService::ARGON2_MEMORY_KIB,
                                              EncryptionService::ARGON2_LANES, salt.size(),
                                              EncryptionService::ARGON2_TAG_LENGTH, Argon2_id),
                            '\0');
        if (argon2id_hash_encoded(EncryptionService::ARGON2_TIME_COST, EncryptionService::ARGON2_MEMORY_KIB,
                                  EncryptionService::ARGON2_LANES, secret.data(), secret.size(), salt.data(),
                                  salt.size(), EncryptionService::ARGON2_TAG_LENGTH, encoded.data(),
                                  encoded.size()) != ARGON2_OK)
            return std::nullopt;
        encoded.resize(encoded.find('\0'));
        return encoded;
    }

    bool verify_then_derive(const std::string& encoded, const QByteArray& salt) {
        return verify(encoded) && pbkdf2(salt);
    }

    // The cheapest overlap: PBKDF2 on a new thread with buffers of its own, Argon2 on this one.
    bool verify_alongside_derive(const std::string& encoded, const QByteArray& salt) {
        bool derived = false;
        SecureBytes worker_secret(secret.data(), secret.size());
        SecureBytes worker_key(EncryptionService::KEY_LENGTH);
        std::thread worker([&] {
            derived = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(worker_secret.data()),
                                        static_cast<int>(worker_secret.size()),
                                        reinterpret_cast<const unsigned char*>(salt.constData()),
                                        static_cast<int>(salt.size()), EncryptionService::PBKDF2_ITERATIONS,
                                        EVP_sha256(), EncryptionService::KEY_LENGTH, worker_key.data()) == 1;
        });
        const bool verified = verify(encoded);
        worker.join();
        benchmark::DoNotOptimize(worker_key.data());
        return verified && derived;
    }
};

// ---- Paired runs: the operation and its floors in every iteration, in rotating order, so that
// all meet the same machine load. The reported time is the operation's; counters give the floors'
// mean times and the ratios of the sums.

struct Step {
    std::string name;
    std::function<void()> prepare;              // untimed
    std::function<std::optional<double>()> run; // its own time in seconds, or null when it failed
};

// A step timed from its call to its return.
std::function<std::optional<double>()> timed(std::function<bool()> step) {
    return [step = std::move(step)]() -> std::optional<double> {
        const Clock::time_point start = Clock::now();
        if (!step())
            return std::nullopt;
        return seconds_since(start);
    };
}

void run_paired(benchmark::State& state, const std::vector<Step>& steps) {
    std::vector<double> sums(steps.size(), 0.0);
    std::size_t first = 0;
    for (auto _ : state) {
        double operation_seconds = 0;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const std::size_t i = (first + k) % steps.size();
            if (steps[i].prepare)
                steps[i].prepare();
            const std::optional<double> seconds = steps[i].run();
            if (!seconds) {
                state.SkipWithError((steps[i].name + " failed").c_str());
                return;
            }
            sums[i] += *seconds;
            if (i == 0)
                operation_seconds = *seconds;
        }
        first = (first + 1) % steps.size();
        state.SetIterationTime(operation_seconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    for (std::size_t i = 1; i < steps.size(); ++i) {
        state.counters[steps[i].name + "_ms"] = 1000.0 * sums[i] / iterations;
        state.counters["over_" + steps[i].name] = sums[i] > 0 ? sums[0] / sums[i] : 0;
    }
}

void cold_start(benchmark::State& state, std::string_view kind) {
    for (auto _ : state) {
        const ChildRun run = spawn_until_painted(kind);
        if (!run.ok) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
    }
}

void BM_cold_start_unlock_screen(benchmark::State& state) {
    cold_start(state, "app");
}

void BM_cold_start_bare_window(benchmark::State& state) {
    cold_start(state, "bare");
}

void BM_cold_start_bare_text_window(benchmark::State& state) {
    cold_start(state, "bare_text");
}

void BM_cold_start_paired(benchmark::State& state) {
    ChildRun last;
    // The child's own time, up to its report: its exit, awaited afterwards, is not counted.
    const auto spawn = [&last](std::string_view kind) {
        return [&last, kind]() -> std::optional<double> {
            last = spawn_until_painted(kind);
            return last.ok ? std::optional<double>(last.seconds) : std::nullopt;
        };
    };
    run_paired(state, {{"unlock_screen", nullptr, spawn("app")},
                       {"bare_window", nullptr, spawn("bare")},
                       {"bare_text_window", nullptr, spawn("bare_text")}});
    if (!last.ok && !last.error.empty())
        std::fprintf(stderr, "%s\n", last.error.c_str());
}

// The stored record of one vault, read as the unlock reads it.
struct StoredUser {
    std::string encoded;
    QByteArray salt;

    explicit StoredUser(DatabaseService& db) {
        const UserRecord user = *db.get_user();
        encoded = user.master_password_hash.toStdString();
        salt = *Base64::decode(user.salt);
    }
};

void BM_unlock_paired(benchmark::State& state) {
    QTemporaryDir dir;
    DatabaseService db(dir.filePath(QStringLiteral("vault.db")));
    AuthService(db).initialize_master_password(PASSWORD);
    const StoredUser user(db);
    AuthService auth(db);
    // Locked again, untimed, before the next unlock.
    std::unique_ptr<Vault> vault;
    BareSecret bare;
    run_paired(
        state,
        {{"login", [&] { vault.reset(); }, timed([&] { return (vault = auth.unlock(PASSWORD)) != nullptr; })},
         {"sequential_floor", nullptr, timed([&] { return bare.verify_then_derive(user.encoded, user.salt); })},
         {"overlapped_floor", nullptr, timed([&] { return bare.verify_alongside_derive(user.encoded, user.salt); })}});
}

void BM_create_paired(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vault.db"));
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<Vault> vault;
    // Each creation needs a file without an owner; opening it (the tables) belongs to start-up.
    const auto fresh_vault = [&] {
        vault.reset();
        auth.reset();
        db.reset();
        QFile::remove(path);
        db = std::make_unique<DatabaseService>(path);
        auth = std::make_unique<AuthService>(*db);
    };
    BareSecret bare;
    const QByteArray salt(EncryptionService::SALT_LENGTH, '\x5a');
    const auto hash_then = [&](auto&& unlock) {
        const std::optional<std::string> encoded = bare.hash();
        return encoded && unlock(*encoded);
    };
    run_paired(state,
               {{"create", fresh_vault, timed([&] { return (vault = auth->create_vault(PASSWORD)) != nullptr; })},
                {"sequential_floor", nullptr, timed([&] {
                     return hash_then([&](const std::string& e) { return bare.verify_then_derive(e, salt); });
                 })},
                {"overlapped_floor", nullptr, timed([&] {
                     return hash_then([&](const std::string& e) { return bare.verify_alongside_derive(e, salt); });
                 })}});
}

constexpr int REPETITIONS = 10;

BENCHMARK(BM_cold_start_unlock_screen)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_cold_start_bare_window)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_cold_start_bare_text_window)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_cold_start_paired)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_unlock_paired)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_create_paired)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

// Keeps the median of every benchmark (time and counters) for the summary at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            Median& median = medians_[run.run_name.function_name];
            median.ms = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters)
                median.counters[name] = counter.value;
        }
    }

    void print_summary() const {
        std::printf("\nmedians over repetitions\n");
        const Median* app = find("BM_cold_start_unlock_screen");
        const Median* bare = find("BM_cold_start_bare_window");
        const Median* text = find("BM_cold_start_bare_text_window");
        if (app && bare && text && bare->ms > 0 && text->ms > 0)
            std::printf("cold start: unlock screen %.1f ms; bare window %.1f ms, ratio %.3f; bare window with text "
                        "%.1f ms, ratio %.3f\n",
                        app->ms, bare->ms, app->ms / bare->ms, text->ms, app->ms / text->ms);
        if (const Median* paired = find("BM_cold_start_paired"))
            std::printf("cold start, paired: unlock screen %.1f ms; bare window %.1f ms, ratio %.3f; bare window with "
                        "text %.1f ms, ratio %.3f\n",
                        paired->ms, counter(*paired, "bare_window_ms"), counter(*paired, "over_bare_window"),
                        counter(*paired, "bare_text_window_ms"), counter(*paired, "over_bare_text_window"));
        for (const auto& [bench, label] :
             {std::pair{"BM_unlock_paired", "unlock"}, std::pair{"BM_create_paired", "create"}}) {
            if (const Median* m = find(bench))
                std::printf("%s: %.1f ms; sequential floor %.1f ms, ratio %.3f; overlapped floor %.1f ms, ratio %.3f\n",
                            label, m->ms, counter(*m, "sequential_floor_ms"), counter(*m, "over_sequential_floor"),
                            counter(*m, "overlapped_floor_ms"), counter(*m, "over_overlapped_floor"));
        }
    }

private:
    struct Median {
        double ms = 0;
        std::map<std::string, double> counters;
    };

    const Median* find(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? nullptr : &it->second;
    }

    static double counter(const Median& median, const std::string& name) {
        const auto it = median.counters.find(name);
        return it == median.counters.end() ? 0 : it->second;
    }

    std::map<std::string, Median> medians_;
};

} // namespace

int main(int argc, char** argv) {
    // Before any application object, in this process and in every child it spawns.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 2 && std::string_view(argv[1]).starts_with(CHILD_FLAG))
        return run_child(std::string_view(argv[1]).substr(CHILD_FLAG.size()), argv[0]);

    // Interleaving the repetitions puts each operation and its floor under the same machine load.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::string_view(argv[i]).starts_with("--benchmark_enable_random_interleaving");
    if (!chosen)
        args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
