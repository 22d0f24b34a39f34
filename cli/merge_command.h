#pragma once

#include "cli/command.h"

// corvane-cli merge: merges another copy of this vault (a conflict copy, a copy from another
// machine) into it, by identity, without losing any version.
class MergeCommand : public Command {
public:
    MergeCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
