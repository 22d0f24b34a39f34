#include "cli/generate_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/quality/generator.h"

#include <QCommandLineParser>

GenerateCommand::GenerateCommand()
    : Command(QStringLiteral("generate"), QString(), QStringLiteral("Print a random password.")) {}

void GenerateCommand::define(QCommandLineParser& parser) const {
    parser.addOption(
        {QStringLiteral("length"), QStringLiteral("Its length, 8 to 64 (default 16)."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("no-upper"), QStringLiteral("Leave out upper-case letters.")});
    parser.addOption({QStringLiteral("no-lower"), QStringLiteral("Leave out lower-case letters.")});
    parser.addOption({QStringLiteral("no-digits"), QStringLiteral("Leave out digits.")});
    parser.addOption({QStringLiteral("no-symbols"), QStringLiteral("Leave out symbols.")});
}

int GenerateCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const SecretString password(GeneratorService::generate_password(
        int_option(parser, QStringLiteral("length"), 16, 8, 64), !parser.isSet(QStringLiteral("no-upper")),
        !parser.isSet(QStringLiteral("no-lower")), !parser.isSet(QStringLiteral("no-digits")),
        !parser.isSet(QStringLiteral("no-symbols"))));
    session.terminal().out_raw(SecretString(password.text() + u'\n').text());
    return SUCCESS;
}
