/*
 * Replaces the master password once the current one has unlocked the vault. The new password is
 * read twice, checked for being empty or mistyped, then rated for strength, and the vault is
 * changed only after all of that. Each refusal is thrown before that call, which is what lets the
 * messages say that nothing was changed.
 */
#include "cli/passwd_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/quality/estimator_service.h"
#include "core/quality/strength_model.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <stdexcept>

PasswdCommand::PasswdCommand()
    : Command(QStringLiteral("passwd"), QString(), QStringLiteral("Change the master password.")) {}

void PasswdCommand::define(QCommandLineParser& parser) const {
    // Skips only the question about strength; an empty or mismatched password is still refused.
    parser.addOption({{QStringLiteral("f"), QStringLiteral("force")},
                      QStringLiteral("Take a new master password that could be guessed quickly.")});
}

int PasswdCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    // The password that unlocks is the current one the change is checked against.
    SecretString current;
    Vault& vault = session.unlock(&current);
    const SecretString fresh =
        session.read_secret(QStringLiteral("New master password: "), QStringLiteral("new master password"));
    const SecretString again = session.read_secret(QStringLiteral("Repeat the new master password: "),
                                                   QStringLiteral("confirmation of the new master password"));
    // Two empty entries equal each other, so the comparison below would let them through.
    if (fresh.isEmpty())
        throw std::runtime_error("the new master password is empty; nothing was changed");
    if (fresh != again)
        throw std::runtime_error("the new passwords do not match; nothing was changed");
    // Rated as at the first start: the master password guards every other one.
    const StrengthEstimate estimate = EstimatorService::estimate(fresh.text(), EstimatorService::Attack::VaultFile);
    // The conditions run left to right: a strong password or --force skips the question, and a
    // guessable one without --force needs a yes, otherwise the command ends here.
    if (StrengthModel::guessable(estimate) && !parser.isSet(QStringLiteral("force")) &&
        !session.confirm(QStringLiteral("This master password could be %1; anyone who copies the vault file can "
                                        "try guesses offline. Use it anyway?")
                             .arg(estimate.phrase)))
        throw std::runtime_error(QStringLiteral("the new master password could be %1; nothing was changed (--force "
                                                "takes it anyway)")
                                     .arg(estimate.phrase)
                                     .toStdString());
    const RekeyResult result = vault.change_master_password(current.text(), fresh.text());
    session.terminal().out(QStringLiteral("Master password changed; %1 fields re-sealed.\n").arg(result.resealed));
    // Fields that did not decrypt are reported on standard error, and the command still returns
    // SUCCESS.
    if (result.unreadable > 0)
        session.terminal().err(QStringLiteral("corvane-cli: %1 fields did not decrypt with the old master password "
                                              "and were left as they were.\n")
                                   .arg(result.unreadable));
    return SUCCESS;
}
