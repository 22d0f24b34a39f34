#include "core/crypto/locked_arena.h"

#include <openssl/crypto.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

LockedArena::LockedArena() = default;

LockedArena::~LockedArena() {
    clear();
}

void LockedArena::clear() noexcept {
    const std::lock_guard<std::mutex> guard(mutex_);
    for (Chunk& chunk : chunks_)
        _unmap(chunk);
    chunks_.clear();
}

LockedArena::Chunk LockedArena::_map(std::size_t capacity) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    capacity = (capacity + page - 1) / page * page;
    void* pages = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    madvise(pages, capacity, MADV_DONTDUMP);
    // Beyond RLIMIT_MEMLOCK this is refused; the pages then stay out of core files only.
    const bool locked = mlock(pages, capacity) == 0;
    return Chunk{static_cast<char*>(pages), capacity, 0, 0, locked};
}

void LockedArena::_unmap(Chunk& chunk) noexcept {
    if (!chunk.base)
        return;
    OPENSSL_cleanse(chunk.base, chunk.used);
    munmap(chunk.base, chunk.capacity); // also ends the lock
    chunk.base = nullptr;
}

const char* LockedArena::store(QByteArrayView bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    std::unique_lock<std::mutex> guard(mutex_);
    // The newest chunk takes the copy when it has room; a copy larger than a chunk gets one of
    // its own. A new chunk is mapped and locked (which touches every page) without holding the
    // lock, so the threads filling the arena do not wait for each other's pages.
    while (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
        guard.unlock();
        Chunk fresh = _map(std::max(size, CHUNK_BYTES));
        guard.lock();
        if (!chunks_.empty() && chunks_.back().capacity - chunks_.back().used >= size) {
            // Another thread added one meanwhile; this one is not needed.
            _unmap(fresh);
            break;
        }
        // The newest chunk stays last; a full one before it keeps its copies.
        try {
            chunks_.push_back(fresh);
        } catch (...) {
            _unmap(fresh);
            throw;
        }
    }
    Chunk& chunk = chunks_.back();
    char* copy = chunk.base + chunk.used;
    std::copy_n(bytes.data(), size, copy);
    chunk.used += size;
    chunk.live += size;
    return copy;
}

LockedArena::Chunk* LockedArena::_chunk_of(const char* data) {
    for (Chunk& chunk : chunks_)
        if (data >= chunk.base && data < chunk.base + chunk.capacity)
            return &chunk;
    return nullptr;
}

void LockedArena::release(const char* data, std::size_t size) noexcept {
    const std::lock_guard<std::mutex> guard(mutex_);
    Chunk* chunk = _chunk_of(data);
    if (!chunk)
        return;
    OPENSSL_cleanse(const_cast<char*>(data), size);
    chunk->live -= std::min(chunk->live, size);
    if (chunk->live > 0)
        return;
    // Empty: the newest chunk starts over, any other goes back to the system.
    if (chunk == &chunks_.back()) {
        chunk->used = 0;
        return;
    }
    _unmap(*chunk);
    chunks_.erase(chunks_.begin() + (chunk - chunks_.data()));
}

std::size_t LockedArena::bytes_held() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::size_t held = 0;
    for (const Chunk& chunk : chunks_)
        held += chunk.live;
    return held;
}

std::size_t LockedArena::bytes_locked() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::size_t held = 0;
    for (const Chunk& chunk : chunks_)
        if (chunk.locked)
            held += chunk.live;
    return held;
}
