#pragma once

#include "cli/command.h"

// corvane-cli history: the earlier versions of one credential, newest first; passwords only on
// request.
class HistoryCommand : public Command {
public:
    HistoryCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
