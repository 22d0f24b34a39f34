#include "cli/passwd_command.h"

#include "cli/cli_session.h"
#include "core/auth.h"

#include <QCommandLineParser>
#include <QScopeGuard>

#include <stdexcept>

PasswdCommand::PasswdCommand()
    : Command(QStringLiteral("passwd"), QString(), QStringLiteral("Change the master password.")) {}

void PasswdCommand::define(QCommandLineParser&) const {}

int PasswdCommand::execute(const QCommandLineParser&, CliSession& session) {
    QString current;
    QString fresh;
    QString again;
    const auto wipe = qScopeGuard([&] {
        current.fill(QChar(0));
        fresh.fill(QChar(0));
        again.fill(QChar(0));
    });
    // The password that unlocks is the current one the change is checked against.
    AuthService& auth = session.unlock(&current);
    fresh = session.read_secret(QStringLiteral("New master password: "), QStringLiteral("new master password"));
    again = session.read_secret(QStringLiteral("Repeat the new master password: "),
                                QStringLiteral("confirmation of the new master password"));
    if (fresh.isEmpty())
        throw std::runtime_error("the new master password is empty; nothing was changed");
    if (fresh != again)
        throw std::runtime_error("the new passwords do not match; nothing was changed");
    const RekeyResult result = auth.change_master_password(current, fresh);
    session.terminal().out(QStringLiteral("Master password changed; %1 fields re-sealed.\n").arg(result.resealed));
    if (result.unreadable > 0)
        session.terminal().err(QStringLiteral("corvane-cli: %1 fields did not decrypt with the old master password "
                                              "and were left as they were.\n")
                                   .arg(result.unreadable));
    return SUCCESS;
}
