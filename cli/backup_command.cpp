/*
 * Unlocks the vault, has it write a copy of itself to the given file and reports the outcome.
 * Unlocking comes first, so a wrong master password ends the command before back_up is called.
 */
#include "cli/backup_command.h"

#include "cli/cli_session.h"
#include "core/transfer/export_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

BackupCommand::BackupCommand()
    : Command(QStringLiteral("backup"), QStringLiteral("FILE"),
              QStringLiteral("Write a copy of the vault that opens with the same password.")) {}

void BackupCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to write."));
}

int BackupCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = parser.positionalArguments().front();
    const BackupResult result = session.unlock().back_up(path);
    session.terminal().out(QStringLiteral("Backed up the vault to %1.\n").arg(path));
    // Fields that do not decrypt are a warning on the error stream; the command still returns
    // SUCCESS, because the copy was made.
    if (result.unreadable_fields > 0)
        session.terminal().err(QStringLiteral("corvane-cli: %1 fields do not decrypt with this master password; they "
                                              "are copied as they are.\n")
                                   .arg(result.unreadable_fields));
    return SUCCESS;
}
