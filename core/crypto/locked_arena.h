#pragma once

#include <QByteArrayView>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// Memory for many small secrets that stay for a whole session (the search's lower-cased notes):
// pages of their own, left out of core dumps and locked in memory so that they never reach swap,
// as far as the memory-lock limit allows (beyond it, pages are still left out of core dumps but
// may be swapped). Copies are made in chunks of 256 KiB; a chunk whose copies have all been
// released is overwritten and handed back. Every copy is overwritten when released, and all
// that remain when the arena goes. Safe to use from several threads at once.
class LockedArena {
    struct Chunk;

public:
    static constexpr std::size_t CHUNK_BYTES = 256 * 1024;

    LockedArena();
    ~LockedArena();
    LockedArena(const LockedArena&) = delete;
    LockedArena& operator=(const LockedArena&) = delete;

    // Stores for one thread into a chunk of its own, so that threads filling the arena together
    // take its lock once per chunk instead of once per copy. Copies stay in the arena when the
    // writer goes; a writer must go before the arena is cleared.
    class Writer {
    public:
        explicit Writer(LockedArena& arena) : arena_(arena) {}
        ~Writer();
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // As LockedArena::store.
        const char* store(QByteArrayView bytes);

    private:
        LockedArena& arena_;
        Chunk* chunk_ = nullptr;
    };

    // A copy of bytes (not empty) in the arena; valid until released or the arena goes. Throws
    // std::bad_alloc when no pages can be had.
    const char* store(QByteArrayView bytes);
    // Overwrites the copy at data of that size, which store made, and gives its room back.
    void release(const char* data, std::size_t size) noexcept;
    // Overwrites every copy and hands every page back; no copy may be used afterwards.
    void clear() noexcept;

    // Bytes held in copies, and how many of them sit in pages that are locked.
    std::size_t bytes_held() const;
    std::size_t bytes_locked() const;

private:
    struct Chunk {
        char* base = nullptr;
        std::size_t capacity = 0;
        // Written only by whoever fills the chunk: the arena under its lock, or one writer.
        std::size_t used = 0;
        std::atomic<std::size_t> live{0};
        bool locked = false;
        // Being filled (by the arena's own store or a writer): an empty chunk stays then.
        bool filling = false;
    };

    // Whether chunk (or null) can take size more bytes.
    static bool _has_room(const Chunk* chunk, std::size_t size);
    // Takes fresh in, to be filled in place of full (null for none), which nobody fills any
    // more; the lock is held.
    Chunk* _adopt(std::unique_ptr<Chunk> fresh, Chunk* full);
    // Hands chunk back when it holds no copy and nobody fills it; the lock is held.
    void _drop_if_unused(Chunk* chunk) noexcept;
    Chunk* _chunk_of(const char* data);
    static std::unique_ptr<Chunk> _map(std::size_t capacity);
    static void _unmap(Chunk& chunk) noexcept;
    static const char* _copy_into(Chunk& chunk, QByteArrayView bytes);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    // The chunk the arena's own store fills.
    Chunk* current_ = nullptr;
};
