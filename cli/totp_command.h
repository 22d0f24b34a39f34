#pragma once

#include "cli/command.h"

// corvane-cli totp: the current one-time code of one credential.
class TotpCommand : public Command {
public:
    TotpCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
