/*
 * Lists the earlier versions of one credential, a line for each, in the order the vault returns
 * them. The entry is found by id or service, narrowed by --username. Passwords are decrypted and
 * printed only with --show.
 */
#include "cli/history_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/vault.h"

#include <QCommandLineParser>

HistoryCommand::HistoryCommand()
    : Command(QStringLiteral("history"), QStringLiteral("ENTRY"),
              QStringLiteral("List the earlier versions of one credential.")) {}

void HistoryCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
    parser.addOption({QStringLiteral("show"), QStringLiteral("Print each version's password too.")});
}

int HistoryCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    const std::vector<CredentialVersion> versions = vault.history(item);
    const bool show = parser.isSet(QStringLiteral("show"));
    // An entry without earlier versions is a normal answer, not an error, and prints no header.
    if (versions.empty()) {
        session.terminal().out(QStringLiteral("\"%1\" has no earlier versions.\n").arg(SafeText::line(item.title)));
        return SUCCESS;
    }
    // SERVICE starts after 21 characters, room for a 19-character time and the two spaces that
    // follow it. The later columns are not padded, so they do not line up under their headings.
    session.terminal().out(show ? QStringLiteral("CHANGED              SERVICE  ACCOUNT  PASSWORD\n")
                                : QStringLiteral("CHANGED              SERVICE  ACCOUNT\n"));
    for (const CredentialVersion& version : versions) {
        QString line = version.clock.local_text() + QStringLiteral("  ") + SafeText::line(version.title) +
                       QStringLiteral("  ") + SafeText::line(version.username.value_or(QString()));
        if (show) {
            // Decrypted one version at a time: a version that fails gets a placeholder in its own
            // line, and the rest are still listed.
            const std::optional<SecretString> password = vault.password_of(version);
            line += QStringLiteral("  ") +
                    (password ? SafeText::line(password->text()) : QStringLiteral("<cannot be decrypted>"));
        }
        session.terminal().out(line + u'\n');
    }
    return SUCCESS;
}
