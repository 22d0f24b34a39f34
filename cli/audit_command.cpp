/*
 * Prints the result of the vault's audit, either as one JSON object or as text. Both forms are
 * built from the same AuditReport: first the counts over the vault, then one entry for each
 * finding. The JSON branch returns early, so a run prints one form and not both. Neither form
 * carries a password.
 */
#include "cli/audit_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/quality/vault_audit.h"
#include "core/search/shown_text.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// What a line shows of a name at most, as ls does.
constexpr qsizetype MAX_SHOWN = 1000;

} // namespace

AuditCommand::AuditCommand()
    : Command(QStringLiteral("audit"), QString(),
              QStringLiteral("Count weak and reused passwords and list those credentials."), true) {}

void AuditCommand::define(QCommandLineParser&) const {}

int AuditCommand::execute(const QCommandLineParser&, CliSession& session) {
    const AuditReport report = session.unlock().audit();
    if (session.json()) {
        // Stays an empty array when nothing is flagged, so the "findings" key is present in either
        // case. Names go in at full length here, while the text form cuts them to MAX_SHOWN.
        QJsonArray findings;
        for (const AuditFinding& finding : report.findings)
            findings.append(QJsonObject{{QStringLiteral("id"), finding.id},
                                        {QStringLiteral("service"), finding.title},
                                        {QStringLiteral("username"), finding.username},
                                        {QStringLiteral("weak"), finding.weak},
                                        {QStringLiteral("guessable"), finding.guessable},
                                        {QStringLiteral("few_kinds"), finding.few_kinds},
                                        {QStringLiteral("reuse_set"), finding.reuse_set},
                                        {QStringLiteral("reuse_count"), finding.reuse_count}});
        // QJsonValue takes int, qint64 and double, so a count of another integer type would be
        // ambiguous without the cast.
        session.out_json(QJsonObject{{QStringLiteral("credentials"), qint64(report.credentials)},
                                     {QStringLiteral("weak"), report.weak},
                                     {QStringLiteral("guessable"), report.guessable},
                                     {QStringLiteral("few_kinds"), report.few_kinds},
                                     {QStringLiteral("reused"), report.reused},
                                     {QStringLiteral("findings"), findings}});
        return SUCCESS;
    }
    // In the loop below the three texts go through a single arg call, which fills %2 to %4 in one
    // pass: a service named "50%4" is printed as it stands. Chained calls would put the reasons
    // into that name.
    QString text = QStringLiteral("Credentials: %1\nWeak passwords: %2 (%3 easy to guess, %4 too short or of too few "
                                  "kinds of characters)\nReused passwords: %5\n")
                       .arg(report.credentials)
                       .arg(report.weak)
                       .arg(report.guessable)
                       .arg(report.few_kinds)
                       .arg(report.reused);
    // Who each flagged credential is and why, never its password; names escaped as ls prints them.
    for (const AuditFinding& finding : report.findings)
        text += QStringLiteral("%1  %2  %3  %4\n")
                    .arg(finding.id)
                    .arg(SafeText::line(ShownText::elided(finding.title, MAX_SHOWN)),
                         SafeText::line(ShownText::elided(finding.username, MAX_SHOWN)), VaultAudit::reasons(finding));
    session.terminal().out(text);
    // Weak or reused passwords are a result, not a failure, so a script has to read the counts
    // rather than the exit code.
    return SUCCESS;
}
