#pragma once

#include "cli/command.h"

// corvane-cli backup: writes a consistent copy of the vault file.
class BackupCommand : public Command {
public:
    BackupCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
