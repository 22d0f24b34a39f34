#include "cli/import_command.h"

#include "cli/cli_session.h"
#include "core/transfer/importer.h"

#include <QCommandLineParser>

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"), QStringLiteral("FILE"),
              QStringLiteral("Import a CSV export of another manager, or merge a vault file.")) {}

void ImportCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The CSV file or vault file."));
}

int ImportCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = parser.positionalArguments().front();
    ImportService importer(session.unlock());
    ImportSummary summary;
    if (ImportService::is_vault_file(path)) {
        QString password = session.read_secret(QStringLiteral("Master password of %1: ").arg(path),
                                               QStringLiteral("master password of the other vault"));
        try {
            summary = importer.merge_vault(path, password);
        } catch (...) {
            password.fill(QChar(0));
            throw;
        }
        password.fill(QChar(0));
    } else {
        summary = importer.import_csv(path);
    }
    session.terminal().out(QStringLiteral("Imported %1 credentials; skipped %2 already present.\n")
                               .arg(summary.added)
                               .arg(summary.skipped));
    if (summary.unreadable > 0)
        session.terminal().err(
            QStringLiteral("corvane-cli: %1 credentials of the other vault could not be decrypted and were left out.\n")
                .arg(summary.unreadable));
    return SUCCESS;
}
