#include "cli/command.h"

#include "cli/cli_session.h"

#include <QCommandLineParser>

Command::Command(QString name, QString arguments, QString description, bool lists)
    : name_(std::move(name)), arguments_(std::move(arguments)), description_(std::move(description)), lists_(lists) {}

Command::~Command() = default;

int Command::run(const QStringList& arguments, CliSession& session) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description_);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show what this command takes."));
    parser.addOption(help);
    const QCommandLineOption vault(QStringLiteral("vault"), QStringLiteral("The vault file (default: vault.db)."),
                                   QStringLiteral("PATH"));
    const QCommandLineOption pw_stdin(QStringLiteral("pw-stdin"),
                                      QStringLiteral("Read passwords as lines of standard input."));
    parser.addOption(vault);
    parser.addOption(pw_stdin);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Write JSON for scripts."));
    if (lists_)
        parser.addOption(json);
    define(parser);

    if (!parser.parse(QStringList{QStringLiteral("corvane-cli ") + name_} + arguments))
        throw UsageError(parser.errorText().toStdString());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("Usage: corvane-cli %1 [options]").arg(name_),
                     QStringLiteral("Usage: corvane-cli %1 [options] %2").arg(name_, arguments_));
        session.terminal().out(text);
        return SUCCESS;
    }
    if (parser.positionalArguments().size() != positional_count())
        throw UsageError(QStringLiteral("usage: corvane-cli %1 %2").arg(name_, arguments_).simplified().toStdString());
    if (parser.isSet(vault))
        session.set_vault_path(parser.value(vault));
    if (parser.isSet(pw_stdin))
        session.set_pw_stdin(true);
    session.set_json(lists_ && parser.isSet(json));
    return execute(parser, session);
}

int Command::int_option(const QCommandLineParser& parser, const QString& option, int fallback, int low, int high) {
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high)
        throw UsageError(
            QStringLiteral("--%1 takes a whole number from %2 to %3").arg(option).arg(low).arg(high).toStdString());
    return value;
}
