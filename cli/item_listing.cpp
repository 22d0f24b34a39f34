#include "cli/item_listing.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/search/shown_text.h"
#include "core/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The service column is padded to the widest service up to this many characters; a longer one
// pushes its own account to the right and no other.
constexpr qsizetype MAX_PADDED = 40;
// What a line shows of a name at most; a longer name ends in "…".
constexpr qsizetype MAX_SHOWN = 1000;

} // namespace

void ItemListing::print(const CliSession& session, const std::vector<const VaultItem*>& items) {
    if (session.json()) {
        QJsonArray array;
        for (const VaultItem* item : items)
            array.append(QJsonObject{{QStringLiteral("id"), item->id},
                                     {QStringLiteral("service"), item->title},
                                     {QStringLiteral("username"), item->username.value_or(QString())},
                                     {QStringLiteral("created_at"), item->created_at.value_or(QString())},
                                     {QStringLiteral("updated_at"), item->updated_at.value_or(QString())}});
        session.out_json(array);
        return;
    }
    // Printed as they are, an imported title's escape sequences would command the terminal, and
    // one huge title would pad every line to its width.
    std::vector<QString> titles;
    titles.reserve(items.size());
    qsizetype width = 0;
    for (const VaultItem* item : items) {
        titles.push_back(SafeText::line(ShownText::elided(item->title, MAX_SHOWN)));
        width = std::min(std::max(width, titles.back().size()), MAX_PADDED);
    }
    QString text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString username = SafeText::line(ShownText::elided(items[i]->username.value_or(QString()), MAX_SHOWN));
        text += username.isEmpty() ? titles[i] : titles[i].leftJustified(width) + QStringLiteral("  ") + username;
        text += u'\n';
    }
    session.terminal().out(text);
}
