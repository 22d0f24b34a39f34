/*
 * Adds one credential to the unlocked vault and prints its id. The options for the new password go
 * through check_new_password before the session asks for the master password; then records of the
 * same service are compared by account, and only after that is the new password obtained. Nothing
 * is added until vault.add near the end, so an error or a refusal before it leaves the records as
 * they were.
 */
#include "cli/add_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <stdexcept>

AddCommand::AddCommand()
    : Command(QStringLiteral("add"), QStringLiteral("SERVICE"),
              QStringLiteral("Add a credential with a typed or generated password.")) {}

void AddCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("SERVICE"), QStringLiteral("The service name."));
    parser.addOption(
        {{QStringLiteral("u"), QStringLiteral("username")}, QStringLiteral("The account name."), QStringLiteral("U")});
    parser.addOption({QStringLiteral("notes"), QStringLiteral("The notes."), QStringLiteral("TEXT")});
    define_new_password(parser);
    parser.addOption({{QStringLiteral("f"), QStringLiteral("force")},
                      QStringLiteral("Add it even when a credential of this service and account exists.")});
}

int AddCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString service = parser.positionalArguments().front();
    const QString username = parser.value(QStringLiteral("username"));
    check_new_password(parser);

    Vault& vault = session.unlock();
    // The same service and account twice is rarely meant; the second stays reachable by its id.
    for (const VaultItem& item : vault.records_titled(service)) {
        // A record without an account counts as an empty one, so it clashes with a call that gives
        // no -u. With --force each record is skipped here and no question is asked.
        if (item.username.value_or(QString()) != username || parser.isSet(QStringLiteral("force")))
            continue;
        const QString pair = SafeText::line(
            username.isEmpty() ? service : service + QStringLiteral(" (") + username + QStringLiteral(")"));
        // When secrets come from standard input, confirm answers no without asking, so such a run
        // ends in this error unless --force is given.
        if (!session.confirm(QStringLiteral("%1 is in the vault already (#%2). Add another?").arg(pair).arg(item.id)))
            throw std::runtime_error(QStringLiteral("%1 is in the vault already (#%2); nothing was added (--force adds "
                                                    "another)")
                                         .arg(pair)
                                         .arg(item.id)
                                         .toStdString());
        // One yes is enough, however many records share the pair.
        break;
    }
    SecretString password = new_password(parser, session, service);
    const qint64 id = vault.add(
        PlainCredential{service, username, std::move(password), SecretString(parser.value(QStringLiteral("notes")))});
    session.terminal().out(QStringLiteral("Added \"%1\" as #%2.\n").arg(SafeText::line(service)).arg(id));
    return SUCCESS;
}
