/*
 * Reads one password and rates it against two attacks, a leaked fast hash and a copy of the vault
 * file, then prints both verdicts as JSON or as text. It never unlocks the vault.
 */
#include "cli/estimate_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/quality/estimator_service.h"

#include <QCommandLineParser>
#include <QJsonObject>

EstimateCommand::EstimateCommand()
    : Command(QStringLiteral("estimate"), QString(),
              QStringLiteral("Estimate how hard a password is to guess (read without echo or from standard input)."),
              true) {}

// Nothing to declare: the password is read by execute and has no argument or option.
void EstimateCommand::define(QCommandLineParser&) const {}

int EstimateCommand::execute(const QCommandLineParser&, CliSession& session) {
    // Never from the command line itself, where every other user's ps would show it.
    const SecretString password = session.read_secret(QStringLiteral("Password: "), QStringLiteral("password"));
    // The bits and the score shown come from this estimate; the vault-file one below supplies just
    // its phrase.
    const StrengthEstimate leaked = EstimatorService::estimate(password.text(), EstimatorService::Attack::LeakedHash);
    const StrengthEstimate vault = EstimatorService::estimate(password.text(), EstimatorService::Attack::VaultFile);
    if (session.json()) {
        // QJsonObject keeps its keys sorted, so the order written here is not the order of the
        // output.
        session.out_json(QJsonObject{{QStringLiteral("length"), qint64(password.size())},
                                     {QStringLiteral("bits"), leaked.bits},
                                     {QStringLiteral("score"), leaked.score},
                                     {QStringLiteral("as_site_password"), leaked.phrase},
                                     {QStringLiteral("as_master_password"), vault.phrase}});
        return SUCCESS;
    }
    // The bits are rounded to one decimal, so 41.27 prints as 2^41.3. The two phrases go into one
    // arg call, which keeps a percent sign in the first from being taken for the second's
    // placeholder.
    session.terminal().out(QStringLiteral("Length:              %1\nGuesses needed:      2^%2\nScore:               %3 "
                                          "of 4\nAs a site password:  %4 (a leaked, fast hash)\n"
                                          "As a master password: %5 (a copy of the vault file)\n")
                               .arg(password.size())
                               .arg(leaked.bits, 0, 'f', 1)
                               .arg(leaked.score)
                               .arg(leaked.phrase, vault.phrase));
    return SUCCESS;
}
