#include "cli/audit_command.h"

#include "cli/cli_session.h"
#include "core/auth.h"
#include "core/quality/vault_audit.h"
#include "core/storage/database.h"

#include <QCommandLineParser>
#include <QJsonObject>

AuditCommand::AuditCommand()
    : Command(QStringLiteral("audit"), QString(), QStringLiteral("Count weak and reused passwords."), true) {}

void AuditCommand::define(QCommandLineParser&) const {}

int AuditCommand::execute(const QCommandLineParser&, CliSession& session) {
    const AuthService& auth = session.unlock();
    const std::vector<SealedPassword> sealed = session.db().list_sealed_passwords(session.user_id());
    const AuditReport counts = VaultAudit::run(sealed, *auth.get_session_key());
    if (session.json())
        session.out_json(QJsonObject{{QStringLiteral("credentials"), qint64(sealed.size())},
                                     {QStringLiteral("weak"), counts.weak},
                                     {QStringLiteral("reused"), counts.reused}});
    else
        session.terminal().out(QStringLiteral("Credentials: %1\nWeak passwords: %2\nReused passwords: %3\n")
                                   .arg(sealed.size())
                                   .arg(counts.weak)
                                   .arg(counts.reused));
    return SUCCESS;
}
