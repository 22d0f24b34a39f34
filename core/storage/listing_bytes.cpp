#include "core/storage/listing_bytes.h"

#include "core/storage/utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Large enough that a hundred thousand rows take a few dozen blocks, small enough that the last
// one's unused part does not matter.
constexpr std::size_t BLOCK_BYTES = std::size_t(1) << 20;

void check_utf8(const char* value, int size, const char* column) {
    const QByteArrayView bytes(value, size);
    // Decoded only to be checked: nearly every name is ASCII, which needs no decoder.
    if (!Utf8::is_ascii(bytes) && !Utf8::decode_strict(bytes))
        throw std::runtime_error(std::string("stored text in column ") + column + " is not valid UTF-8");
}

} // namespace

char* ListingBytes::_room(std::size_t size) {
    if (size > left_) {
        const std::size_t block = std::max(BLOCK_BYTES, size);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
        free_ = blocks_.back().get();
        left_ = block;
    }
    char* room = free_;
    free_ += size;
    left_ -= size;
    return room;
}

void ListingBytes::append(qint64 id, const char* title, int title_size, const char* username, int username_size,
                          const char* notes, int notes_size) {
    if (!title)
        title_size = 0;
    check_utf8(title, title_size, "title");
    if (username)
        check_utf8(username, username_size, "username");
    else
        username_size = -1;
    if (!notes)
        notes_size = -1;
    const auto size_of = [](int size) { return std::size_t(std::max(size, 0)); };
    char* data = _room(size_of(title_size) + size_of(username_size) + size_of(notes_size));
    const auto keep = [&data](const char* value, std::size_t size) {
        if (size > 0)
            std::memcpy(data, value, size);
        data += size;
    };
    rows_.push_back(Row{id, data, title_size, username_size, notes_size});
    keep(title, size_of(title_size));
    keep(username, size_of(username_size));
    keep(notes, size_of(notes_size));
}

void ListingBytes::append(ListingBytes&& later) {
    rows_.insert(rows_.end(), later.rows_.begin(), later.rows_.end());
    // The rows point into these blocks, which move without their contents moving.
    blocks_.insert(blocks_.end(), std::make_move_iterator(later.blocks_.begin()),
                   std::make_move_iterator(later.blocks_.end()));
    later.rows_.clear();
    later.blocks_.clear();
    later.free_ = nullptr;
    later.left_ = 0;
}
