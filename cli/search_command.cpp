#include "cli/search_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/storage/database_service.h"
#include "core/storage/listing_bytes.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <cstddef>
#include <vector>

SearchCommand::SearchCommand()
    : Command(QStringLiteral("search"), QStringLiteral("TEXT"),
              QStringLiteral("List the credentials whose service, account or notes hold TEXT."), true) {}

void SearchCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to look for."));
}

int SearchCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    // The window's search over the listing's columns as the file stores them, each note opened
    // for this search alone.
    const ListingBytes rows = vault.listing_bytes(true);
    const std::vector<std::size_t> found = vault.search(rows, parser.positionalArguments().front());

    // Printed from the listing searched; only the JSON, which gives the times, reads the matches'
    // entries.
    if (session.json()) {
        std::vector<qint64> ids;
        ids.reserve(found.size());
        for (const std::size_t position : found)
            ids.push_back(rows.id(position));
        ItemListing::print_json(session, vault.entries(ids));
        return SUCCESS;
    }
    ItemListing::print(session, rows, found);
    return SUCCESS;
}
