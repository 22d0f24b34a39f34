#pragma once

#include "cli/command.h"

// corvane-cli audit: counts weak and reused passwords.
class AuditCommand : public Command {
public:
    AuditCommand();

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return 0; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
