// Merging copies of a large vault, and what the side tables cost the unlock and the listing.
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/unlocked_vault.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString MASTER = QStringLiteral("bench master");
constexpr int CREDENTIALS = 10000;
constexpr int HISTORY = 20;

struct Opened {
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<Vault> vault;
};

std::unique_ptr<Opened> open_vault(const QString& path) {
    auto opened = std::make_unique<Opened>();
    opened->db = std::make_unique<DatabaseService>(path);
    opened->auth = std::make_unique<AuthService>(*opened->db);
    opened->vault = opened->auth->unlock(MASTER);
    return opened;
}

std::vector<PlainCredential> credentials(int count, const QString& prefix) {
    std::vector<PlainCredential> all;
    for (int i = 0; i < count; ++i)
        all.push_back(plain(QStringLiteral("%1 %2").arg(prefix).arg(i), QStringLiteral("user%1@example.org").arg(i),
                            QStringLiteral("pw-%1-Xy7!").arg(i), QStringLiteral("notes of %1").arg(i)));
    return all;
}

void copy_file(const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::copy(from, to);
}

// The files every benchmark starts from, made once.
struct Files {
    QTemporaryDir dir;
    QString ancestor = dir.filePath("ancestor.db");
    QString other = dir.filePath("other.db");
    QString plain_vault = dir.filePath("plain.db");
    QString with_history = dir.filePath("history.db");

    Files() {
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        {
            DatabaseService db(ancestor);
            CheapOwner::create(db, MASTER);
        }
        open_vault(ancestor)->vault->add(credentials(CREDENTIALS, "Service"));
        // The other copy differs in 1 %: 50 edits, 25 removals, 25 additions.
        copy_file(ancestor, other);
        {
            std::unique_ptr<Opened> opened = open_vault(other);
            Vault& vault = *opened->vault;
            std::vector<VaultItem> records = vault.records();
            for (int i = 0; i < 50; ++i)
                vault.update(records[static_cast<std::size_t>(i * 97)], plain("Edited", "e", "edited pw"));
            for (int i = 0; i < 25; ++i)
                vault.remove(records[static_cast<std::size_t>(i * 97 + 31)]);
            vault.add(credentials(25, "Added"));
        }

        // The same 10,000 credentials without side tables, as a program that keeps none writes
        // them, and with side tables and 20 earlier versions of each.
        for (const QString& path : {plain_vault, with_history}) {
            DatabaseService db(path);
            CheapOwner::create(db, MASTER);
        }
        {
            DatabaseService db(plain_vault);
            const SecureBytes key = EncryptionService::derive_key(MASTER, Base64::decode(db.get_user()->salt).value());
            std::vector<NewVaultItem> items;
            for (const PlainCredential& credential : credentials(CREDENTIALS, "Service"))
                items.push_back(NewVaultItem{credential.title, credential.username,
                                             EncryptionService::encrypt(credential.password.text(), &key),
                                             EncryptionService::encrypt(credential.notes.text(), &key)});
            db.add_vault_items(db.get_user()->id, items);
        }
        open_vault(with_history)->vault->add(credentials(CREDENTIALS, "Service"));
        SQLite::Database raw(with_history.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(raw);
        SQLite::Statement identities(raw, "SELECT identity, clock_micros FROM sync_credentials");
        SQLite::Statement insert(raw, "INSERT INTO sync_history (identity, clock_micros, clock_machine, title, "
                                      "username, password_encrypted, notes_encrypted) SELECT ?, ?, 'bench', title, "
                                      "username, password_encrypted, notes_encrypted FROM vault_items LIMIT 1");
        std::vector<std::pair<std::vector<char>, std::int64_t>> rows;
        while (identities.executeStep()) {
            const auto* bytes = static_cast<const char*>(identities.getColumn(0).getBlob());
            rows.emplace_back(std::vector<char>(bytes, bytes + identities.getColumn(0).getBytes()),
                              identities.getColumn(1).getInt64());
        }
        for (const auto& [identity, clock] : rows)
            for (int version = 1; version <= HISTORY; ++version) {
                insert.bind(1, identity.data(), static_cast<int>(identity.size()));
                insert.bind(2, static_cast<std::int64_t>(clock - version));
                insert.exec();
                insert.reset();
            }
        transaction.commit();
    }
};

Files& files() {
    static Files made;
    return made;
}

// Merging the copy that differs in 1 % into a fresh copy of the ancestor, under one master
// password, so no key is derived. Arg 1: the session's first merge, which keeps the vault as it
// was first; Arg 0: a later merge of the session.
void BM_merge_two_copies_differing_in_one_percent(benchmark::State& state) {
    Files& made = files();
    const QString target = made.dir.filePath("target.db");
    const QString empty = made.dir.filePath("empty.db");
    for (auto _ : state) {
        state.PauseTiming();
        copy_file(made.ancestor, target);
        std::unique_ptr<Opened> opened = open_vault(target);
        if (state.range(0) == 0) {
            // A merge that brings nothing, so that the copy before the first merge is made.
            copy_file(made.ancestor, empty);
            opened->vault->merge_file(empty);
        }
        state.ResumeTiming();
        const MergeReport report = opened->vault->merge_file(made.other);
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        if (report.counts.changed != 50 || report.counts.removed != 25 || report.counts.added != 25)
            state.SkipWithError("the merge did not bring the 1 % that differs");
        opened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_merge_two_copies_differing_in_one_percent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The median of figures gathered in one repetition.
double median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    const std::size_t middle = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
}

double milliseconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The same work on the same 10,000 credentials, without side tables and with them and 20 earlier
// versions of every credential, both in every iteration and each first in every other one, so
// that the load of a shared machine falls on both alike. The iteration's time is the pair's;
// with_over_without is the median of the iterations' ratios, the figure to read.
void pairs(benchmark::State& state, const std::function<void(const QString& path)>& work) {
    Files& made = files();
    std::vector<double> without, with, ratios;
    bool with_first = false;
    for (auto _ : state) {
        double plain_ms = 0;
        double history_ms = 0;
        if (with_first) {
            history_ms = milliseconds_of([&] { work(made.with_history); });
            plain_ms = milliseconds_of([&] { work(made.plain_vault); });
        } else {
            plain_ms = milliseconds_of([&] { work(made.plain_vault); });
            history_ms = milliseconds_of([&] { work(made.with_history); });
        }
        with_first = !with_first;
        without.push_back(plain_ms);
        with.push_back(history_ms);
        ratios.push_back(history_ms / plain_ms);
    }
    state.counters["without_ms"] = median(without);
    state.counters["with_ms"] = median(with);
    state.counters["with_over_without"] = median(ratios);
}

// Unlock and the first listing, as the window does.
void BM_unlock_and_list_pairs(benchmark::State& state) {
    pairs(state, [&](const QString& path) {
        std::unique_ptr<Opened> opened = open_vault(path);
        VaultRows rows = opened->vault->list();
        benchmark::DoNotOptimize(rows);
        if (rows.rows.size() != CREDENTIALS)
            state.SkipWithError("the listing is incomplete");
    });
}
BENCHMARK(BM_unlock_and_list_pairs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The listing alone, which every refresh of the table repeats, on vaults unlocked once.
void BM_list_pairs(benchmark::State& state) {
    Files& made = files();
    std::unique_ptr<Opened> plain_vault = open_vault(made.plain_vault);
    std::unique_ptr<Opened> with_history = open_vault(made.with_history);
    pairs(state, [&](const QString& path) {
        VaultRows rows = (path == made.plain_vault ? plain_vault : with_history)->vault->list();
        benchmark::DoNotOptimize(rows);
    });
}
BENCHMARK(BM_list_pairs)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->ReportAggregatesOnly(true);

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
