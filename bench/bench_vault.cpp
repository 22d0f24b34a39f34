// The vault screen at 100, 1,000, 10,000 and 100,000 credentials: building it until the table is
// painted, rebuilding after an add, one search keystroke until its results are shown (with the
// longest single event on the GUI thread meanwhile), and the audit's counting. Each vault is a
// real file of encrypted rows, built once per run. Run from the project root:
//   ./build/bench/bench_vault --benchmark_counters_tabular=true

#include "bench/offscreen_main.h"
#include "core/auth_service.h"
#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/quality/generator_service.h"
#include "core/search/notes_index.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "ui/login_view.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace {

const QString MASTER = QStringLiteral("bench master password");
// The content area of the 1100 x 750 main window beside its 240-pixel sidebar.
constexpr int CONTENT_WIDTH = 860;
constexpr int CONTENT_HEIGHT = 750;

// A vault file of its own, created and unlocked as the first start does it.
struct BenchVault {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::shared_ptr<Vault> vault;
};

// Every tenth service is a "Webmail", so "mail" matches a tenth of the rows by service and every
// other row's notes are decrypted; every 50th record reuses one password. One transaction.
void fill(Vault& vault, int size) {
    std::vector<PlainCredential> credentials;
    credentials.reserve(std::size_t(size));
    for (int i = 0; i < size; ++i) {
        const QString title = (i % 10 == 0 ? QStringLiteral("Webmail %1") : QStringLiteral("Service %1")).arg(i);
        const QString password = i % 50 == 0 ? QStringLiteral("Summer2024!") : GeneratorService::generate_password(16);
        const QString notes = QStringLiteral("Recovery codes and security questions for account %1.").arg(i);
        credentials.push_back(PlainCredential{title, QStringLiteral("user%1@example.com").arg(i),
                                              SecretString(password), SecretString(notes)});
    }
    vault.add(credentials);
}

BenchVault& vault_of(int size) {
    static std::map<int, std::unique_ptr<BenchVault>> vaults;
    std::unique_ptr<BenchVault>& bench = vaults[size];
    if (!bench) {
        bench = std::make_unique<BenchVault>();
        bench->db = std::make_unique<DatabaseService>(bench->dir.filePath(QStringLiteral("vault.db")));
        bench->auth = std::make_unique<AuthService>(*bench->db);
        bench->vault = bench->auth->create_vault(MASTER);
        fill(*bench->vault, size);
    }
    return *bench;
}

// The screen inside a window of the content area's size, as the main window shows it.
struct Screen {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    VaultView* view = nullptr;

    explicit Screen(BenchVault& bench) {
        window->resize(CONTENT_WIDTH, CONTENT_HEIGHT);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VaultView(bench.vault, nullptr, window.get());
        layout->addWidget(view);
        window->show();
        QApplication::processEvents();
    }
};

// Times every event the loop hands out (nested ones inside their outer one), so a benchmark can
// report the longest time the window was deaf to input.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        longest_ns_ = std::max(longest_ns_, timer.nsecsElapsed());
        --depth_;
        return handled;
    }

    // The longest event since the last call, in milliseconds.
    double take_longest_ms() {
        const double ms = double(longest_ns_) / 1e6;
        longest_ns_ = 0;
        return ms;
    }

private:
    int depth_ = 0;
    qint64 longest_ns_ = 0;
};

TimedApplication* timed_app() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

void drain_events() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double status_mb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void BM_ConstructUntilPainted(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    for (auto _ : state) {
        Screen screen(vault);
        benchmark::DoNotOptimize(screen.window->grab());
        state.PauseTiming();
        screen.window.reset();
        drain_events();
        state.ResumeTiming();
    }
    // The whole program's resident memory with this vault open and its notes opened for the
    // search, as it stands and once the heap freed by the earlier runs is handed back; the peak
    // includes Argon2's 64 MiB at unlock.
    Screen screen(vault);
    benchmark::DoNotOptimize(screen.window->grab());
    while (vault.vault->notes_index().preparing())
        QThread::msleep(1);
    state.counters["rss_MB"] = status_mb("VmRSS:");
    malloc_trim(0);
    state.counters["rss_trimmed_MB"] = status_mb("VmRSS:");
    state.counters["peak_rss_MB"] = status_mb("VmHWM:");
}

void BM_RefreshAfterAdd(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    Screen screen(vault);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = vault.vault->add(
            PlainCredential{QStringLiteral("Added"), QStringLiteral("me"), SecretString(QStringLiteral("pw")), {}});
        state.ResumeTiming();
        screen.view->refresh_table();
        QApplication::processEvents();
        state.PauseTiming();
        // As the delete flow does, the table follows at once.
        vault.vault->remove(*vault.vault->record(id));
        screen.view->refresh_table();
        state.ResumeTiming();
    }
}

enum class Before { nothing, rebuild, unlock, unlock_and_pause };

// How long a person takes from seeing the unlocked table to the first key of a search: reading
// the table and reaching for the field take longer still.
constexpr int PERSON_PAUSE_MS = 300;

// From an empty search field to text, until the table shows the results. Before each keystroke
// nothing happens (the notes decrypted by earlier keystrokes are kept), the table is rebuilt
// (every row the text brings into view needs its cells anew), or the session's notes are
// dropped and the table is built as by a fresh unlock, the key typed at once after its paint
// (the notes are still being opened) or after a person's pause. The keystroke's own handler
// counts as an event; longest_event_ms is the longest of all, over every iteration.
void BM_SearchKeystroke(benchmark::State& state, const char* text, Before before) {
    BenchVault& vault = vault_of(int(state.range(0)));
    Screen screen(vault);
    QLineEdit* search = screen.view->search_bar();
    double longest = 0;
    QElapsedTimer keystroke;
    for (auto _ : state) {
        state.PauseTiming();
        search->clear();
        if (before == Before::rebuild)
            screen.view->refresh_table();
        if (before == Before::unlock || before == Before::unlock_and_pause) {
            // Lined up with no rows, the session's notes are all dropped, as a fresh unlock has none.
            vault.vault->align_notes({});
            screen.view->refresh_table();
        }
        drain_events();
        if (before == Before::unlock_and_pause) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < PERSON_PAUSE_MS)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, PERSON_PAUSE_MS);
        }
        timed_app()->take_longest_ms();
        state.ResumeTiming();
        keystroke.start();
        search->setText(QString::fromUtf8(text));
        longest = std::max(longest, double(keystroke.nsecsElapsed()) / 1e6);
        while (screen.view->search_pending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        state.PauseTiming();
        longest = std::max(longest, timed_app()->take_longest_ms());
        state.ResumeTiming();
    }
    state.counters["longest_event_ms"] = longest;
    // After every keystroke of the run, against rss_MB of construction: it must not grow.
    state.counters["rss_MB"] = status_mb("VmRSS:");
}

void BM_AuditCounting(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    VaultView view(vault.vault);
    for (auto _ : state)
        benchmark::DoNotOptimize(view.actions().audit_counts());
}

// From the audit button to the report on screen with its list of flagged credentials (a fiftieth
// of the records share a password): counting, building the dialog and showing it.
void BM_AuditWithList(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    Screen screen(vault);
    for (auto _ : state) {
        // Closed as soon as its event loop runs, that is once it is shown.
        QTimer::singleShot(0, [] {
            if (QWidget* report = QApplication::activeModalWidget())
                report->close();
        });
        screen.view->actions().run_audit();
    }
}

// A click on the service header: the rows already read, sorted by name and rebuilt. Alternating
// directions, so every click reorders every row.
void BM_SortClick(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    Screen screen(vault);
    for (auto _ : state) {
        screen.view->sort_by_section(0);
        QApplication::processEvents();
    }
}

// ---- The whole program, in a process of its own: what a person's machine holds for it.

constexpr std::string_view PROGRAM_CHILD_FLAG = "--whole-program-child";
constexpr int PROGRAM_RELOCKS = 3;

// Calls done once it returns true, looking every few milliseconds.
void when(std::function<bool()> ready, std::function<void()> done) {
    if (ready()) {
        done();
        return;
    }
    QTimer::singleShot(
        5, [ready = std::move(ready), done = std::move(done)]() mutable { when(std::move(ready), std::move(done)); });
}

// The resident memory, and of it the heap blocks in use: what the program holds, apart from
// what the allocator keeps of blocks freed earlier, which depends on the order things ran in.
void report(const char* moment) {
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%s %.1f\n", moment, status_mb("VmRSS:"));
    std::printf("%s_heap_in_use %.1f\n", moment, double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

// The vault screens alive: the shown one, and those of locked sessions until their deletion.
int vault_screens() {
    const QWidgetList widgets = QApplication::allWidgets();
    return int(std::count_if(widgets.begin(), widgets.end(), [](QWidget* w) { return qobject_cast<VaultView*>(w); }));
}

// The master password typed into the unlock screen and sent with Return, as a person does it;
// done once the vault screen is up, its notes are opened for the search and the screens of the
// session before are gone.
void unlock(CorvaneApp& app, std::function<void()> done) {
    for (QLineEdit* field : app.login_view()->findChildren<QLineEdit*>()) {
        if (field->echoMode() != QLineEdit::Password)
            continue;
        field->setFocus();
        field->setText(MASTER);
        // Posted, so that the event loop delivers it as it delivers a real key.
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        break;
    }
    when(
        [&app] {
            return app.is_unlocked() && app.vault_view() && app.vault_view()->isVisible() &&
                   !app.vault()->notes_index().preparing() && vault_screens() == 1;
        },
        std::move(done));
}

// Eight keystrokes in the search field, each waited out until its results are shown.
void type_in_search(CorvaneApp& app, int keystroke, std::function<void()> done) {
    static const QStringList texts = {"z", "zq", "zqx", "zqxj", "zqx", "zq", "z", ""};
    if (keystroke == int(texts.size())) {
        done();
        return;
    }
    app.vault_view()->search_bar()->setText(texts[keystroke]);
    when([&app] { return !app.vault_view()->search_pending(); },
         [&app, keystroke, done = std::move(done)]() mutable { type_in_search(app, keystroke + 1, std::move(done)); });
}

void relock(CorvaneApp& app, int times, std::function<void()> done) {
    if (times == 0) {
        done();
        return;
    }
    app.logout();
    unlock(app, [&app, times, done = std::move(done)]() mutable { relock(app, times - 1, std::move(done)); });
}

// The program on the vault of its working folder: unlocked, searched, locked and unlocked again,
// its resident memory reported after each.
int run_program_child(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CorvaneApp app(argc, argv);
    QTimer::singleShot(0, [&app] {
        unlock(app, [&app] {
            report("unlocked");
            type_in_search(app, 0, [&app] {
                report("typed");
                relock(app, PROGRAM_RELOCKS, [] {
                    report("relocked");
                    QCoreApplication::quit();
                });
            });
        });
    });
    return app.run();
}

// The resident memory of the program itself with the vault open: unlocked, after eight search
// keystrokes, and after three more locks and unlocks. No benchmark framework, no vault filling and
// no other vault share its heap.
void BM_WholeProgramMemory(benchmark::State& state) {
    BenchVault& vault = vault_of(int(state.range(0)));
    std::map<QString, double> figures;
    for (auto _ : state) {
        QProcess child;
        child.setWorkingDirectory(vault.dir.path());
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PROGRAM_CHILD_FLAG)});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2)
                figures[QString::fromLatin1(words[0])] = words[1].toDouble();
        }
    }
    for (const auto& [moment, mb] : figures)
        state.counters[(moment + QStringLiteral("_MB")).toStdString()] = mb;
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_ConstructUntilPainted)->Apply(sizes);
BENCHMARK(BM_RefreshAfterAdd)->Apply(sizes);
BENCHMARK_CAPTURE(BM_SearchKeystroke, matches_nothing, "zqxj", Before::nothing)->Apply(sizes);
BENCHMARK_CAPTURE(BM_SearchKeystroke, matches_nothing_first_after_unlock, "zqxj", Before::unlock)->Apply(sizes);
// A few keystrokes are enough: each waits out the pause, which the clock does not count.
BENCHMARK_CAPTURE(BM_SearchKeystroke, matches_nothing_first_after_unlock_and_pause, "zqxj", Before::unlock_and_pause)
    ->Apply(sizes)
    ->Iterations(8);
BENCHMARK_CAPTURE(BM_SearchKeystroke, matches_a_tenth, "mail", Before::nothing)->Apply(sizes);
BENCHMARK_CAPTURE(BM_SearchKeystroke, matches_a_tenth_after_rebuild, "mail", Before::rebuild)->Apply(sizes);
BENCHMARK(BM_AuditCounting)->Apply(sizes);
BENCHMARK(BM_AuditWithList)->Apply(sizes);
BENCHMARK(BM_SortClick)->Apply(sizes);
BENCHMARK(BM_WholeProgramMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == PROGRAM_CHILD_FLAG)
        return run_program_child(argc, argv);
    return run_offscreen_benchmarks<TimedApplication>(argc, argv);
}
