#pragma once

#include "cli/command.h"

// corvane-cli ls: lists the credentials, service and account.
class LsCommand : public Command {
public:
    LsCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 0; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
