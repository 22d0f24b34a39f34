/*
 * Writes the unlocked vault's credentials as plain-text CSV to a file or to standard output, then
 * reports what was written, which cells look like formulas and which credentials were left out.
 * Warnings go to standard error, so that a CSV sent to standard output holds nothing else.
 */
#include "cli/export_command.h"

#include "cli/cli_session.h"
#include "core/transfer/export_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <unistd.h>

ExportCommand::ExportCommand()
    : Command(QStringLiteral("export"), QStringLiteral("FILE"),
              QStringLiteral("Export every credential, in plain text, to a CSV file.")) {}

void ExportCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The CSV file to write, or - for standard output."));
    parser.addOption({QStringLiteral("escape-formulas"),
                      QStringLiteral("Prefix cells that start with =, +, - or @ with ' for spreadsheets.")});
}

int ExportCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = parser.positionalArguments().front();
    Vault& vault = session.unlock();
    // Shown after the unlock but before the first byte is written, and on standard error even when
    // the CSV goes to a file.
    session.terminal().err(QStringLiteral("Warning: %1\n").arg(ExportService::plain_text_warning()));
    const bool escape = parser.isSet(QStringLiteral("escape-formulas"));
    // Just the bare "-" means standard output; a file of that name can still be reached as "./-".
    const bool to_output = path == QLatin1String("-");
    const ExportResult result = to_output ? vault.export_csv_to(STDOUT_FILENO, escape) : vault.export_csv(path, escape);
    // The report goes where it does not mix with the CSV.
    const QString report = QStringLiteral("Exported %1 credentials to %2.\n")
                               .arg(result.written)
                               .arg(to_output ? QStringLiteral("standard output") : path);
    if (to_output)
        session.terminal().err(report);
    else
        session.terminal().out(report);
    // The count is filled in both modes, and the wording tells whether the cells were prefixed or
    // written as they are.
    if (result.formula_cells > 0)
        session.terminal().err(
            escape ? QStringLiteral("corvane-cli: %1 cells that start with =, +, - or @ were prefixed with '.\n")
                         .arg(result.formula_cells)
                   : QStringLiteral("corvane-cli: %1 cells start with =, +, - or @ and were written exactly; a "
                                    "spreadsheet may run them as formulas (--escape-formulas prefixes them with ').\n")
                         .arg(result.formula_cells));
    // Credentials that do not decrypt are named here but do not fail the command: the exit status
    // is still SUCCESS, so a script has to watch standard error to notice them.
    if (!result.left_out.isEmpty())
        session.terminal().err(QStringLiteral("corvane-cli: %1 credentials could not be decrypted and were left out: "
                                              "%2\n")
                                   .arg(result.left_out.size())
                                   .arg(result.left_out.join(QStringLiteral(", "))));
    return SUCCESS;
}
