#pragma once

#include "core/crypto/secret_string.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class CliSession;
class QCommandLineParser;

// A command line that does not fit the command: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One command of corvane-cli: its name, a one-line description, its options and arguments, and
// the work. Every command also takes --vault and --pw-stdin after its name, and the listing ones
// --json.
class Command {
public:
    static constexpr int SUCCESS = 0;
    static constexpr int FAILURE = 1;
    static constexpr int USAGE = 2;

    Command(QString name, QString arguments, QString description, bool lists = false);
    virtual ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const QString& name() const { return name_; }
    const QString& arguments() const { return arguments_; }
    const QString& description() const { return description_; }

    // Parses what follows the command's name and runs it. Throws UsageError for a command line
    // that does not fit; other errors reach the caller as they are.
    int run(const QStringList& arguments, CliSession& session);

protected:
    // Adds the command's own options and positional arguments to parser.
    virtual void define(QCommandLineParser& parser) const = 0;
    // How many positional arguments the command takes; -1 when execute checks them itself.
    virtual int positional_count() const { return 0; }
    virtual int execute(const QCommandLineParser& parser, CliSession& session) = 0;

    // The --username option that narrows an ENTRY, when given.
    static std::optional<QString> username_option(const QCommandLineParser& parser);

    // The options of a new password: typed (twice at a terminal), or --generate with --length or
    // --words; check_new_password refuses what does not fit together, new_password reads or
    // makes it.
    static void define_new_password(QCommandLineParser& parser);
    static void check_new_password(const QCommandLineParser& parser);
    static SecretString new_password(const QCommandLineParser& parser, CliSession& session, const QString& service);

    // The value of an integer option within [low, high]; throws UsageError otherwise.
    static int int_option(const QCommandLineParser& parser, const QString& option, int fallback, int low, int high);

private:
    QString name_;
    QString arguments_;
    QString description_;
    bool lists_;
};
