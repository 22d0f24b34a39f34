/*
 * Declares the passwd command, which takes no positional argument because execute reads both
 * passwords through the session.
 */
#pragma once

#include "cli/command.h"

// corvane-cli passwd: changes the master password.
class PasswdCommand : public Command {
public:
    PasswdCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 0; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
