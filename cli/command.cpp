/*
 * Takes one command from its words to its exit status. A subclass supplies define and execute; run
 * builds a parser, adds the shared options, lets define add the rest, parses, answers --help,
 * checks the argument count, stores the shared choices in the session and calls execute last. The
 * static helpers serve subclasses: a command that sets a password uses define_new_password,
 * check_new_password and new_password, in that order. Failures are thrown, as UsageError when the
 * command line is at fault.
 */
#include "cli/command.h"

#include "cli/cli_session.h"

#include "core/quality/generator_service.h"
#include "core/quality/passphrase_service.h"
#include "core/storage/vault_location.h"

#include <QCommandLineParser>

#include <stdexcept>

Command::Command(QString name, QString arguments, QString description, bool lists)
    : name_(std::move(name)), arguments_(std::move(arguments)), description_(std::move(description)), lists_(lists) {}

Command::~Command() = default;

int Command::run(const QStringList& arguments, CliSession& session) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description_);
    // In this mode "-length 20" means "--length 20", and short options can neither be bundled nor
    // have their value attached: "-L20" is looked up as an option named L20.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show what this command takes."));
    parser.addOption(help);
    const QCommandLineOption vault(
        QStringLiteral("vault"),
        QStringLiteral("The vault file (default: the one Corvane Pro opens, %1).").arg(VaultLocation::default_vault()),
        QStringLiteral("PATH"));
    const QCommandLineOption pw_stdin(QStringLiteral("pw-stdin"),
                                      QStringLiteral("Read passwords as lines of standard input."));
    parser.addOption(vault);
    parser.addOption(pw_stdin);
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Write JSON for scripts."));
    if (lists_)
        parser.addOption(json);
    define(parser);

    // parse, unlike process, returns on an error instead of ending the program, so the caller can
    // choose the exit status. It takes the first entry for the program name, hence the one put in
    // front.
    if (!parser.parse(QStringList{QStringLiteral("corvane-cli ") + name_} + arguments))
        throw UsageError(parser.errorText().toStdString());
    // Comes before the count check, so that --help works without the command's required arguments.
    if (parser.isSet(help)) {
        // The parser's own first line names the binary by its path; a person types the command.
        const QString text = parser.helpText();
        session.terminal().out(QStringLiteral("Usage: corvane-cli %1 [options] %2").arg(name_, arguments_).trimmed() +
                               u'\n' + text.section(u'\n', 1));
        return SUCCESS;
    }
    if (positional_count() >= 0 && parser.positionalArguments().size() != positional_count())
        throw UsageError(QStringLiteral("usage: corvane-cli %1 %2").arg(name_, arguments_).simplified().toStdString());
    // Set only when given, so a --vault or --pw-stdin placed before the command name stays in
    // force; with --vault in both places, this later one wins.
    if (parser.isSet(vault))
        session.set_vault_path(parser.value(vault));
    if (parser.isSet(pw_stdin))
        session.set_pw_stdin(true);
    session.set_json(lists_ && parser.isSet(json));
    return execute(parser, session);
}

std::optional<QString> Command::username_option(const QCommandLineParser& parser) {
    return parser.isSet(QStringLiteral("username")) ? std::optional(parser.value(QStringLiteral("username")))
                                                    : std::nullopt;
}

void Command::define_new_password(QCommandLineParser& parser) {
    parser.addOption({{QStringLiteral("g"), QStringLiteral("generate")}, QStringLiteral("Generate the password.")});
    parser.addOption({{QStringLiteral("L"), QStringLiteral("length")},
                      QStringLiteral("Length of the generated password (8 to 64, default 16)."),
                      QStringLiteral("N")});
    parser.addOption({{QStringLiteral("w"), QStringLiteral("words")},
                      QStringLiteral("Generate a passphrase of N words from the EFF list (4 to 12) instead."),
                      QStringLiteral("N")});
}

void Command::check_new_password(const QCommandLineParser& parser) {
    const bool generate = parser.isSet(QStringLiteral("generate"));
    if ((parser.isSet(QStringLiteral("length")) || parser.isSet(QStringLiteral("words"))) && !generate)
        throw UsageError("--length and --words go with --generate");
    if (parser.isSet(QStringLiteral("length")) && parser.isSet(QStringLiteral("words")))
        throw UsageError("--length and --words do not go together");
    // Called only for the throw on a bad number, such as --length 5; new_password reads the values
    // again. An option that is not set passes, since int_option returns the fallback.
    int_option(parser, QStringLiteral("length"), 16, 8, 64);
    int_option(parser, QStringLiteral("words"), PassphraseService::DEFAULT_WORDS, PassphraseService::MIN_WORDS,
               PassphraseService::MAX_WORDS);
}

// Expects check_new_password to have passed: given both options, --words would win here and
// --length be ignored without a message.
SecretString Command::new_password(const QCommandLineParser& parser, CliSession& session, const QString& service) {
    if (parser.isSet(QStringLiteral("generate"))) {
        if (parser.isSet(QStringLiteral("words")))
            return SecretString(PassphraseService::generate(
                int_option(parser, QStringLiteral("words"), PassphraseService::DEFAULT_WORDS,
                           PassphraseService::MIN_WORDS, PassphraseService::MAX_WORDS),
                QStringLiteral("-")));
        return SecretString(
            GeneratorService::generate_password(int_option(parser, QStringLiteral("length"), 16, 8, 64)));
    }
    // With --pw-stdin one line is taken and the repeat below is skipped, or it would use up the
    // line meant for a later secret.
    SecretString password =
        session.read_secret(QStringLiteral("Password for %1: ").arg(service), QStringLiteral("password"));
    // A typing error at a terminal would become the stored password unseen.
    if (!session.pw_stdin() &&
        session.read_secret(QStringLiteral("Repeat the password: "), QStringLiteral("password")) != password)
        throw std::runtime_error("the two passwords differ; nothing was changed");
    return password;
}

// Both limits are allowed: with 8 and 64, "64" is returned and "65" throws, as do "abc", an empty
// value and a number too large for int. The fallback is returned unchecked, so callers must pass
// one in range.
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
