/*
 * Hands out copies of secrets from mapped chunks, filling each chunk front to back and counting
 * its unreleased bytes in live. A store that finds no room maps a chunk and has _adopt put it in
 * place of the previous one; release wipes a copy, lowers live and unmaps a chunk that is empty
 * and no longer being filled. The mutex guards the chunk list and the filling flags, while a
 * Writer copies into its own chunk without it, which is why live is atomic.
 */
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

// A later store starts with a new chunk because current_ is null again. A Writer's chunk pointer
// is not reset, so it would dangle.
void LockedArena::clear() noexcept {
    const std::lock_guard<std::mutex> guard(mutex_);
    for (const std::unique_ptr<Chunk>& chunk : chunks_)
        _unmap(*chunk);
    chunks_.clear();
    current_ = nullptr;
}

std::unique_ptr<LockedArena::Chunk> LockedArena::_map(std::size_t capacity) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 = 2 pages, or 8192
    // bytes.
    capacity = (capacity + page - 1) / page * page;
    // Made first, so that nothing can throw once the pages are mapped.
    auto chunk = std::make_unique<Chunk>();
    void* pages = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    madvise(pages, capacity, MADV_DONTDUMP);
    chunk->base = static_cast<char*>(pages);
    chunk->capacity = capacity;
    // Beyond RLIMIT_MEMLOCK this is refused; the pages then stay out of core files only.
    chunk->locked = mlock(pages, capacity) == 0;
    chunk->filling = true;
    return chunk;
}

void LockedArena::_unmap(Chunk& chunk) noexcept {
    if (!chunk.base)
        return;
    // Bytes past used need no wiping: they never held a copy, or release overwrote it before used
    // went back to 0.
    OPENSSL_cleanse(chunk.base, chunk.used);
    munmap(chunk.base, chunk.capacity); // also ends the lock
    chunk.base = nullptr;
}

bool LockedArena::_has_room(const Chunk* chunk, std::size_t size) {
    return chunk && chunk->capacity - chunk->used >= size;
}

LockedArena::Chunk* LockedArena::_adopt(std::unique_ptr<Chunk> fresh, Chunk* full) {
    try {
        // Reserving first means push_back cannot throw. Chunk has no destructor that unmaps, so a
        // failure has to unmap the fresh pages here; full stays in use as before.
        chunks_.reserve(chunks_.size() + 1);
    } catch (...) {
        _unmap(*fresh);
        throw;
    }
    chunks_.push_back(std::move(fresh));
    if (full) {
        full->filling = false;
        _drop_if_unused(full);
    }
    return chunks_.back().get();
}

void LockedArena::_drop_if_unused(Chunk* chunk) noexcept {
    // Once filling is false nobody adds to live, and release lowers it under the same lock, so a
    // zero seen here is final. The erase below destroys the chunk, leaving the pointer invalid.
    if (chunk->filling || chunk->live.load(std::memory_order_relaxed) > 0)
        return;
    _unmap(*chunk);
    chunks_.erase(std::find_if(chunks_.begin(), chunks_.end(),
                               [chunk](const std::unique_ptr<Chunk>& held) { return held.get() == chunk; }));
}

const char* LockedArena::_copy_into(Chunk& chunk, QByteArrayView bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    char* copy = chunk.base + chunk.used;
    std::copy_n(bytes.data(), size, copy);
    // Released room is not reused singly: after copies of 100 and 50 bytes, releasing the first
    // leaves used at 150 and live at 50.
    chunk.used += size;
    chunk.live.fetch_add(size, std::memory_order_relaxed);
    return copy;
}

const char* LockedArena::store(QByteArrayView bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    const std::lock_guard<std::mutex> guard(mutex_);
    // A copy larger than a chunk gets one of its own.
    if (!_has_room(current_, size))
        current_ = _adopt(_map(std::max(size, CHUNK_BYTES)), current_);
    return _copy_into(*current_, bytes);
}

LockedArena::Writer::~Writer() {
    if (!chunk_)
        return;
    const std::lock_guard<std::mutex> guard(arena_.mutex_);
    // While filling was set, release kept this chunk even when empty, so if its copies are all
    // gone it must be dropped here.
    chunk_->filling = false;
    arena_._drop_if_unused(chunk_);
}

const char* LockedArena::Writer::store(QByteArrayView bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    if (!_has_room(chunk_, size)) {
        // Mapped and locked (which touches every page) before the lock is taken, so that the
        // writers do not wait for each other's pages.
        std::unique_ptr<Chunk> fresh = _map(std::max(size, CHUNK_BYTES));
        const std::lock_guard<std::mutex> guard(arena_.mutex_);
        chunk_ = arena_._adopt(std::move(fresh), chunk_);
    }
    // The chunk is this writer's alone to fill.
    return _copy_into(*chunk_, bytes);
}

LockedArena::Chunk* LockedArena::_chunk_of(const char* data) {
    for (const std::unique_ptr<Chunk>& chunk : chunks_)
        if (data >= chunk->base && data < chunk->base + chunk->capacity)
            return chunk.get();
    return nullptr;
}

void LockedArena::release(const char* data, std::size_t size) noexcept {
    const std::lock_guard<std::mutex> guard(mutex_);
    Chunk* chunk = _chunk_of(data);
    if (!chunk)
        return;
    // Wiped before live falls, because the drop below may unmap these bytes.
    OPENSSL_cleanse(const_cast<char*>(data), size);
    const std::size_t live = chunk->live.load(std::memory_order_relaxed);
    // The clamp keeps the unsigned count from wrapping. A writer may add to live in between, so it
    // is read again below.
    chunk->live.fetch_sub(std::min(live, size), std::memory_order_relaxed);
    if (chunk->live.load(std::memory_order_relaxed) > 0)
        return;
    // Empty: the arena's own chunk starts over, any chunk nobody fills goes back to the system.
    if (chunk == current_) {
        // Allowed only for current_, whose used changes under this lock; a writer reads and moves
        // its own without it.
        chunk->used = 0;
        return;
    }
    _drop_if_unused(chunk);
}

std::size_t LockedArena::bytes_held() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::size_t held = 0;
    for (const std::unique_ptr<Chunk>& chunk : chunks_)
        held += chunk->live.load(std::memory_order_relaxed);
    return held;
}

// Where this is less than bytes_held, the difference sits in chunks whose mlock was refused.
std::size_t LockedArena::bytes_locked() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    std::size_t held = 0;
    for (const std::unique_ptr<Chunk>& chunk : chunks_)
        if (chunk->locked)
            held += chunk->live.load(std::memory_order_relaxed);
    return held;
}
