#pragma once

#include "cli/command.h"

// corvane-cli search: lists the credentials whose service, account or notes contain TEXT.
class SearchCommand : public Command {
public:
    SearchCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
