/*
 * Unlocks the vault, merges the copy named on the command line into it and prints the counts of
 * the report. The copy's password is asked for only after the session's own vault is open, because
 * that open vault is what decides whether the copy needs another one.
 */
#include "cli/merge_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/vault.h"

#include <QCommandLineParser>

MergeCommand::MergeCommand()
    : Command(QStringLiteral("merge"), QStringLiteral("FILE"),
              QStringLiteral("Merge another copy of this vault into it, keeping every version.")) {}

void MergeCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The other copy of the vault."));
}

int MergeCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    // front() needs a non-empty list, so the one positional argument must be present before
    // execute runs.
    const QString path = parser.positionalArguments().front();
    Vault& vault = session.unlock();
    MergeReport report;
    // The same master password needs no question; another one is asked for once.
    if (vault.copy_needs_password(path)) {
        const SecretString password = session.read_secret(QStringLiteral("Master password of %1: ").arg(path),
                                                          QStringLiteral("master password of the copy"));
        report = vault.merge_file(path, password.text());
    } else {
        report = vault.merge_file(path);
    }
    // The path is escaped as a single line, so a line break in a file name prints as \n and cannot
    // split the message.
    session.terminal().out(QStringLiteral("Merged \"%1\": %2 added, %3 changed, %4 removed; %5\n")
                               .arg(SafeText::line(path))
                               .arg(report.counts.added)
                               .arg(report.counts.changed)
                               .arg(report.counts.removed)
                               .arg(report.summary()));
    return SUCCESS;
}
