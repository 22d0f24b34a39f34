#include "cli/rm_command.h"

#include "cli/cli_session.h"
#include "core/storage/database.h"

#include <QCommandLineParser>

RmCommand::RmCommand()
    : Command(QStringLiteral("rm"), QStringLiteral("SERVICE"), QStringLiteral("Remove one credential.")) {}

void RmCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("SERVICE"), QStringLiteral("The service of the credential."));
    parser.addOption({QStringLiteral("username"), QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
}

int RmCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    session.unlock();
    const std::vector<VaultItem> items = session.db().get_vault_items(session.user_id());
    const std::optional<QString> username = parser.isSet(QStringLiteral("username"))
                                                ? std::optional(parser.value(QStringLiteral("username")))
                                                : std::nullopt;
    const VaultItem& item = session.pick(items, parser.positionalArguments().front(), username);
    session.db().delete_vault_item(item.id);
    session.terminal().out(QStringLiteral("Removed \"%1\".\n").arg(item.title));
    return SUCCESS;
}
