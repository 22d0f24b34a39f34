#include "cli/item_listing.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/search/shown_text.h"
#include "core/storage/database_service.h"
#include "core/storage/listing_bytes.h"
#include "core/storage/utf8.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace {

// The service column is padded to the widest service up to this many characters; a longer one
// pushes its own account to the right and no other.
constexpr qsizetype MAX_PADDED = 40;
// What a line shows of a name at most; a longer name ends in "…".
constexpr qsizetype MAX_SHOWN = 1000;

struct Digits {
    char text[24];
    qsizetype size = 0;
};

Digits digits_of(qint64 id) {
    Digits digits;
    digits.size = std::to_chars(digits.text, digits.text + sizeof digits.text, id).ptr - digits.text;
    return digits;
}

// What a line shows of a stored name (valid UTF-8): its start as it is when that start is ASCII,
// which holds for nearly every name and needs no text made; else the name decoded. The first
// MAX_SHOWN bytes being ASCII, they are the first MAX_SHOWN characters, and a longer name has
// more than that many.
struct Shown {
    bool is_ascii = true;
    QByteArrayView ascii;
    bool elided = false;
    QString text;
};

Shown shown_of(QByteArrayView name) {
    const QByteArrayView start = name.first(std::min(name.size(), MAX_SHOWN));
    if (Utf8::is_ascii(start))
        return Shown{true, start, name.size() > MAX_SHOWN, QString()};
    // The listing checked it as UTF-8 when it was read.
    return Shown{false, QByteArrayView(), false,
                 ShownText::elided(Utf8::decode_strict(name).value_or(QString()), MAX_SHOWN)};
}

// The length of the name's line in UTF-16 units, which is what the padding counts.
qsizetype line_size(const Shown& shown) {
    if (shown.is_ascii)
        return SafeText::ascii_line_size(shown.ascii) + (shown.elided ? 1 : 0);
    return SafeText::line_size(shown.text);
}

constexpr char ELLIPSIS[] = "\xe2\x80\xa6"; // "…"

// The listing's lines, made in a buffer that goes to standard output whenever the next line
// might not fit: it stays in the processor's cache, and no fresh memory is touched for the whole
// listing.
class Lines {
public:
    explicit Lines(const CliSession& session) : session_(session) {}
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // Room for a line of at most size bytes.
    void make_room(std::size_t size) {
        if (used_ + size <= buffer_.size())
            return;
        flush();
        // A line longer than the buffer, which only huge names make.
        if (size > buffer_.size())
            buffer_.resize(size);
    }
    void spaces(qsizetype count) {
        if (count <= 0)
            return;
        std::memset(buffer_.data() + used_, ' ', std::size_t(count));
        used_ += std::size_t(count);
    }
    void put(QByteArrayView bytes) {
        std::memcpy(buffer_.data() + used_, bytes.data(), std::size_t(bytes.size()));
        used_ += std::size_t(bytes.size());
    }
    void put(const Shown& shown) {
        if (!shown.is_ascii) {
            QByteArray escaped;
            SafeText::append_line(escaped, shown.text);
            put(escaped);
            return;
        }
        used_ = std::size_t(SafeText::write_ascii_line(buffer_.data() + used_, shown.ascii) - buffer_.data());
        if (shown.elided)
            put(QByteArrayView(ELLIPSIS, 3));
    }
    void flush() {
        if (used_ > 0)
            session_.terminal().out_utf8(QByteArray(buffer_.data(), qsizetype(used_)));
        used_ = 0;
    }

private:
    const CliSession& session_;
    std::vector<char> buffer_ = std::vector<char>(std::size_t(1) << 16);
    std::size_t used_ = 0;
};

// The most bytes a name's line takes: an escape is at most eight bytes for one UTF-16 unit, the
// ellipsis three.
std::size_t line_bound(const Shown& shown) {
    if (shown.is_ascii)
        return std::size_t(shown.ascii.size()) * 4 + 3;
    return std::size_t(shown.text.size()) * 8;
}

template <typename Position>
void print_rows(const CliSession& session, const ListingBytes& rows, std::size_t count, Position position) {
    // Printed as they are, an imported title's escape sequences would command the terminal, and
    // one huge title would pad every line to its width. Each name is escaped straight from the
    // file's bytes into the output's UTF-8.
    std::vector<qsizetype> title_sizes;
    title_sizes.reserve(count);
    qsizetype width = 0;
    qsizetype id_width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = position(i);
        title_sizes.push_back(line_size(shown_of(rows.title(row))));
        width = std::min(std::max(width, title_sizes.back()), MAX_PADDED);
        id_width = std::max(id_width, digits_of(rows.id(row)).size);
    }
    Lines lines(session);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = position(i);
        const Digits id = digits_of(rows.id(row));
        const Shown title = shown_of(rows.title(row));
        const std::optional<QByteArrayView> username = rows.username(row);
        const bool has_username = username && !username->isEmpty();
        const Shown account = has_username ? shown_of(*username) : Shown{};
        lines.make_room(std::size_t(id_width + 2 + MAX_PADDED + 2 + 1) + line_bound(title) +
                        (has_username ? line_bound(account) : 0));
        lines.spaces(id_width - id.size);
        lines.put(QByteArrayView(id.text, id.size));
        lines.put(QByteArrayView("  ", 2));
        lines.put(title);
        if (has_username) {
            lines.spaces(width - title_sizes[i]);
            lines.put(QByteArrayView("  ", 2));
            lines.put(account);
        }
        lines.put(QByteArrayView("\n", 1));
    }
    lines.flush();
}

} // namespace

void ItemListing::print(const CliSession& session, const ListingBytes& rows) {
    print_rows(session, rows, rows.size(), [](std::size_t i) { return i; });
}

void ItemListing::print(const CliSession& session, const ListingBytes& rows,
                        const std::vector<std::size_t>& positions) {
    print_rows(session, rows, positions.size(), [&positions](std::size_t i) { return positions[i]; });
}

void ItemListing::print_json(const CliSession& session, const std::vector<VaultEntry>& entries) {
    QJsonArray array;
    for (const VaultEntry& entry : entries)
        array.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("service"), entry.title},
                                 {QStringLiteral("username"), entry.username.value_or(QString())},
                                 {QStringLiteral("created_at"), entry.created_at.value_or(QString())},
                                 {QStringLiteral("updated_at"), entry.updated_at.value_or(QString())}});
    session.out_json(array);
}
