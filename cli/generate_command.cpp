/*
 * Prints one random secret: a password drawn from the character classes left on, or, with --words,
 * a passphrase. The two modes share no options, and mixing them is a usage error rather than
 * silently ignored. The vault is never unlocked.
 */
#include "cli/generate_command.h"

#include "cli/cli_session.h"
#include "core/crypto/secret_string.h"
#include "core/quality/generator_service.h"
#include "core/quality/passphrase_service.h"

#include <QCommandLineParser>

GenerateCommand::GenerateCommand()
    : Command(QStringLiteral("generate"), QString(), QStringLiteral("Print a random password or passphrase.")) {}

void GenerateCommand::define(QCommandLineParser& parser) const {
    // The range and default in this help text are written out by hand; execute enforces them with
    // its own 16, 8 and 64, so both places must change together.
    parser.addOption({{QStringLiteral("L"), QStringLiteral("length")},
                      QStringLiteral("Its length, 8 to 64 (default 16)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("no-upper"), QStringLiteral("Leave out upper-case letters.")});
    parser.addOption({QStringLiteral("no-lower"), QStringLiteral("Leave out lower-case letters.")});
    parser.addOption({QStringLiteral("no-digits"), QStringLiteral("Leave out digits.")});
    parser.addOption({QStringLiteral("no-symbols"), QStringLiteral("Leave out symbols.")});
    // The 4 to 12 named here is also text alone; the limits applied are the PassphraseService
    // constants.
    parser.addOption({{QStringLiteral("w"), QStringLiteral("words")},
                      QStringLiteral("A passphrase of N words from the EFF list (4 to 12) instead."),
                      QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("separator"), QStringLiteral("What joins the words (default -)."), QStringLiteral("TEXT")});
}

int GenerateCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    // The options switch classes off, so with none given all four are true.
    const bool upper = !parser.isSet(QStringLiteral("no-upper"));
    const bool lower = !parser.isSet(QStringLiteral("no-lower"));
    const bool digits = !parser.isSet(QStringLiteral("no-digits"));
    const bool symbols = !parser.isSet(QStringLiteral("no-symbols"));
    SecretString password;
    if (parser.isSet(QStringLiteral("words"))) {
        if (parser.isSet(QStringLiteral("length")) || !upper || !lower || !digits || !symbols)
            throw UsageError("--words takes no --length and no --no-… option");
        // A given but empty --separator stays empty instead of falling back to "-", and the check
        // below then refuses it.
        const QString separator =
            parser.isSet(QStringLiteral("separator")) ? parser.value(QStringLiteral("separator")) : QStringLiteral("-");
        if (!PassphraseService::is_valid_separator(separator))
            throw UsageError("the separator must not be empty and must hold no letter");
        // int_option takes the fallback first, then the lowest and the highest value; without a
        // --length, the password branch below gets 16.
        password = SecretString(
            PassphraseService::generate(int_option(parser, QStringLiteral("words"), PassphraseService::DEFAULT_WORDS,
                                                   PassphraseService::MIN_WORDS, PassphraseService::MAX_WORDS),
                                        separator));
    } else {
        if (parser.isSet(QStringLiteral("separator")))
            throw UsageError("--separator goes with --words");
        // A password of no characters at all is no default to fall back on silently.
        if (!upper && !lower && !digits && !symbols)
            throw UsageError("every character class is turned off; keep at least one");
        password = SecretString(GeneratorService::generate_password(
            int_option(parser, QStringLiteral("length"), 16, 8, 64), upper, lower, digits, symbols));
    }
    // The newline is added in a temporary SecretString that lives until the whole statement ends,
    // so the text handed to out_raw stays valid during the call.
    session.terminal().out_raw(SecretString(password.text() + u'\n').text());
    return SUCCESS;
}
