// Costs of the vault core: an unlock against the bare cost of its two key functions, sealing and
// opening one field (alone and with a reused context), and reading a large vault.
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QTemporaryDir>

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Times the vault's expensive operations with Google Benchmark and prints how far an unlock
// exceeds the key functions beneath it. Two temporary vault files are made on first use and kept
// for the run: an empty one for the unlocks and a filled one for the row reads. Every benchmark
// does its set-up before its loop, so key derivation and row insertion stay out of the figures
// where they are not the subject. The login benchmarks report aggregates over repetitions; the
// reporter picks out their medians, and main prints the ratios once all runs are over.
const QString PASSWORD = QStringLiteral("correct horse battery staple");
constexpr int VAULT_ROWS = 10000;
// An odd count, so that the median is one measured repetition and not the mean of two.
constexpr int UNLOCK_REPETITIONS = 15;

// One vault file for the whole run, created (and its master password hashed) once.
struct Vault {
    // Declared before db, so it is destroyed after it: the database object goes first, then the
    // directory with its file. Inside this namespace the struct's name hides the Vault of
    // core/vault.h, which is what AuthService::unlock returns.
    QTemporaryDir dir;
    std::unique_ptr<DatabaseService> db;

    explicit Vault(const char* file_name) {
        if (!dir.isValid()) {
            throw std::runtime_error("no temporary directory");
        }
        db = std::make_unique<DatabaseService>(dir.filePath(QString::fromLatin1(file_name)));
        AuthService auth(*db);
        // Stores the owner row with the password hash and the salt. The floors and session_key
        // dereference that row without a check, so it has to exist before either of them is
        // called.
        auth.initialize_master_password(PASSWORD);
    }
};

Vault& unlock_vault() {
    // Built on the first call and shared by the login, floor and field benchmarks, so login and
    // floor work on the same stored hash and salt.
    static Vault vault("unlock.db");
    return vault;
}

SecureBytes session_key(DatabaseService& db) {
    // The salt is stored as Base64 text and must be decoded first; deriving from the text itself
    // would give a different key.
    const std::optional<QByteArray> salt = Base64::decode(db.get_user()->salt);
    return EncryptionService::derive_key(PASSWORD, *salt);
}

// Real sealed rows, inserted in one transaction because one commit per row would only measure
// the disk's flush time during set-up.
void fill_rows(Vault& vault) {
    const SecureBytes key = session_key(*vault.db);
    // A connection of its own to the same file, because the rows are written with plain SQL and
    // not through DatabaseService.
    SQLite::Database conn(vault.db->db_path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(conn);
    SQLite::Statement insert(conn, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                   "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < VAULT_ROWS; ++i) {
        const QString n = QString::number(i);
        // The same user id that the reading benchmarks pass to get_vault_items and
        // list_vault_items; rows under another id would fail their row count check.
        insert.bind(1, static_cast<std::int64_t>(1));
        insert.bind(2, ("Service " + n).toStdString());
        insert.bind(3, ("user" + n + "@example.com").toStdString());
        insert.bind(4, EncryptionService::encrypt("pw-" + n + "-Xq7!vR2#", &key).toStdString());
        insert.bind(5, EncryptionService::encrypt("recovery codes kept offline, row " + n, &key).toStdString());
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next row depends on this.
        insert.reset();
    }
    // Without the commit the transaction's destructor would roll all the rows back.
    transaction.commit();
}

Vault& large_vault() {
    static Vault vault("large.db");
    // The comma expression runs fill_rows for its effect and yields true. As the initialiser of a
    // static it runs once, so a second benchmark on this vault does not insert another 10,000
    // rows.
    static const bool filled = (fill_rows(vault), true);
    (void)filled;
    return vault;
}

// The floor of an unlock: one Argon2 verification and one PBKDF2 derivation with the stored
// parameters, called directly.
class UnlockFloor {
public:
    explicit UnlockFloor(DatabaseService& db)
        : secret_(SecureBytes::utf8_of(PASSWORD)), key_(EncryptionService::KEY_LENGTH) {
        // Read and decoded here, not in run(), so that the floor times the key functions without
        // any database access.
        const UserRecord user = *db.get_user();
        encoded_ = user.master_password_hash.toLatin1();
        salt_ = *Base64::decode(user.salt);
    }

    bool run() {
        const bool ok =
            argon2_verify(encoded_.constData(), secret_.data(), secret_.size(), Argon2_id) == ARGON2_OK &&
            PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret_.data()), static_cast<int>(secret_.size()),
                              reinterpret_cast<const unsigned char*>(salt_.constData()), static_cast<int>(salt_.size()),
                              EncryptionService::PBKDF2_ITERATIONS, EVP_sha256(), EncryptionService::KEY_LENGTH,
                              key_.data()) == 1;
        // Nothing else reads the key, so this keeps its computation observable to the optimiser.
        benchmark::DoNotOptimize(key_.data());
        return ok;
    }

private:
    QByteArray encoded_;
    QByteArray salt_;
    SecureBytes secret_;
    SecureBytes key_;
};

// The floor of an unlock that derives the key while it verifies, as the unlock does: PBKDF2 on a second
// thread, with buffers of its own, while Argon2 runs on this one.
class OverlappedUnlockFloor {
public:
    explicit OverlappedUnlockFloor(DatabaseService& db)
        : secret_(SecureBytes::utf8_of(PASSWORD)), worker_secret_(SecureBytes::utf8_of(PASSWORD)),
          key_(EncryptionService::KEY_LENGTH) {
        const UserRecord user = *db.get_user();
        encoded_ = user.master_password_hash.toLatin1();
        salt_ = *Base64::decode(user.salt);
    }

    bool run() {
        // A plain bool is enough: the worker writes it, and this thread reads it only after
        // join(), which orders the two accesses.
        bool derived = false;
        // The worker touches worker_secret_, salt_ and key_, while this thread uses encoded_ and
        // secret_, so the two share no buffer while both run.
        std::thread worker([this, &derived] {
            derived = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(worker_secret_.data()),
                                        static_cast<int>(worker_secret_.size()),
                                        reinterpret_cast<const unsigned char*>(salt_.constData()),
                                        static_cast<int>(salt_.size()), EncryptionService::PBKDF2_ITERATIONS,
                                        EVP_sha256(), EncryptionService::KEY_LENGTH, key_.data()) == 1;
        });
        const bool verified =
            argon2_verify(encoded_.constData(), secret_.data(), secret_.size(), Argon2_id) == ARGON2_OK;
        // Joined before either result is looked at, so a failed verification still waits for the
        // derivation. The elapsed time is roughly that of the slower function, plus starting the
        // thread.
        worker.join();
        benchmark::DoNotOptimize(key_.data());
        return verified && derived;
    }

private:
    QByteArray encoded_;
    QByteArray salt_;
    SecureBytes secret_;
    SecureBytes worker_secret_;
    SecureBytes key_;
};

void BM_login(benchmark::State& state) {
    // Constructed once before the loop, so only unlock and the release of its result are timed.
    AuthService auth(*unlock_vault().db);
    for (auto _ : state) {
        // Unlocked and locked again, as a login and a logout.
        if (!auth.unlock(PASSWORD)) {
            state.SkipWithError("the unlock refused the right password");
            break;
        }
    }
}

// Floor needs a constructor taking a DatabaseService and a run() that returns false on failure;
// both floor classes fit.
template <class Floor> void login_floor(benchmark::State& state) {
    Floor floor(*unlock_vault().db);
    for (auto _ : state) {
        if (!floor.run()) {
            state.SkipWithError("the key functions failed");
            break;
        }
    }
}

void BM_login_floor(benchmark::State& state) {
    login_floor<UnlockFloor>(state);
}

void BM_login_floor_overlapped(benchmark::State& state) {
    login_floor<OverlappedUnlockFloor>(state);
}

// Login and floor back to back in every iteration, in alternating order, so both meet the same
// machine load; the reported time is the login's, the counter the ratio of the two sums.
template <class Floor> void login_paired_with(benchmark::State& state, const char* ratio_name) {
    using clock = std::chrono::steady_clock;
    AuthService auth(*unlock_vault().db);
    Floor floor(*unlock_vault().db);
    double login_seconds = 0;
    double floor_seconds = 0;
    bool login_first = true;
    // Returns the step's success together with its seconds, so a failed step can be discarded
    // before it reaches the sums.
    const auto timed = [](auto&& step) {
        const auto start = clock::now();
        const bool ok = step();
        return std::pair{ok, std::chrono::duration<double>(clock::now() - start).count()};
    };
    // The unlocked vault is a temporary that is destroyed before the lambda returns, so locking
    // again counts towards the login, as it does in BM_login.
    const auto login_step = [&] { return auth.unlock(PASSWORD) != nullptr; };
    const auto floor_step = [&] { return floor.run(); };
    for (auto _ : state) {
        std::pair<bool, double> login;
        std::pair<bool, double> bare;
        if (login_first) {
            login = timed(login_step);
            bare = timed(floor_step);
        } else {
            bare = timed(floor_step);
            login = timed(login_step);
        }
        // With the four iterations registered below, each order is run twice per repetition, so
        // neither side keeps the advantage of going second.
        login_first = !login_first;
        if (!login.first || !bare.first) {
            state.SkipWithError("an unlock failed");
            break;
        }
        login_seconds += login.second;
        floor_seconds += bare.second;
        // The benchmarks are registered with UseManualTime, so this value is what gets reported;
        // the floor's share of the iteration is left out.
        state.SetIterationTime(login.second);
    }
    // A ratio of sums, not a mean of ratios: logins totalling 420 ms over floors totalling 400 ms
    // give 1.05. The sum is still zero if the first iteration failed, hence the guard.
    state.counters[ratio_name] = floor_seconds > 0 ? login_seconds / floor_seconds : 0;
}

void BM_login_paired_with_floor(benchmark::State& state) {
    // The counter name must match the string MedianReporter looks up, or the paired line is not
    // printed.
    login_paired_with<UnlockFloor>(state, "login_over_floor");
}

void BM_login_paired_with_overlapped_floor(benchmark::State& state) {
    login_paired_with<OverlappedUnlockFloor>(state, "login_over_overlapped_floor");
}

// What the unlock adds to the floor: reading the owner row and recording the unlock time.
void BM_login_database_steps(benchmark::State& state) {
    DatabaseService& db = *unlock_vault().db;
    for (auto _ : state) {
        const std::optional<UserRecord> user = db.get_user();
        db.update_last_login(user->id);
    }
}

void BM_seal_and_open_field(benchmark::State& state) {
    // Derived outside the loop, since PBKDF2 would otherwise swamp the cost of one field.
    const SecureBytes key = session_key(*unlock_vault().db);
    const QString field(40, QLatin1Char('k'));
    for (auto _ : state) {
        const QString sealed = EncryptionService::encrypt(field, &key);
        std::optional<QString> opened = EncryptionService::decrypt(sealed, &key);
        benchmark::DoNotOptimize(opened);
    }
}

// Opening many fields under one key, as the search and the audit do: the set-up is paid once.
void BM_open_field_reused_context(benchmark::State& state) {
    const SecureBytes key = session_key(*unlock_vault().db);
    const QByteArray sealed =
        EncryptionService::encrypt(QStringLiteral("Recovery codes and security questions for account 12345."), &key)
            .toLatin1();
    // Built once before the loop, in contrast to BM_seal_and_open_field, which passes the raw key
    // to each call.
    DecryptContext context(key);
    for (auto _ : state) {
        std::optional<QString> opened = context.decrypt(QByteArrayView(sealed));
        benchmark::DoNotOptimize(opened);
    }
}

void BM_get_vault_items(benchmark::State& state) {
    DatabaseService& db = *large_vault().db;
    for (auto _ : state) {
        std::vector<VaultItem> items = db.get_vault_items(1);
        // A read that returned fewer rows would look faster, so a wrong count ends the benchmark
        // with an error.
        if (items.size() != VAULT_ROWS) {
            state.SkipWithError("the vault lost rows");
            break;
        }
        benchmark::DoNotOptimize(items);
    }
    // Adds a rows-per-second figure: 5 iterations count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * VAULT_ROWS);
}

// The listing the credential table is built from: only the columns it shows and searches.
void BM_list_vault_items(benchmark::State& state) {
    DatabaseService& db = *large_vault().db;
    for (auto _ : state) {
        std::vector<VaultListing> rows = db.list_vault_items(1);
        if (rows.size() != VAULT_ROWS) {
            state.SkipWithError("the vault lost rows");
            break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * VAULT_ROWS);
}

// Three unlocks in each of 15 repetitions make 45 in all. The fixed count stops the library from
// choosing its own.
BENCHMARK(BM_login)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(UNLOCK_REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_login_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(UNLOCK_REPETITIONS)
    ->ReportAggregatesOnly(true);
// Real time matters here: the CPU time of the main thread alone would miss the PBKDF2 worker.
BENCHMARK(BM_login_floor_overlapped)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(UNLOCK_REPETITIONS)
    ->ReportAggregatesOnly(true);
// The iteration count should stay even, so that login-first and floor-first occur equally often.
BENCHMARK(BM_login_paired_with_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(UNLOCK_REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_login_paired_with_overlapped_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(UNLOCK_REPETITIONS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_login_database_steps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_seal_and_open_field)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_open_field_reused_context)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_list_vault_items)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_get_vault_items)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median real time of every benchmark so the unlock overhead can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        // The base class still prints the usual table; the rest only collects from the same runs.
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // Keyed by the bare function name, without the suffixes for iterations and
                // repetitions, so print_unlock_overhead can look up "BM_login". The value is in
                // the benchmark's own unit, milliseconds for the logins.
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
                // In a median run each counter holds the median of its own values, so this is the
                // median of the per-repetition ratios, not a ratio of two medians.
                const auto ratio = run.counters.find("login_over_floor");
                if (ratio != run.counters.end()) {
                    paired_ratio_ = ratio->second.value;
                }
                const auto overlapped = run.counters.find("login_over_overlapped_floor");
                if (overlapped != run.counters.end()) {
                    paired_overlapped_ratio_ = overlapped->second.value;
                }
            }
        }
    }

    void print_unlock_overhead() const {
        const auto login = medians_.find("BM_login");
        const auto floor = medians_.find("BM_login_floor");
        // A filter on the command line can leave out either benchmark. Nothing is printed then,
        // not even the overlapped or paired figures.
        if (login == medians_.end() || floor == medians_.end() || floor->second <= 0) {
            return;
        }
        // A 105 ms login over a 100 ms floor gives 1.05, printed as +5.00%.
        const double ratio = login->second / floor->second;
        std::printf("\nmedian login %.2f ms, median floor %.2f ms, login/floor %.4f (%+.2f%%)\n", login->second,
                    floor->second, ratio, 100.0 * (ratio - 1.0));
        // Still zero when the paired benchmark did not run, and its line is then skipped.
        if (paired_ratio_ > 0) {
            std::printf("paired login/floor, median over repetitions: %.4f (%+.2f%%)\n", paired_ratio_,
                        100.0 * (paired_ratio_ - 1.0));
        }
        const auto overlapped = medians_.find("BM_login_floor_overlapped");
        if (overlapped != medians_.end() && overlapped->second > 0) {
            const double over = login->second / overlapped->second;
            std::printf("median overlapped floor %.2f ms, login/overlapped floor %.4f (%+.2f%%)\n", overlapped->second,
                        over, 100.0 * (over - 1.0));
        }
        if (paired_overlapped_ratio_ > 0) {
            std::printf("paired login/overlapped floor, median over repetitions: %.4f (%+.2f%%)\n",
                        paired_overlapped_ratio_, 100.0 * (paired_overlapped_ratio_ - 1.0));
        }
    }

private:
    std::map<std::string, double> medians_;
    double paired_ratio_ = 0;
    double paired_overlapped_ratio_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Interleaving the repetitions puts login and floor under the same machine load, so their
    // medians compare fairly even when something else runs meanwhile.
    std::vector<char*> args(argv, argv + argc);
    // A named, non-const string, because args takes a char* into it that must stay valid through
    // Initialize.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) {
        // Matches the flag by its prefix, so an explicit "=false" also counts as a choice and is
        // left alone.
        chosen = chosen || std::string_view(argv[i]).starts_with("--benchmark_enable_random_interleaving");
    }
    if (!chosen) {
        args.push_back(interleave.data());
    }
    int count = static_cast<int>(args.size());
    // Removes the flags it recognises and lowers count, so whatever remains after the program name
    // is reported as unrecognised and ends the run.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the runs, as the medians are collected while they report.
    reporter.print_unlock_overhead();
    benchmark::Shutdown();
    return 0;
}
