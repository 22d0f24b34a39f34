#include "cli/add_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/quality/generator.h"
#include "core/vault.h"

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

    Vault& vault = session.unlock();
    SecretString password;
    if (generate) {
        password = SecretString(GeneratorService::generate_password(length));
    } else {
        password = session.read_secret(QStringLiteral("Password for %1: ").arg(service), QStringLiteral("password"));
        // A typing error at a terminal would become the stored password unseen.
        if (!session.pw_stdin() &&
            session.read_secret(QStringLiteral("Repeat the password: "), QStringLiteral("password")) != password)
            throw std::runtime_error("the two passwords differ; nothing was added");
    }
    vault.add(PlainCredential{service, parser.value(QStringLiteral("username")), std::move(password), SecretString()});
    session.terminal().out(QStringLiteral("Added \"%1\".\n").arg(service));
    return SUCCESS;
}
