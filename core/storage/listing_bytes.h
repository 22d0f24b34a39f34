#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The listing of the user's records as the file stores it: id, service, account and, when asked
// for, the sealed notes, in id order, every value kept as its bytes in a few large blocks. For a
// reader that goes through every row once (the command line's listing and search): no text and no
// allocation is made per row, and the names stay UTF-8 as they are printed. The names are checked
// as UTF-8 as they come, in the order every other listing reads them.
class ListingBytes {
public:
    ListingBytes() = default;
    ListingBytes(ListingBytes&&) noexcept = default;
    ListingBytes& operator=(ListingBytes&&) noexcept = default;
    ListingBytes(const ListingBytes&) = delete;
    ListingBytes& operator=(const ListingBytes&) = delete;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    qint64 id(std::size_t row) const { return rows_[row].id; }
    // Valid UTF-8.
    QByteArrayView title(std::size_t row) const { return QByteArrayView(rows_[row].data, rows_[row].title_size); }
    // Valid UTF-8; nullopt when the column is NULL.
    std::optional<QByteArrayView> username(std::size_t row) const {
        const Row& r = rows_[row];
        return nullable(r.data + r.title_size, r.username_size);
    }
    // The stored notes_encrypted bytes, undecoded; nullopt when NULL or not read.
    std::optional<QByteArrayView> notes_encrypted(std::size_t row) const {
        const Row& r = rows_[row];
        return nullable(r.data + r.title_size + std::max(r.username_size, 0), r.notes_size);
    }

    // Room for this many rows, before they come.
    void reserve(std::size_t rows) { rows_.reserve(rows); }
    // Appends the rows of another listing, read after these, and takes over their bytes.
    void append(ListingBytes&& later);

    // Appends a row; a null pointer is a NULL column (a NULL title reads as the empty text, as
    // everywhere else). Throws std::runtime_error, as every read of a stored name does, when a
    // name holds bytes that are no UTF-8.
    void append(qint64 id, const char* title, int title_size, const char* username, int username_size,
                const char* notes, int notes_size);

private:
    // A row's values lie one after the other from data on; a size of -1 is NULL. Kept small: a
    // hundred thousand of them are made and gone through once.
    struct Row {
        qint64 id = 0;
        const char* data = nullptr;
        int title_size = 0;
        int username_size = -1;
        int notes_size = -1;
    };
    static std::optional<QByteArrayView> nullable(const char* data, int size) {
        return size < 0 ? std::nullopt : std::optional<QByteArrayView>(QByteArrayView(data, size));
    }
    // Room for size bytes in a block that no later row moves.
    char* _room(std::size_t size);

    std::vector<Row> rows_;
    // Filled one after the other and never moved, so that rows stay valid as more come.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};
