#pragma once

#include "cli/command.h"

// corvane-cli db-info: what the vault file is, without unlocking it.
class DbInfoCommand : public Command {
public:
    DbInfoCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
