#include "cli/show_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QCommandLineParser>
#include <QJsonObject>

namespace {

const QString UNREADABLE = QStringLiteral("(cannot be decrypted)");

} // namespace

ShowCommand::ShowCommand()
    : Command(QStringLiteral("show"), QStringLiteral("ENTRY"),
              QStringLiteral("Show one credential; the password only with --show-password."), true) {}

void ShowCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QStringLiteral("The credential's id or service."));
    parser.addOption({{QStringLiteral("u"), QStringLiteral("username")},
                      QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
    parser.addOption(
        {{QStringLiteral("s"), QStringLiteral("show-password")}, QStringLiteral("Print the password too.")});
}

int ShowCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    // One record read, and only its own fields opened.
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    const bool reveal = parser.isSet(QStringLiteral("show-password"));

    const std::optional<SecretString> notes = vault.notes_of(item);
    std::optional<SecretString> password;
    if (reveal)
        password = vault.password_of(item);
    if (session.json()) {
        QJsonObject object{{QStringLiteral("id"), item.id},
                           {QStringLiteral("service"), item.title},
                           {QStringLiteral("username"), item.username.value_or(QString())}};
        object.insert(QStringLiteral("notes"), notes ? QJsonValue(notes->text()) : QJsonValue());
        if (reveal)
            object.insert(QStringLiteral("password"), password ? QJsonValue(password->text()) : QJsonValue());
        session.out_json(object);
    } else {
        // Stored text is escaped where a terminal would take it for commands.
        const SecretString shown_password(!reveal    ? QStringLiteral("(hidden; add --show-password)")
                                          : password ? SafeText::line(password->text())
                                                     : UNREADABLE);
        const SecretString shown_notes(notes ? SafeText::block(notes->text()) : UNREADABLE);
        const SecretString text(QStringLiteral("Service:  %1\nUsername: %2\nPassword: %3\nNotes:    %4\n")
                                    .arg(SafeText::line(item.title), SafeText::line(item.username.value_or(QString())),
                                         shown_password.text(), shown_notes.text()));
        // Escaped above, field by field; no unwiped copy of the secrets is made here.
        session.terminal().out_raw(text.text());
    }
    return SUCCESS;
}
