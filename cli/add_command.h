#pragma once

#include "cli/command.h"

// corvane-cli add: adds a credential, its password typed or generated.
class AddCommand : public Command {
public:
    AddCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
