#include "cli/item_listing.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/search/shown_text.h"
#include "core/storage/database_service.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>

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

} // namespace

void ItemListing::print(const CliSession& session, const std::vector<ListedItem>& items) {
    // Printed as they are, an imported title's escape sequences would command the terminal, and
    // one huge title would pad every line to its width. Each name is escaped once, straight
    // into the output's UTF-8.
    std::vector<qsizetype> title_sizes;
    title_sizes.reserve(items.size());
    qsizetype width = 0;
    qsizetype id_width = 0;
    for (const ListedItem& item : items) {
        title_sizes.push_back(SafeText::line_size(ShownText::elided(*item.title, MAX_SHOWN)));
        width = std::min(std::max(width, title_sizes.back()), MAX_PADDED);
        id_width = std::max(id_width, digits_of(item.id).size);
    }
    QByteArray text;
    text.reserve(qsizetype(items.size()) * (id_width + width + 32));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Digits id = digits_of(items[i].id);
        append_spaces(text, id_width - id.size);
        text.append(id.text, id.size);
        text.append("  ", 2);
        SafeText::append_line(text, ShownText::elided(*items[i].title, MAX_SHOWN));
        const std::optional<QString>& username = *items[i].username;
        if (username && !username->isEmpty()) {
            append_spaces(text, width - title_sizes[i]);
            text.append("  ", 2);
            SafeText::append_line(text, ShownText::elided(*username, MAX_SHOWN));
        }
        text.append('\n');
    }
    session.terminal().out_utf8(std::move(text));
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
