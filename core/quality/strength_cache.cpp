/*
 * Maps field tags to verdicts packed into one byte each. store packs while find and find_each
 * unpack, so both sides must agree on the bit layout. Lookups share the lock; store, clear and
 * retire take it exclusively.
 */
#include "core/quality/strength_cache.h"

#include <cstring>
#include <mutex>

namespace {

constexpr quint8 NO_TEXT = 0x40;

StrengthCache::Known unpacked(quint8 packed) {
    if (packed & NO_TEXT)
        return StrengthCache::Known{false, {}};
    // Estimate 3 and rating 5 are stored as 3 | 5 << 3 = 43; here 43 & 7 gives 3 and 43 >> 3 gives
    // 5 again.
    return StrengthCache::Known{true, StrengthVerdict{packed & 0x7, (packed >> 3) & 0x7}};
}

} // namespace

StrengthCache::Tag StrengthCache::tag_of(QByteArrayView tag) {
    Tag parts;
    // A shorter view is not read at all and yields the default Tag.
    if (tag.size() >= qsizetype(sizeof parts.high + sizeof parts.low)) {
        std::memcpy(&parts.high, tag.data(), sizeof parts.high);
        std::memcpy(&parts.low, tag.data() + sizeof parts.high, sizeof parts.low);
    }
    return parts;
}

std::optional<StrengthCache::Known> StrengthCache::find(const Tag& tag) const {
    const std::shared_lock guard(mutex_);
    const auto found = verdicts_.constFind(tag);
    if (found == verdicts_.cend())
        return std::nullopt;
    return unpacked(*found);
}

void StrengthCache::find_each(std::span<const Tag> tags, std::span<std::optional<Known>> found) const {
    const std::shared_lock guard(mutex_);
    for (std::size_t i = 0; i < tags.size() && i < found.size(); ++i) {
        const auto verdict = verdicts_.constFind(tags[i]);
        found[i] = verdict == verdicts_.cend() ? std::nullopt : std::optional<Known>(unpacked(*verdict));
    }
}

void StrengthCache::store(const Tag& tag, const Known& known) {
    const quint8 packed =
        known.text ? quint8((known.verdict.estimate_score & 0x7) | ((known.verdict.rating_score & 0x7) << 3)) : NO_TEXT;
    const std::unique_lock guard(mutex_);
    // Tested under the same lock that retire takes, so a late store cannot put a verdict back
    // after the wipe.
    if (!retired_)
        verdicts_.insert(tag, packed);
}

std::size_t StrengthCache::size() const {
    const std::shared_lock guard(mutex_);
    return std::size_t(verdicts_.size());
}

void StrengthCache::clear() {
    const std::unique_lock guard(mutex_);
    verdicts_.clear();
}

void StrengthCache::retire() {
    const std::unique_lock guard(mutex_);
    verdicts_.clear();
    retired_ = true;
}

bool StrengthCache::retired() const {
    const std::shared_lock guard(mutex_);
    return retired_;
}

// Multiplying low first keeps tags with swapped halves from all hashing alike, as a plain XOR
// would make them.
size_t qHash(const StrengthCache::Tag& tag, size_t seed) noexcept {
    // The tag is the output of the cipher's MAC: its bits are as good as random already.
    return size_t(tag.high ^ (tag.low * 0x9E3779B97F4A7C15ull)) ^ seed;
}
