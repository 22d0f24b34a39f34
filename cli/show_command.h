#pragma once

#include "cli/command.h"

// corvane-cli show: shows one credential; the password only when asked for.
class ShowCommand : public Command {
public:
    ShowCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
