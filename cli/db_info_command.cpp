/*
 * Describes the vault file without asking for the master password. execute has the session open
 * the file, reads the owner's record, the credential count and the side tables, takes the cost
 * parameters out of the stored hash, and prints it all as JSON or as labelled text.
 */
#include "cli/db_info_command.h"

#include "cli/cli_session.h"
#include "core/storage/database_service.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <stdexcept>

DbInfoCommand::DbInfoCommand()
    : Command(QStringLiteral("db-info"), QString(),
              QStringLiteral("Show the vault file's path, size, credentials, key cost and side tables."), true) {}

// No options of its own; the true passed to the constructor above makes Command::run add --json.
void DbInfoCommand::define(QCommandLineParser&) const {}

int DbInfoCommand::execute(const QCommandLineParser&, CliSession& session) {
    DatabaseService& db = session.open_file();
    const std::optional<UserRecord> owner = db.get_user();
    // The id and the hash are read from this record below, so a file without a user has to stop
    // here.
    if (!owner)
        throw std::runtime_error("the vault has no master password yet");
    const QFileInfo file(session.vault_path());
    // Nothing secret is read: names of tables, a count, and the cost parameters of the stored
    // hash, which are public in the file.
    const qint64 credentials = db.count_vault_items(owner->id);
    const QStringList side = db.side_tables();
    // For "$argon2i$m=4096,t=3,p=1$..." the result is "argon2i m=4096,t=3,p=1"; a version part
    // before m is matched but left out. The match ends at the dollar sign after p, so nothing
    // behind it is shown, and a hash in another form gives "unknown".
    static const QRegularExpression cost(QStringLiteral(R"(^\$(argon2(?:id|i|d))\$(?:v=\d+\$)?(m=\d+,t=\d+,p=\d+)\$)"));
    const QRegularExpressionMatch match = cost.match(owner->master_password_hash);
    const QString kdf = match.hasMatch() ? match.captured(1) + u' ' + match.captured(2) : QStringLiteral("unknown");
    if (session.json()) {
        session.out_json(QJsonObject{{QStringLiteral("path"), file.absoluteFilePath()},
                                     {QStringLiteral("size"), file.size()},
                                     {QStringLiteral("credentials"), credentials},
                                     {QStringLiteral("master_password_hash"), kdf},
                                     {QStringLiteral("side_tables"), QJsonArray::fromStringList(side)}});
        return SUCCESS;
    }
    session.terminal().out(QStringLiteral("Path:         %1\nSize:         %2 bytes\nCredentials:  %3\n"
                                          "Master hash:  %4\nSide tables:  %5\n")
                               .arg(file.absoluteFilePath())
                               .arg(file.size())
                               .arg(credentials)
                               .arg(kdf)
                               .arg(side.isEmpty() ? QStringLiteral("none") : side.join(QStringLiteral(", "))));
    return SUCCESS;
}
