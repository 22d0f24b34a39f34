#include "cli/ls_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <vector>

LsCommand::LsCommand()
    : Command(QStringLiteral("ls"), QString(), QStringLiteral("List the credentials with their ids."), true) {}

void LsCommand::define(QCommandLineParser&) const {}

int LsCommand::execute(const QCommandLineParser&, CliSession& session) {
    Vault& vault = session.unlock();
    // No sealed field is read for a listing, and the times only for the JSON that gives them.
    if (session.json()) {
        ItemListing::print_json(session, vault.entries());
        return SUCCESS;
    }
    const std::vector<VaultName> names = vault.names();
    std::vector<ListedItem> items;
    items.reserve(names.size());
    for (const VaultName& name : names)
        items.push_back({name.id, &name.title, &name.username});
    ItemListing::print(session, items);
    return SUCCESS;
}
