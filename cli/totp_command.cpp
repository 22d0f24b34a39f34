/*
 * Prints the current one-time code of one credential: the session unlocks the vault, finds the
 * entry by id or service, and SignInFields computes the code from both.
 */
#include "cli/totp_command.h"

#include "cli/cli_session.h"
#include "cli/sign_in_fields.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QJsonObject>

TotpCommand::TotpCommand()
    : Command(QStringLiteral("totp"), QStringLiteral("ENTRY"),
              QStringLiteral("Print the current one-time code of a credential."), true) {}

void TotpCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
}

int TotpCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    // front() needs a non-empty list; positional_count() declares the one argument it reads. The
    // username narrows a service that several credentials share.
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    const std::optional<SignInFields::Code> code = SignInFields::code_of(vault, item);
    // The message goes to standard error, so a script capturing standard output gets nothing
    // instead of text it could take for a code.
    if (!code) {
        session.terminal().err(QStringLiteral("corvane-cli: this credential has no one-time code\n"));
        return FAILURE;
    }
    // Only the JSON form carries seconds_left; the plain form is the code and a line break.
    if (session.json())
        session.out_json(
            QJsonObject{{QStringLiteral("code"), code->code}, {QStringLiteral("seconds_left"), code->seconds_left}});
    else
        session.terminal().out_raw(code->code + u'\n');
    return SUCCESS;
}
