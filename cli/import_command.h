#pragma once

#include "cli/command.h"

// corvane-cli import: imports a CSV export of another password manager, or merges another vault file.
class ImportCommand : public Command {
public:
    ImportCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
