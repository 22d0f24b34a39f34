#include "cli/search_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/search/vault_search.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>

#include <unordered_set>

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
    std::unordered_set<qint64> matched;
    for (const std::size_t position : search.matches())
        matched.insert(rows.rows[position].id);

    const std::vector<VaultEntry> entries = vault.entries();
    std::vector<const VaultEntry*> found;
    for (const VaultEntry& entry : entries)
        if (matched.contains(entry.id))
            found.push_back(&entry);
    ItemListing::print(session, found);
    return SUCCESS;
}
