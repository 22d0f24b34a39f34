#include "cli/import_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/transfer/importer.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <optional>
#include <stdexcept>

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"), QStringLiteral("FILE"),
              QStringLiteral("Import a CSV export of another manager, or merge a vault file.")) {}

void ImportCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The CSV file or vault file."));
    parser.addOption({QStringLiteral("accept-cost"),
                      QStringLiteral("Check a merged vault's master password even when its Argon2 cost is far above "
                                     "this vault's.")});
}

int ImportCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = parser.positionalArguments().front();
    Vault& vault = session.unlock();
    ImportSummary summary;
    if (ImportService::is_vault_file(path)) {
        if (const std::optional<QString> costly = ImportService(vault).merge_cost_question(path);
            costly && !parser.isSet(QStringLiteral("accept-cost")))
            throw std::runtime_error((*costly + QStringLiteral(" Nothing was imported; add --accept-cost to check "
                                                               "it anyway."))
                                         .toStdString());
        const SecretString password = session.read_secret(QStringLiteral("Master password of %1: ").arg(path),
                                                          QStringLiteral("master password of the other vault"));
        summary = vault.merge_vault(path, password.text());
    } else {
        summary = vault.import_csv(path);
    }
    session.terminal().out(QStringLiteral("Imported %1 credentials; skipped %2 already present.\n")
                               .arg(summary.added)
                               .arg(summary.skipped));
    for (const QString& row : summary.refused)
        session.terminal().err(QStringLiteral("corvane-cli: left out, too large: %1\n").arg(row));
    if (summary.unreadable > 0)
        session.terminal().err(
            QStringLiteral("corvane-cli: %1 credentials of the other vault could not be decrypted and were left out.\n")
                .arg(summary.unreadable));
    return SUCCESS;
}
