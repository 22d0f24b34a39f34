#pragma once

#include "cli/command.h"

// corvane-cli edit: changes any field of one credential; the password typed or generated.
class EditCommand : public Command {
public:
    EditCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
