#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <mutex>
#include <vector>

// Memory for many small secrets that stay for a whole session (the search's lower-cased notes):
// pages of their own, left out of core dumps and locked in memory so that they never reach swap,
// as far as the memory-lock limit allows (beyond it, pages are still left out of core dumps but
// may be swapped). Copies are made in chunks of a megabyte; a chunk whose copies have all been
// released is overwritten and handed back. Every copy is overwritten when released, and all
// that remain when the arena goes. Safe to use from several threads at once.
class LockedArena {
public:
    static constexpr std::size_t CHUNK_BYTES = 1024 * 1024;

    LockedArena();
    ~LockedArena();
    LockedArena(const LockedArena&) = delete;
    LockedArena& operator=(const LockedArena&) = delete;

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
        std::size_t used = 0;
        std::size_t live = 0;
        bool locked = false;
    };
    Chunk* _chunk_of(const char* data);
    static Chunk _map(std::size_t capacity);
    static void _unmap(Chunk& chunk) noexcept;

    mutable std::mutex mutex_;
    std::vector<Chunk> chunks_;
};
