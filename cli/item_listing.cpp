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

void ItemListing::print(const CliSession& session, const std::vector<const VaultEntry*>& entries) {
    if (session.json()) {
        QJsonArray array;
        for (const VaultEntry* entry : entries)
            array.append(QJsonObject{{QStringLiteral("id"), entry->id},
                                     {QStringLiteral("service"), entry->title},
                                     {QStringLiteral("username"), entry->username.value_or(QString())},
                                     {QStringLiteral("created_at"), entry->created_at.value_or(QString())},
                                     {QStringLiteral("updated_at"), entry->updated_at.value_or(QString())}});
        session.out_json(array);
        return;
    }
    // Printed as they are, an imported title's escape sequences would command the terminal, and
    // one huge title would pad every line to its width.
    std::vector<QString> titles;
    titles.reserve(entries.size());
    qsizetype width = 0;
    qsizetype id_width = 0;
    for (const VaultEntry* entry : entries) {
        titles.push_back(SafeText::line(ShownText::elided(entry->title, MAX_SHOWN)));
        width = std::min(std::max(width, titles.back().size()), MAX_PADDED);
        id_width = std::max(id_width, QString::number(entry->id).size());
    }
    QString text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString username = SafeText::line(ShownText::elided(entries[i]->username.value_or(QString()), MAX_SHOWN));
        text += QString::number(entries[i]->id).rightJustified(id_width) + QStringLiteral("  ");
        text += username.isEmpty() ? titles[i] : titles[i].leftJustified(width) + QStringLiteral("  ") + username;
        text += u'\n';
    }
    session.terminal().out(text);
}
