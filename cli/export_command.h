#pragma once

#include "cli/command.h"

// corvane-cli export: exports every credential to a CSV file in KeePassXC's layout.
class ExportCommand : public Command {
public:
    ExportCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
