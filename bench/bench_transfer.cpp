// Moving in and out at 10,000 credentials: importing a KeePassXC export, changing the master
// password against the bare cost of its key functions, and a backup.
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/transfer/csv_formats.h"
#include "core/transfer/export_service.h"
#include "core/transfer/import_service.h"
#include "core/vault.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Sizes both the generated CSV and the filled vaults, and the checks count against it: an import
// must add 10,000 rows, a password change must re-seal 20,000 fields.
constexpr int ROWS = 10000;
constexpr int REPETITIONS = 5;
const QString PASSWORD_A = QStringLiteral("correct horse battery staple");
const QString PASSWORD_B = QStringLiteral("staple battery horse correct");

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An unlocked vault file of its own.
struct UnlockedFile {
    // Members are destroyed in reverse order, so the vault, the auth service and the database go
    // before the directory that holds their file. Keep dir first and db ahead of auth, which is
    // built on *db.
    QTemporaryDir dir;
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<Vault> vault;

    explicit UnlockedFile(int rows) {
        if (!dir.isValid())
            throw std::runtime_error("no temporary directory");
        db = std::make_unique<DatabaseService>(dir.filePath(QStringLiteral("vault.db")));
        auth = std::make_unique<AuthService>(*db);
        // The master password has to be set on the new file before unlock can succeed with it; a
        // null vault is turned into an exception below.
        auth->initialize_master_password(PASSWORD_A);
        vault = auth->unlock(PASSWORD_A);
        if (!vault)
            throw std::runtime_error("the vault did not unlock");
        std::vector<PlainCredential> credentials;
        for (int i = 0; i < rows; ++i) {
            const QString n = QString::number(i);
            credentials.push_back({"Service " + n, "user" + n + "@example.com", SecretString("pw-" + n),
                                   SecretString("recovery codes kept offline, row " + n)});
        }
        vault->add(credentials);
    }
};

// A KeePassXC export of ROWS credentials with every column filled, as the other program writes it.
const QString& keepassxc_file() {
    // Static, so the directory and its CSV outlive the call and serve all repetitions; the lambda
    // below writes the file on the first call and later calls return the same path.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("keepassxc.csv"));
        QString text = QStringLiteral("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                                      "\"Icon\",\"Last Modified\",\"Created\"\n");
        for (int i = 0; i < ROWS; ++i) {
            const QString n = QString::number(i);
            // One arg(n) replaces all the %1 marks in the row. Doubled quotes are CSV escapes, so
            // row 7 has the password p@ss "7", and the quoted notes contain a line break, which
            // makes one record span two lines of the file.
            text += QStringLiteral("\"Root/Web\",\"Site %1\",\"user%1@example.com\",\"p@ss \"\"%1\"\"\","
                                   "\"https://site%1.example/login\",\"first line\nsecond line, %1\","
                                   "\"otpauth://totp/site%1?secret=JBFHX9CSUMMI2IFV\",\"0\","
                                   "\"2024-05-01T10:00:00Z\",\"2023-01-01T10:00:00Z\"\n")
                        .arg(n);
        }
        QFile out(file);
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the import file");
        return file;
    }();
    return path;
}

void BM_import_keepassxc(benchmark::State& state) {
    // Fetched before the loop, so that writing the CSV on first use is not timed.
    const QString& file = keepassxc_file();
    std::unique_ptr<UnlockedFile> vault;
    for (auto _ : state) {
        // A new empty vault for each import; making it (and removing the last) is not timed.
        state.PauseTiming();
        // Reset first, because a plain assignment would build the new vault while the old one was
        // still open.
        vault.reset();
        vault = std::make_unique<UnlockedFile>(0);
        state.ResumeTiming();
        const ImportSummary summary = ImportService(*vault->vault).import_csv(file);
        if (summary.added != ROWS)
            state.SkipWithError("not every row was imported");
    }
    state.counters["rows"] = ROWS;
}
BENCHMARK(BM_import_keepassxc)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

// Each iteration changes the password and, in the same iteration, runs the bare key functions
// the change is made of: verifying the current password, hashing the new one and deriving its
// key. The counters give the change's time over that floor.
void BM_change_master_password(benchmark::State& state) {
    // Built anew for each repetition and sealed under PASSWORD_A, which is why at_a starts true.
    UnlockedFile vault(ROWS);
    bool at_a = true;
    double change_total = 0;
    double floor_total = 0;
    for (auto _ : state) {
        // The direction flips each time, A to B and then B to A, because from must be the password
        // the previous iteration left in place.
        const QString& from = at_a ? PASSWORD_A : PASSWORD_B;
        const QString& to = at_a ? PASSWORD_B : PASSWORD_A;
        // Read anew in each iteration, since the previous change replaced the password, and before
        // the clock starts, so the query stays out of the floor.
        const QString stored_hash = vault.db->get_user()->master_password_hash;

        auto start = std::chrono::steady_clock::now();
        const bool verified = EncryptionService::verify_master_password(stored_hash, from);
        const auto [hash, salt] = EncryptionService::hash_master_password(to);
        const SecureBytes key = EncryptionService::derive_key(to, *Base64::decode(salt));
        const double floor = seconds_since(start);
        benchmark::DoNotOptimize(key.data());

        start = std::chrono::steady_clock::now();
        const RekeyResult result = vault.vault->change_master_password(from, to);
        const double change = seconds_since(start);
        // Two sealed fields per credential, password and notes, give 2 * 10,000 = 20,000.
        if (!verified || result.resealed != 2 * ROWS)
            state.SkipWithError("the change did not re-seal every field");
        // Manual time reports the change alone; the floor run beside it shows up in the counters.
        state.SetIterationTime(change);
        change_total += change;
        floor_total += floor;
        at_a = !at_a;
    }
    // The totals are in seconds. With 2 iterations, 3.0 s of changes and 2.4 s of floor give a
    // floor of 1200 ms, 300 ms over it and a ratio of 1.25.
    const double n = static_cast<double>(state.iterations());
    state.counters["kdf_floor_ms"] = floor_total / n * 1000;
    state.counters["over_floor_ms"] = (change_total - floor_total) / n * 1000;
    state.counters["ratio_to_floor"] = change_total / floor_total;
}
BENCHMARK(BM_change_master_password)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_backup(benchmark::State& state) {
    UnlockedFile vault(ROWS);
    // Lies in the vault's own temporary directory, so it is deleted with it. All iterations of a
    // repetition name this same path.
    const QString target = vault.dir.filePath(QStringLiteral("backup.db"));
    for (auto _ : state) {
        const BackupResult result = ExportService(*vault.vault).back_up(target);
        if (result.unreadable_fields != 0)
            state.SkipWithError("fields did not decrypt");
    }
}
BENCHMARK(BM_backup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
