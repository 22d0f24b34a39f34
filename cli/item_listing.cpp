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

void append_spaces(QByteArray& out, qsizetype count) {
    if (count > 0)
        out.append(count, ' ');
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

void append_line(QByteArray& out, const Shown& shown) {
    if (!shown.is_ascii) {
        SafeText::append_line(out, shown.text);
        return;
    }
    SafeText::append_ascii_line(out, shown.ascii);
    if (shown.elided)
        out.append("\xe2\x80\xa6", 3); // "…"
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
    QByteArray text;
    text.reserve(qsizetype(count) * (id_width + width + 32));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = position(i);
        const Digits id = digits_of(rows.id(row));
        append_spaces(text, id_width - id.size);
        text.append(id.text, id.size);
        text.append("  ", 2);
        append_line(text, shown_of(rows.title(row)));
        const std::optional<QByteArrayView> username = rows.username(row);
        if (username && !username->isEmpty()) {
            append_spaces(text, width - title_sizes[i]);
            text.append("  ", 2);
            append_line(text, shown_of(*username));
        }
        text.append('\n');
    }
    session.terminal().out_utf8(std::move(text));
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
