#pragma once

#include "cli/command.h"

// corvane-cli clip: puts a credential's password (or its one-time code) on the clipboard and
// clears it again after a delay, staying until then: on X11 the clipboard's text lives in the
// program that copied it.
class ClipCommand : public Command {
public:
    ClipCommand();

    static constexpr int DEFAULT_SECONDS = 10;

protected:
    void define(QCommandLineParser& parser) const override;
    int positional_count() const override { return -1; }
    int execute(const QCommandLineParser& parser, CliSession& session) override;
};
