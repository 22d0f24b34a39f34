/*
 * Changes one stored credential by rebuilding it whole: the options are checked, the vault is
 * unlocked and the entry found, its password and notes are decrypted, and each field without an
 * option keeps its stored value. The result goes to the vault in a single update, together with
 * the item as it was found. Usage errors are raised before the unlock.
 */
#include "cli/edit_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <optional>
#include <stdexcept>

EditCommand::EditCommand()
    : Command(QStringLiteral("edit"), QStringLiteral("ENTRY"),
              QStringLiteral("Change the service, account, password or notes of one credential.")) {}

void EditCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
    parser.addOption({QStringLiteral("set-service"), QStringLiteral("The new service name."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("set-username"), QStringLiteral("The new account name."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("set-notes"), QStringLiteral("The new notes."), QStringLiteral("TEXT")});
    parser.addOption({{QStringLiteral("p"), QStringLiteral("password")}, QStringLiteral("Type a new password.")});
    define_new_password(parser);
}

int EditCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    check_new_password(parser);
    const bool new_secret = parser.isSet(QStringLiteral("password")) || parser.isSet(QStringLiteral("generate"));
    // The test is whether an option was given, not whether its value has text, so --set-notes ""
    // counts as a change and empties the notes.
    if (!new_secret && !parser.isSet(QStringLiteral("set-service")) && !parser.isSet(QStringLiteral("set-username")) &&
        !parser.isSet(QStringLiteral("set-notes")))
        throw UsageError("nothing to change: give --set-service, --set-username, --set-notes, --password or "
                         "--generate");

    Vault& vault = session.unlock();
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    // Both come back as empty optionals when they cannot be decrypted. That matters only for a
    // field that is to be kept, as a replaced one is never read again.
    std::optional<SecretString> password = vault.password_of(item);
    std::optional<SecretString> notes = vault.notes_of(item);
    // A field that does not open is never written back as garbage or as empty by accident.
    if ((!password && !new_secret) || (!notes && !parser.isSet(QStringLiteral("set-notes"))))
        throw std::runtime_error("a field of this credential cannot be decrypted; change it with --password or "
                                 "--set-notes, or remove the credential");

    // The guard above makes both dereferences valid: an empty password gets here only with
    // new_secret set, an empty notes value only with --set-notes. A missing account name becomes
    // an empty string. The new password is asked for or generated under the old title, even when
    // --set-service renames the entry.
    PlainCredential changed{
        parser.isSet(QStringLiteral("set-service")) ? parser.value(QStringLiteral("set-service")) : item.title,
        parser.isSet(QStringLiteral("set-username")) ? parser.value(QStringLiteral("set-username"))
                                                     : item.username.value_or(QString()),
        new_secret ? new_password(parser, session, item.title) : std::move(*password),
        parser.isSet(QStringLiteral("set-notes")) ? SecretString(parser.value(QStringLiteral("set-notes")))
                                                  : std::move(*notes)};
    // A conflict ends the command with an error; there is no retry with a freshly read item.
    if (vault.update(item, changed) == WriteOutcome::ChangedElsewhere)
        throw std::runtime_error("the credential was changed by another program meanwhile; nothing was changed");
    // The title is filled in last, so a "%1" inside it is printed and not taken for a placeholder.
    session.terminal().out(QStringLiteral("Changed #%1 \"%2\".\n").arg(item.id).arg(SafeText::line(changed.title)));
    return SUCCESS;
}
