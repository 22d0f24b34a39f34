// Importing a 10,000-entry KDBX 4 database under Argon2id at the peer's usual cost into an empty
// vault: the time the whole import (key, read, every entry turned into a credential, sealed and
// stored) spends beyond the key derivation, measured alone in the same run, and its peak heap
// against the file's size; the reader alone beside it. The heap is counted by wrapping malloc;
// Argon2's working memory, one block of its memory cost that is freed before the payload is
// opened, is counted apart.
#include "support/kdbx_writer.h"
#include "support/unlocked_vault.h"

#include "core/transfer/import_service.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/vault.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

constexpr int ENTRIES = 10000;
// The peer's defaults for a new database: Argon2id over 64 MiB in 2 lanes; the passes are
// those its one-second target gives on a common desktop.
constexpr quint64 ARGON2_MEMORY_KIB = 64 * 1024;
constexpr quint64 ARGON2_ITERATIONS = 10;
constexpr quint32 ARGON2_LANES = 2;
constexpr std::size_t BIG_BLOCK = 32 * 1024 * 1024;

std::atomic<long long> live{0};
std::atomic<long long> peak{0};
std::atomic<long long> big_live{0};

void count(void* p, long long sign) {
    if (!p)
        return;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    if (static_cast<std::size_t>(size) >= BIG_BLOCK) {
        big_live += sign * size;
        return;
    }
    const long long now = live += sign * size;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    count(p, 1);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    count(p, 1);
    return p;
}
void* realloc(void* old, size_t size) {
    count(old, -1);
    void* p = __libc_realloc(old, size);
    count(p ? p : old, 1);
    return p;
}
void free(void* p) {
    count(p, -1);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    count(p, 1);
    return p;
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    *out = __libc_memalign(alignment, size);
    count(*out, 1);
    return *out ? 0 : 12;
}
void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
}

namespace {

const QString PASSWORD = QStringLiteral("correct horse battery staple");

// Entries as people have them: random identifiers and passwords, which do not compress, and
// names, addresses and times that differ from entry to entry.
QByteArray entries_xml() {
    QRandomGenerator random(20240601);
    auto token = [&](int length) {
        static const char ALPHABET[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%*+-=?@^_";
        QByteArray out;
        for (int i = 0; i < length; ++i)
            out += ALPHABET[random.bounded(int(sizeof ALPHABET - 1))];
        return out;
    };
    auto time = [&] {
        return QDateTime::fromSecsSinceEpoch(1500000000 + random.bounded(200000000), Qt::UTC)
            .toString(Qt::ISODate)
            .toLatin1();
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><DatabaseName>Bench</DatabaseName>"
                     "</Meta><Root><Group><UUID>AQEBAQEBAQEBAQEBAQEBAQ==</UUID><Name>Root</Name>\n";
    for (int i = 0; i < ENTRIES; ++i) {
        QByteArray uuid(16, '\0');
        for (char& c : uuid)
            c = char(random.bounded(256));
        const QByteArray site = token(8).toLower();
        xml += "<Entry><UUID>" + uuid.toBase64() + "</UUID><Times><CreationTime>" + time() +
               "</CreationTime><LastModificationTime>" + time() + "</LastModificationTime><ExpiryTime>" + time() +
               "</ExpiryTime><Expires>False</Expires><UsageCount>" + QByteArray::number(random.bounded(50)) +
               "</UsageCount></Times>"
               "<String><Key>Title</Key><Value>" +
               site +
               " account</Value></String>"
               "<String><Key>UserName</Key><Value>" +
               token(6).toLower() + "@" + site +
               ".example</Value></String>"
               "<String><Key>Password</Key><Value Protected=\"True\">" +
               token(20) +
               "</Value></String>"
               "<String><Key>URL</Key><Value>https://www." +
               site +
               ".example/login</Value></String>"
               "<String><Key>Notes</Key><Value>Opened " +
               time() + "; security answer " + token(10) +
               ".</Value></String>"
               "<AutoType><Enabled>True</Enabled><DataTransferObfuscation>0</DataTransferObfuscation></AutoType>"
               "</Entry>\n";
    }
    return xml + "</Group></Root></KeePassFile>\n";
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;

    explicit Fixture(KdbxWriter::Kdf kdf) {
        KdbxWriter::Options options;
        options.kdf = kdf;
        options.aes_rounds = 1;
        options.argon2_memory_kib = ARGON2_MEMORY_KIB;
        options.argon2_iterations = ARGON2_ITERATIONS;
        options.argon2_lanes = ARGON2_LANES;
        // CORVANE_BENCH_KDBX_DIR keeps the files in a folder and reads them from there when they
        // exist: save them again with the peer (keepassxc-cli add) to measure the peer's bytes.
        const QString keep = qEnvironmentVariable("CORVANE_BENCH_KDBX_DIR");
        const QString name =
            kdf == KdbxWriter::Kdf::Argon2id ? QStringLiteral("argon2id.kdbx") : QStringLiteral("aes-kdf-1.kdbx");
        path = (keep.isEmpty() ? dir.path() : keep) + QLatin1Char('/') + name;
        if (keep.isEmpty() || !QFileInfo::exists(path)) {
            QFile file(path);
            const QByteArray bytes =
                KdbxWriter::write(entries_xml(), KdbxWriter::composite_key(PASSWORD.toUtf8()), options);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                throw std::runtime_error("cannot write the bench file");
        }
        size = QFileInfo(path).size();
    }
};

double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The key derivation alone, at the fixture's cost, on the same machine, in the same run.
double kdf_seconds(const KdbxKey& key) {
    QByteArray out(32, '\0');
    const QByteArray salt(32, 's');
    return seconds_of([&] {
        argon2id_hash_raw(ARGON2_ITERATIONS, ARGON2_MEMORY_KIB, ARGON2_LANES, key.composite().data(), 32,
                          salt.constData(), 32, out.data(), 32);
    });
}

// Runs work once per iteration on the fixture made with kdf, against the clock and the heap, and
// reports what it spent beyond the key derivation (with Argon2id) and its peak heap; prepare runs
// before, unmeasured. work returns how many entries or credentials it handled: all of the
// fixture's (one more when the peer saved the file again).
void measure(benchmark::State& state, KdbxWriter::Kdf kdf, const std::function<void()>& prepare,
             const std::function<int(const Fixture&)>& work) {
    static Fixture argon2id(KdbxWriter::Kdf::Argon2id);
    static Fixture aes_kdf(KdbxWriter::Kdf::AesKdf);
    const Fixture& fixture = kdf == KdbxWriter::Kdf::Argon2id ? argon2id : aes_kdf;
    double kdf_total = 0;
    double work_total = 0;
    double peak_ratio = 0;
    int handled = 0;
    for (auto _ : state) {
        if (kdf == KdbxWriter::Kdf::Argon2id)
            kdf_total += kdf_seconds(KdbxKey(PASSWORD));
        prepare();
        const long long before = live.load();
        peak = before;
        work_total += seconds_of([&] { handled = work(fixture); });
        peak_ratio = std::max(peak_ratio, double(peak.load() - before) / double(fixture.size));
    }
    if (handled < ENTRIES)
        state.SkipWithError("the bench file did not come through whole");
    const double n = double(state.iterations());
    state.counters["file_KiB"] = double(fixture.size) / 1024.0;
    if (kdf == KdbxWriter::Kdf::Argon2id) {
        state.counters["kdf_ms"] = 1000.0 * kdf_total / n;
        state.counters["beyond_kdf_ms"] = 1000.0 * (work_total - kdf_total) / n;
    } else {
        state.counters["ms"] = 1000.0 * work_total / n;
    }
    state.counters["peak_heap_x_file"] = peak_ratio;
}

int read_all(const Fixture& fixture) {
    int entries = 0;
    KdbxReader(fixture.path, KdbxKey(PASSWORD)).read([&](KeePassEntry&& entry) {
        benchmark::DoNotOptimize(entry.password.data());
        ++entries;
    });
    return entries;
}

// Into a vault of its own each time, made before the clock starts, so that nothing is skipped as
// already present.
void BM_import_kdbx4(benchmark::State& state, KdbxWriter::Kdf kdf) {
    std::unique_ptr<UnlockedVault> vault;
    measure(
        state, kdf,
        [&] {
            vault.reset();
            vault = std::make_unique<UnlockedVault>();
        },
        [&](const Fixture& fixture) {
            const KdbxReader database(fixture.path, KdbxKey(PASSWORD));
            return vault->vault().import_kdbx(database).added;
        });
}

void BM_read_kdbx4(benchmark::State& state, KdbxWriter::Kdf kdf) {
    measure(
        state, kdf, [] {}, read_all);
}

// With Argon2id as a person's database has it, and behind a single round of AES-KDF: everything
// but the key derivation, without the noise of subtracting one long measurement from another.
BENCHMARK_CAPTURE(BM_import_kdbx4, argon2id, KdbxWriter::Kdf::Argon2id)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_import_kdbx4, without_kdf, KdbxWriter::Kdf::AesKdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_read_kdbx4, argon2id, KdbxWriter::Kdf::Argon2id)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_read_kdbx4, without_kdf, KdbxWriter::Kdf::AesKdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
