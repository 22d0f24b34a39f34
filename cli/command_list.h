#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Command;
class Terminal;

// Every command of corvane-cli, registered in one list that also makes the help text, and the
// dispatch of one run: global options, the command, and the exit status.
class CommandList {
public:
    CommandList();
    ~CommandList();

    // Runs the command line (program name first) and returns the exit status: 0 on success, 1
    // on failure, 2 on a usage error. Errors are written to standard error.
    int run(const QStringList& arguments) const;

    QString help() const;

    // Whether the command the command line names puts something on the clipboard.
    static bool needs_clipboard(const QStringList& arguments);

private:
    std::vector<std::unique_ptr<Command>> commands_;
};
