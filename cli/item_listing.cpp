#include "cli/item_listing.h"

#include "cli/cli_session.h"
#include "core/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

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
    qsizetype width = 0;
    for (const VaultItem* item : items)
        width = std::max(width, item->title.size());
    QString text;
    for (const VaultItem* item : items) {
        const QString username = item->username.value_or(QString());
        text += username.isEmpty() ? item->title : item->title.leftJustified(width) + QStringLiteral("  ") + username;
        text += u'\n';
    }
    session.terminal().out(text);
}
