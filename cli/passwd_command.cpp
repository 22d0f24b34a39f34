#include "cli/passwd_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <stdexcept>

PasswdCommand::PasswdCommand()
    : Command(QStringLiteral("passwd"), QString(), QStringLiteral("Change the master password.")) {}

void PasswdCommand::define(QCommandLineParser&) const {}

int PasswdCommand::execute(const QCommandLineParser&, CliSession& session) {
    // The password that unlocks is the current one the change is checked against.
    SecretString current;
    Vault& vault = session.unlock(&current);
    const SecretString fresh =
        session.read_secret(QStringLiteral("New master password: "), QStringLiteral("new master password"));
    const SecretString again = session.read_secret(QStringLiteral("Repeat the new master password: "),
                                                   QStringLiteral("confirmation of the new master password"));
    if (fresh.isEmpty())
        throw std::runtime_error("the new master password is empty; nothing was changed");
    if (fresh != again)
        throw std::runtime_error("the new passwords do not match; nothing was changed");
    const RekeyResult result = vault.change_master_password(current.text(), fresh.text());
    session.terminal().out(QStringLiteral("Master password changed; %1 fields re-sealed.\n").arg(result.resealed));
    if (result.unreadable > 0)
        session.terminal().err(QStringLiteral("corvane-cli: %1 fields did not decrypt with the old master password "
                                              "and were left as they were.\n")
                                   .arg(result.unreadable));
    return SUCCESS;
}
