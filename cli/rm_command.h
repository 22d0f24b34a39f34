/*
 * Declares the rm command, whose single positional argument names the credential that execute
 * looks up and removes.
 */
#pragma once

#include "cli/command.h"

// corvane-cli rm: removes one credential.
class RmCommand : public Command {
public:
    RmCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
