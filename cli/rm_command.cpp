/*
 * Unlocks the vault, resolves ENTRY to one credential, with the username option to tell apart
 * those of one service, and removes it. The removal is given the item as it was found, and a
 * credential changed by another program since then ends in an error instead of a success message.
 */
#include "cli/rm_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <stdexcept>

#include <QCommandLineParser>

RmCommand::RmCommand()
    : Command(QStringLiteral("rm"), QStringLiteral("ENTRY"), QStringLiteral("Remove one credential.")) {}

void RmCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
}

int RmCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    if (vault.remove(item) == WriteOutcome::ChangedElsewhere)
        throw std::runtime_error("the credential was changed by another program meanwhile; nothing was removed");
    // The title comes from the item read before the removal, so it can still be printed.
    session.terminal().out(QStringLiteral("Removed \"%1\".\n").arg(SafeText::line(item.title)));
    return SUCCESS;
}
