#include "cli/add_command.h"

#include "cli/cli_session.h"
#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/quality/generator.h"
#include "core/storage/database.h"

#include <QCommandLineParser>

#include <stdexcept>

AddCommand::AddCommand()
    : Command(QStringLiteral("add"), QStringLiteral("SERVICE"),
              QStringLiteral("Add a credential with a typed or generated password.")) {}

void AddCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("SERVICE"), QStringLiteral("The service name."));
    parser.addOption({QStringLiteral("username"), QStringLiteral("The account name."), QStringLiteral("U")});
    parser.addOption({QStringLiteral("generate"), QStringLiteral("Generate the password.")});
    parser.addOption({QStringLiteral("length"),
                      QStringLiteral("Length of the generated password (8 to 64, default 16)."), QStringLiteral("N")});
}

int AddCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const bool generate = parser.isSet(QStringLiteral("generate"));
    if (parser.isSet(QStringLiteral("length")) && !generate)
        throw UsageError("--length goes with --generate");
    const int length = int_option(parser, QStringLiteral("length"), 16, 8, 64);
    const QString service = parser.positionalArguments().front();

    const AuthService& auth = session.unlock();
    QString password;
    if (generate) {
        password = GeneratorService::generate_password(length);
    } else {
        password = session.read_secret(QStringLiteral("Password for %1: ").arg(service), QStringLiteral("password"));
        // A typing error at a terminal would become the stored password unseen.
        if (!session.pw_stdin()) {
            QString again = session.read_secret(QStringLiteral("Repeat the password: "), QStringLiteral("password"));
            const bool same = again == password;
            again.fill(QChar(0));
            if (!same) {
                password.fill(QChar(0));
                throw std::runtime_error("the two passwords differ; nothing was added");
            }
        }
    }
    const SecureBytes* key = auth.get_session_key();
    const QString sealed = EncryptionService::encrypt(password, key);
    password.fill(QChar(0));
    session.db().add_vault_item(session.user_id(), service, parser.value(QStringLiteral("username")), sealed,
                                EncryptionService::encrypt(QString(), key));
    session.terminal().out(QStringLiteral("Added \"%1\".\n").arg(service));
    return SUCCESS;
}
