#include "cli/search_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QCommandLineParser>

SearchCommand::SearchCommand()
    : Command(QStringLiteral("search"), QStringLiteral("TEXT"),
              QStringLiteral("List the credentials whose service, account or notes hold TEXT."), true) {}

void SearchCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to look for."));
}

int SearchCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString needle = parser.positionalArguments().front();
    Vault& vault = session.unlock();
    const std::vector<VaultItem> items = vault.records();
    std::vector<const VaultItem*> found;
    for (const VaultItem& item : items) {
        bool match = item.title.contains(needle, Qt::CaseInsensitive) ||
                     item.username.value_or(QString()).contains(needle, Qt::CaseInsensitive);
        if (!match) {
            const std::optional<SecretString> notes = vault.notes_of(item);
            match = notes && notes->text().contains(needle, Qt::CaseInsensitive);
        }
        if (match)
            found.push_back(&item);
    }
    ItemListing::print(session, found);
    return SUCCESS;
}
