/*
 * Tests how an arena keeps copies of byte arrays in chunks of mapped memory: that stores from
 * several threads at once stay intact, that a release zeroes the copy's bytes, and when an emptied
 * chunk is reused or unmapped. Copies come either from the arena itself or through a Writer, which
 * fills a chunk of its own; the two are treated differently once a chunk is empty. The tests look
 * at raw addresses after a release, so it matters whether the page behind them is still mapped.
 */
#include "core/crypto/locked_arena.h"

#include <QByteArray>
#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct Copy {
    const char* data = nullptr;
    QByteArray expected;
};

// Gives a text that differs for each thread and index, so a copy overwritten by another writer's
// cannot pass the comparison.
QByteArray text_of(int thread, int i) {
    return QByteArray("thread ") + QByteArray::number(thread) + " copy " + QByteArray::number(i) +
           " with a tail long enough to fill chunks";
}

// Whether the page holding data is still mapped into this process: mincore refuses unmapped ones.
bool mapped(const char* data) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore wants a page-aligned start: with pages of 4096 bytes, address 10000 is rounded down
    // to 8192.
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(data) / page * page);
    unsigned char resident = 0;
    // Failures other than ENOMEM count as mapped, since they say nothing about a missing mapping.
    return mincore(start, page, &resident) == 0 || errno != ENOMEM;
}

bool wiped(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

} // namespace

class TestLockedArena : public QObject {
    Q_OBJECT

private slots:
    void writers_on_several_threads_keep_every_copy();
    void a_released_copy_is_overwritten_at_once();
    void the_arena_reuses_its_own_emptied_chunk();
    void a_finished_writer_chunk_goes_back_when_emptied();
    void a_writer_chunk_stays_while_it_is_filled();
};

void TestLockedArena::writers_on_several_threads_keep_every_copy() {
    LockedArena arena;
    // More than a chunk per thread, so that each writer moves on to fresh ones.
    const int threads = 4;
    // text_of(0, 0) is 54 bytes long and later texts are no shorter, so each thread stores close
    // to two chunks' worth or more.
    const int per_thread = 2 * int(LockedArena::CHUNK_BYTES) / int(text_of(0, 0).size());
    std::vector<std::vector<Copy>> copies(threads);
    {
        // jthread joins in its destructor, so the end of this block waits for the workers before
        // the copies are read.
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&arena, &copies, t, per_thread] {
                LockedArena::Writer writer(arena);
                for (int i = 0; i < per_thread; ++i) {
                    QByteArray text = text_of(t, i);
                    // Each thread appends to its own vector, and the outer one keeps its size, so
                    // no lock is needed here.
                    copies[t].push_back({writer.store(text), text});
                }
            });
        // Stores from the arena itself meanwhile take their own chunk.
        for (int i = 0; i < per_thread; ++i)
            QVERIFY(arena.store(text_of(threads, i)) != nullptr);
    }
    std::size_t bytes = 0;
    for (const std::vector<Copy>& thread_copies : copies)
        for (const Copy& copy : thread_copies) {
            QCOMPARE(QByteArray(copy.data, copy.expected.size()), copy.expected);
            bytes += std::size_t(copy.expected.size());
        }
    for (int i = 0; i < per_thread; ++i)
        bytes += std::size_t(text_of(threads, i).size());
    QCOMPARE(arena.bytes_held(), bytes);
    // Locking may fail when the process's memory-lock limit is low, so just an upper bound is
    // checked.
    QVERIFY(arena.bytes_locked() <= bytes);
}

void TestLockedArena::a_released_copy_is_overwritten_at_once() {
    LockedArena arena;
    const QByteArray secret("a lower-cased note");
    const QByteArray other("another note");
    const char* copy = arena.store(secret);
    const char* kept = arena.store(other);
    QCOMPARE(arena.bytes_held(), std::size_t(secret.size() + other.size()));
    arena.release(copy, std::size_t(secret.size()));
    // The chunk stays for the copy still held, so its bytes can be read.
    QVERIFY(wiped(copy, std::size_t(secret.size())));
    QCOMPARE(QByteArray(kept, other.size()), other);
    QCOMPARE(arena.bytes_held(), std::size_t(other.size()));
}

void TestLockedArena::the_arena_reuses_its_own_emptied_chunk() {
    LockedArena arena;
    const char* first = arena.store(QByteArray("first"));
    arena.release(first, 5);
    QCOMPARE(arena.bytes_held(), std::size_t{0});
    // Emptied, the chunk starts over from its first byte instead of mapping another.
    QCOMPARE(arena.store(QByteArray("second")), first);
}

void TestLockedArena::a_finished_writer_chunk_goes_back_when_emptied() {
    LockedArena arena;
    std::vector<Copy> copies;
    {
        LockedArena::Writer writer(arena);
        for (int i = 0; i < 10; ++i)
            copies.push_back({writer.store(text_of(0, i)), text_of(0, i)});
    }
    QVERIFY(mapped(copies.front().data));
    for (std::size_t i = 0; i + 1 < copies.size(); ++i)
        arena.release(copies[i].data, std::size_t(copies[i].expected.size()));
    // One copy still holds the chunk.
    QVERIFY(mapped(copies.front().data));
    QCOMPARE(QByteArray(copies.back().data, copies.back().expected.size()), copies.back().expected);
    arena.release(copies.back().data, std::size_t(copies.back().expected.size()));
    QCOMPARE(arena.bytes_held(), std::size_t{0});
    QVERIFY(!mapped(copies.front().data));
}

void TestLockedArena::a_writer_chunk_stays_while_it_is_filled() {
    LockedArena arena;
    LockedArena::Writer writer(arena);
    const QByteArray text("first of the writer");
    const char* first = writer.store(text);
    arena.release(first, std::size_t(text.size()));
    // Emptied but still the writer's: its next copy lands in the same pages.
    QVERIFY(mapped(first));
    QVERIFY(wiped(first, std::size_t(text.size())));
    const char* second = writer.store(QByteArray("second"));
    // The text is 19 bytes, so the second copy starts at first + 19: a writer's chunk goes on from
    // where it stood, while the arena's own starts over.
    QCOMPARE(second, first + text.size());
    QCOMPARE(QByteArray(second, 6), QByteArray("second"));
}

QTEST_GUILESS_MAIN(TestLockedArena)
#include "test_locked_arena.moc"
