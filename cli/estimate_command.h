#pragma once

#include "cli/command.h"

// corvane-cli estimate: how long a password withstands guessing, as the window's meters say.
class EstimateCommand : public Command {
public:
    EstimateCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
