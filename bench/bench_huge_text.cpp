// Unlock with one huge stored text, against the same vault without it, in the same run: from the
// click on "Unlock Vault" until the main window with the vault table has been painted, through
// the real controller on a real file of 1,000 encrypted credentials. The huge record is the first
// row, in view. Run from the project root:
//   ./build/bench/bench_huge_text --benchmark_counters_tabular=true
// The 200 MB case runs once (it needs about 1.5 GB of memory and a 200 MB file):
//   ./build/bench/bench_huge_text --benchmark_filter=200MB

#include "bench/offscreen_main.h"
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "corvane_app.h"
#include "ui/login_view.h"

#include <benchmark/benchmark.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const QString MASTER = QStringLiteral("bench master password");
constexpr int CREDENTIALS = 1000;
constexpr int MB = 1000 * 1000;

struct Vault {
    QTemporaryDir dir;
};

// 1,000 ordinary credentials; with huge_bytes, the first one's title is that many bytes of text.
std::unique_ptr<Vault> make_vault(int huge_bytes) {
    auto vault = std::make_unique<Vault>();
    DatabaseService db(vault->dir.filePath(QStringLiteral("vault.db")));
    AuthService(db).initialize_master_password(MASTER);
    // Written straight into the file, so that the huge text is never held as UTF-16: sealed with
    // the key derived here as the unlock derives it.
    const UserRecord owner = db.get_user().value();
    const SecureBytes session_key = EncryptionService::derive_key(MASTER, Base64::decode(owner.salt).value());
    const SecureBytes* key = &session_key;
    SQLite::Database file(db.db_path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(file);
    SQLite::Statement insert(file, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                   "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < CREDENTIALS; ++i) {
        std::string title = QStringLiteral("Service %1").arg(i).toStdString();
        if (i == 0 && huge_bytes > 0) {
            const std::string line = "A very long service name that someone pasted by mistake. ";
            title.clear();
            while (int(title.size()) < huge_bytes)
                title += line;
            title.resize(std::size_t(huge_bytes));
        }
        insert.bind(1, static_cast<std::int64_t>(owner.id));
        insert.bind(2, title);
        insert.bind(3, QStringLiteral("user%1@example.com").arg(i).toStdString());
        insert.bind(4, EncryptionService::encrypt(QStringLiteral("pw-%1").arg(i), key).toStdString());
        insert.bind(5, EncryptionService::encrypt(QStringLiteral("notes %1").arg(i), key).toStdString());
        insert.exec();
        insert.reset();
    }
    transaction.commit();
    return vault;
}

Vault& vault_of(int huge_bytes) {
    static std::map<int, std::unique_ptr<Vault>> vaults;
    std::unique_ptr<Vault>& vault = vaults[huge_bytes];
    if (!vault)
        vault = make_vault(huge_bytes);
    return *vault;
}

void drain_events() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One unlock through the real controller: started (untimed), then the click and the paint.
double unlock_seconds(Vault& vault) {
    static int argc = 1;
    static char name[] = "bench_huge_text";
    static char* argv[] = {name, nullptr};
    const QString previous = QDir::currentPath();
    QDir::setCurrent(vault.dir.path());
    auto app = std::make_unique<CorvaneApp>(argc, argv);
    app->main_stack()->resize(1100, 750);
    drain_events();
    app->login_view()->pass_input()->setText(MASTER);

    const auto start = std::chrono::steady_clock::now();
    app->login_view()->btn_action()->click();
    // The password is checked beside the window; the main window follows when it verifies.
    while (!app->is_unlocked()) {
        if (!app->login_view()->busy())
            throw std::runtime_error("the vault did not unlock");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    benchmark::DoNotOptimize(app->main_stack()->grab());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    app.reset();
    drain_events();
    QDir::setCurrent(previous);
    return seconds;
}

// Unlocks of the plain vault and of the one with the huge title, alternating in every iteration
// so that both meet the same machine load; the time reported is the huge one's.
void BM_UnlockAgainstPlain(benchmark::State& state) {
    Vault& plain = vault_of(0);
    Vault& huge = vault_of(int(state.range(0)));
    double plain_total = 0;
    double huge_total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plain_total += unlock_seconds(plain);
        state.ResumeTiming();
        const double seconds = unlock_seconds(huge);
        huge_total += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["plain_ms"] = plain_total / iterations * 1000;
    state.counters["extra_ms"] = (huge_total - plain_total) / iterations * 1000;
    state.counters["ratio"] = huge_total / plain_total;
}

} // namespace

BENCHMARK(BM_UnlockAgainstPlain)
    ->Name("unlock/5MB_title_vs_plain")
    ->Arg(5 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_UnlockAgainstPlain)
    ->Name("unlock/200MB_title_vs_plain")
    ->Arg(200 * MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object: the controller under test sets its sheet itself.
    auto app = CorvaneApp::create_application(argc, argv);
    return run_named_benchmarks(argc, argv);
}
