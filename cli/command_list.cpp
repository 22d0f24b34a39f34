/*
 * Turns a whole command line into one exit status. The constructor fills the list of commands,
 * which help prints and run searches by name. run reads the options before the command into a new
 * CliSession, hands the remaining words to the command, and turns exceptions into messages on
 * standard error and a status. needs_clipboard walks the same words without running anything, so
 * its reading of the global options has to stay in step with run's.
 */
#include "cli/command_list.h"

#include "cli/add_command.h"
#include "cli/audit_command.h"
#include "cli/backup_command.h"
#include "cli/cli_session.h"
#include "cli/clip_command.h"
#include "cli/db_create_command.h"
#include "cli/db_info_command.h"
#include "cli/edit_command.h"
#include "cli/estimate_command.h"
#include "cli/export_command.h"
#include "cli/generate_command.h"
#include "cli/history_command.h"
#include "cli/import_command.h"
#include "cli/ls_command.h"
#include "cli/merge_command.h"
#include "cli/passwd_command.h"
#include "cli/rm_command.h"
#include "cli/search_command.h"
#include "cli/show_command.h"
#include "cli/totp_command.h"

#include "core/storage/vault_location.h"

#include <exception>

// The order here is the order in the help text; run looks commands up by name.
CommandList::CommandList() {
    commands_.push_back(std::make_unique<LsCommand>());
    commands_.push_back(std::make_unique<SearchCommand>());
    commands_.push_back(std::make_unique<ShowCommand>());
    commands_.push_back(std::make_unique<AddCommand>());
    commands_.push_back(std::make_unique<EditCommand>());
    commands_.push_back(std::make_unique<RmCommand>());
    commands_.push_back(std::make_unique<ClipCommand>());
    commands_.push_back(std::make_unique<TotpCommand>());
    commands_.push_back(std::make_unique<ImportCommand>());
    commands_.push_back(std::make_unique<MergeCommand>());
    commands_.push_back(std::make_unique<HistoryCommand>());
    commands_.push_back(std::make_unique<ExportCommand>());
    commands_.push_back(std::make_unique<BackupCommand>());
    commands_.push_back(std::make_unique<PasswdCommand>());
    commands_.push_back(std::make_unique<GenerateCommand>());
    commands_.push_back(std::make_unique<EstimateCommand>());
    commands_.push_back(std::make_unique<AuditCommand>());
    commands_.push_back(std::make_unique<DbCreateCommand>());
    commands_.push_back(std::make_unique<DbInfoCommand>());
}

// Defined here because the header only declares Command, and unique_ptr needs the complete type to
// delete it.
CommandList::~CommandList() = default;

QString CommandList::help() const {
    QString text = QStringLiteral("Usage: corvane-cli [--vault PATH] [--pw-stdin] COMMAND [options]\n\n"
                                  "The Corvane Pro vault from the command line. The master password is read at the\n"
                                  "terminal without echo, or as the first line of standard input with --pw-stdin.\n\n"
                                  "Options:\n"
                                  "  --vault PATH  the vault file (default: the one Corvane Pro opens,\n"
                                  "                %1)\n"
                                  "  --pw-stdin    read passwords as lines of standard input\n"
                                  "  --version     the program's version\n"
                                  "  -h, --help    this text; COMMAND --help tells what a command takes\n\n"
                                  "ENTRY is a credential's id as ls shows it, or its service name.\n\n"
                                  "Commands:\n")
                       .arg(VaultLocation::default_vault());
    // leftJustified pads the name and arguments to 17 characters but cuts nothing: "db-info "
    // grows from 8 to 17, while "clip ENTRY [SECONDS]" keeps its 20 and pushes its description
    // three columns to the right.
    for (const auto& command : commands_)
        text += QStringLiteral("  %1  %2\n")
                    .arg((command->name() + u' ' + command->arguments()).leftJustified(17), command->description());
    text += QStringLiteral("\nExit status: 0 on success, 1 on failure, 2 on a usage error.\n");
    return text;
}

bool CommandList::needs_clipboard(const QStringList& arguments) {
    // The global options run() takes, then the command.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // The word after --vault is its value, not the command: in "--vault clip ls" the file is
        // clip and the answer is false. The form --vault=PATH is a single word, passed over
        // because of its dash.
        if (arguments[i] == QLatin1String("--vault"))
            ++i;
        else if (!arguments[i].startsWith(u'-'))
            return arguments[i] == QLatin1String("clip");
    }
    return false;
}

int CommandList::run(const QStringList& arguments) const {
    // Declared outside the try so that the handlers can still write through its terminal.
    CliSession session;
    Terminal& terminal = session.terminal();
    try {
        // Global options come before the command; what follows the command is the command's.
        qsizetype i = 1;
        // The first word without a dash ends the loop and is the command, so in "--pw-stdin ls
        // --json" only --pw-stdin is read here; --json goes to ls.
        for (; i < arguments.size() && arguments[i].startsWith(u'-'); ++i) {
            const QString& option = arguments[i];
            if (option == QLatin1String("-h") || option == QLatin1String("--help")) {
                terminal.out(help());
                return Command::SUCCESS;
            }
            if (option == QLatin1String("--version")) {
                terminal.out(QStringLiteral("corvane-cli %1\n").arg(QStringLiteral(CORVANE_VERSION)));
                return Command::SUCCESS;
            }
            if (option == QLatin1String("--pw-stdin")) {
                session.set_pw_stdin(true);
            } else if (option == QLatin1String("--vault") && i + 1 < arguments.size()) {
                // The extra step passes over the path. A --vault with nothing after it fails the
                // test above and ends as an unknown option.
                session.set_vault_path(arguments[++i]);
            } else if (option.startsWith(QLatin1String("--vault="))) {
                // 8 is the length of "--vault=".
                session.set_vault_path(option.mid(8));
            } else {
                throw UsageError(QStringLiteral("unknown option \"%1\"").arg(option).toStdString());
            }
        }
        if (i >= arguments.size())
            throw UsageError("no command given");
        const QString& name = arguments[i];
        // help is not in the list of commands, so it is answered before the search.
        if (name == QLatin1String("help")) {
            terminal.out(help());
            return Command::SUCCESS;
        }
        for (const auto& command : commands_)
            if (command->name() == name)
                return command->run(arguments.mid(i + 1), session);
        throw UsageError(QStringLiteral("unknown command \"%1\"").arg(name).toStdString());
    } catch (const UsageError& error) {
        // UsageError is a std::exception too, so its handler must stay first, or a usage error
        // would exit with 1 instead of 2.
        terminal.err(
            QStringLiteral("corvane-cli: %1\nTry \"corvane-cli --help\".\n").arg(QString::fromUtf8(error.what())));
        return Command::USAGE;
    } catch (const std::exception& error) {
        terminal.err(QStringLiteral("corvane-cli: %1\n").arg(QString::fromUtf8(error.what())));
        return Command::FAILURE;
    }
}
