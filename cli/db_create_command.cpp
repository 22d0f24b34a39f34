/*
 * Makes a new vault file at the session's path. execute first settles what can be refused, the
 * path and then the password, and builds DatabaseService and AuthService only after the last
 * check, so that a refusal creates no vault. It opens the file itself, as the session's unlock
 * expects one that exists.
 */
#include "cli/db_create_command.h"

#include "cli/cli_session.h"
#include "core/auth_service.h"
#include "core/crypto/secret_string.h"
#include "core/quality/estimator_service.h"
#include "core/quality/strength_model.h"
#include "core/storage/database_service.h"
#include "core/storage/vault_location.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <stdexcept>

DbCreateCommand::DbCreateCommand()
    : Command(QStringLiteral("db-create"), QString(),
              QStringLiteral("Create a new vault; the master password is asked twice.")) {}

void DbCreateCommand::define(QCommandLineParser& parser) const {
    parser.addOption({{QStringLiteral("f"), QStringLiteral("force")},
                      QStringLiteral("Take a master password that could be guessed quickly.")});
}

int DbCreateCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = session.vault_path();
    if (QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("\"%1\" exists already; a new vault needs a file name of its own").arg(path).toStdString());
    if (!VaultLocation::prepare_folder(path))
        throw std::runtime_error(
            QStringLiteral("the folder of \"%1\" does not exist and cannot be made").arg(path).toStdString());

    // Both reads happen with --pw-stdin too, so a script has to send the password on two lines,
    // unlike Command::new_password, which takes one.
    const SecretString password =
        session.read_secret(QStringLiteral("New master password: "), QStringLiteral("new master password"));
    const SecretString again = session.read_secret(QStringLiteral("Repeat the new master password: "),
                                                   QStringLiteral("confirmation of the new master password"));
    // Two empty entries are equal, so the comparison below would let them through.
    if (password.isEmpty())
        throw std::runtime_error("the master password is empty; no vault was created");
    if (password != again)
        throw std::runtime_error("the two master passwords differ; no vault was created");
    const StrengthEstimate estimate = EstimatorService::estimate(password.text(), EstimatorService::Attack::VaultFile);
    // --force lifts this test alone; an empty password or a differing repeat is still refused.
    if (StrengthModel::guessable(estimate) && !parser.isSet(QStringLiteral("force")))
        throw std::runtime_error(QStringLiteral("this master password could be %1: anyone who copies the vault file "
                                                "can try guesses offline. No vault was created; choose a longer one, "
                                                "or add --force to take it anyway")
                                     .arg(estimate.phrase)
                                     .toStdString());

    // auth is built on db, so db has to come first; as locals are destroyed in reverse order, it
    // also outlives auth.
    DatabaseService db(path);
    AuthService auth(db);
    auth.initialize_master_password(password.text());
    session.terminal().out(QStringLiteral("Created the vault \"%1\".\n").arg(QFileInfo(path).absoluteFilePath()));
    return SUCCESS;
}
