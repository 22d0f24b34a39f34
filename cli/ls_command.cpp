#include "cli/ls_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QCommandLineParser>

LsCommand::LsCommand()
    : Command(QStringLiteral("ls"), QString(), QStringLiteral("List the credentials with their ids."), true) {}

void LsCommand::define(QCommandLineParser&) const {}

int LsCommand::execute(const QCommandLineParser&, CliSession& session) {
    // Names and times only: no sealed field is read for a listing.
    const std::vector<VaultEntry> entries = session.unlock().entries();
    std::vector<const VaultEntry*> all;
    all.reserve(entries.size());
    for (const VaultEntry& entry : entries)
        all.push_back(&entry);
    ItemListing::print(session, all);
    return SUCCESS;
}
