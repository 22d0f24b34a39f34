#include "cli/search_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/search/vault_search.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>

#include <vector>

SearchCommand::SearchCommand()
    : Command(QStringLiteral("search"), QStringLiteral("TEXT"),
              QStringLiteral("List the credentials whose service, account or notes hold TEXT."), true) {}

void SearchCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to look for."));
}

int SearchCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    // The window's search: the listing's four columns, the notes opened by threads of their own
    // with one cipher context each, and the same matching rule.
    const VaultRows rows = vault.list();
    VaultSearch search(vault);
    search.reset(rows.rows);
    search.prepare();
    search.start(parser.positionalArguments().front());
    search.run(QDeadlineTimer(QDeadlineTimer::Forever));

    // Printed from the listing searched; only the JSON, which gives the times, reads the matches'
    // entries.
    if (session.json()) {
        std::vector<qint64> ids;
        ids.reserve(search.matches().size());
        for (const std::size_t position : search.matches())
            ids.push_back(rows.rows[position].id);
        ItemListing::print_json(session, vault.entries(ids));
        return SUCCESS;
    }
    std::vector<ListedItem> found;
    found.reserve(search.matches().size());
    for (const std::size_t position : search.matches()) {
        const VaultListing& row = rows.rows[position];
        found.push_back({row.id, &row.title, &row.username});
    }
    ItemListing::print(session, found);
    return SUCCESS;
}
