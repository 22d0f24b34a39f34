#include "cli/search_command.h"

#include "cli/cli_session.h"
#include "cli/item_listing.h"
#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"

#include <QCommandLineParser>

SearchCommand::SearchCommand()
    : Command(QStringLiteral("search"), QStringLiteral("TEXT"),
              QStringLiteral("List the credentials whose service, account or notes hold TEXT."), true) {}

void SearchCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The text to look for."));
}

int SearchCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString needle = parser.positionalArguments().front();
    const AuthService& auth = session.unlock();
    const std::vector<VaultItem> items = session.db().get_vault_items(session.user_id());
    std::vector<const VaultItem*> found;
    for (const VaultItem& item : items) {
        bool match = item.title.contains(needle, Qt::CaseInsensitive) ||
                     item.username.value_or(QString()).contains(needle, Qt::CaseInsensitive);
        if (!match) {
            std::optional<QString> notes = EncryptionService::decrypt(item.notes_encrypted, auth.get_session_key());
            if (notes) {
                match = notes->contains(needle, Qt::CaseInsensitive);
                notes->fill(QChar(0));
            }
        }
        if (match)
            found.push_back(&item);
    }
    ItemListing::print(session, found);
    return SUCCESS;
}
