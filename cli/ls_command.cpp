#include "cli/ls_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QCommandLineParser>

LsCommand::LsCommand() : Command(QStringLiteral("ls"), QString(), QStringLiteral("List the credentials."), true) {}

void LsCommand::define(QCommandLineParser&) const {}

int LsCommand::execute(const QCommandLineParser&, CliSession& session) {
    const std::vector<VaultItem> items = session.unlock().records();
    std::vector<const VaultItem*> all;
    for (const VaultItem& item : items)
        all.push_back(&item);
    ItemListing::print(session, all);
    return SUCCESS;
}
