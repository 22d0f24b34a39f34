#include "cli/audit_command.h"

#include "cli/cli_session.h"
#include "core/quality/vault_audit.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QJsonObject>

AuditCommand::AuditCommand()
    : Command(QStringLiteral("audit"), QString(), QStringLiteral("Count weak and reused passwords."), true) {}

void AuditCommand::define(QCommandLineParser&) const {}

int AuditCommand::execute(const QCommandLineParser&, CliSession& session) {
    const AuditReport counts = session.unlock().audit();
    if (session.json())
        session.out_json(QJsonObject{{QStringLiteral("credentials"), qint64(counts.credentials)},
                                     {QStringLiteral("weak"), counts.weak},
                                     {QStringLiteral("reused"), counts.reused}});
    else
        session.terminal().out(QStringLiteral("Credentials: %1\nWeak passwords: %2\nReused passwords: %3\n")
                                   .arg(counts.credentials)
                                   .arg(counts.weak)
                                   .arg(counts.reused));
    return SUCCESS;
}
