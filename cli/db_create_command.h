#pragma once

#include "cli/command.h"

// corvane-cli db-create: makes a new vault under a master password asked twice.
class DbCreateCommand : public Command {
public:
    DbCreateCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
