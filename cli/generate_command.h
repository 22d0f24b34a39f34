/*
 * Declares the generate command, which takes options but no positional argument and yields a
 * password or a passphrase.
 */
#pragma once

#include "cli/command.h"

// corvane-cli generate: prints a random password.
class GenerateCommand : public Command {
public:
    GenerateCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 0; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
