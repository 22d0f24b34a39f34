#include "cli/ls_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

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
    ItemListing::print(session, vault.listing_bytes(false));
    return SUCCESS;
}
