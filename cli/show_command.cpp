#include "cli/show_command.h"

#include "cli/cli_session.h"
#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"

#include <QCommandLineParser>
#include <QJsonObject>

namespace {

const QString UNREADABLE = QStringLiteral("(cannot be decrypted)");

} // namespace

ShowCommand::ShowCommand()
    : Command(QStringLiteral("show"), QStringLiteral("SERVICE"),
              QStringLiteral("Show one credential; the password only with --show-password."), true) {}

void ShowCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("SERVICE"), QStringLiteral("The service of the credential."));
    parser.addOption({QStringLiteral("username"), QStringLiteral("Choose among credentials of the same service."),
                      QStringLiteral("U")});
    parser.addOption({QStringLiteral("show-password"), QStringLiteral("Print the password too.")});
}

int ShowCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const AuthService& auth = session.unlock();
    const std::vector<VaultItem> items = session.db().get_vault_items(session.user_id());
    const std::optional<QString> username = parser.isSet(QStringLiteral("username"))
                                                ? std::optional(parser.value(QStringLiteral("username")))
                                                : std::nullopt;
    const VaultItem& item = session.pick(items, parser.positionalArguments().front(), username);
    const bool reveal = parser.isSet(QStringLiteral("show-password"));

    std::optional<QString> notes = EncryptionService::decrypt(item.notes_encrypted, auth.get_session_key());
    std::optional<QString> password;
    if (reveal)
        password = EncryptionService::decrypt(item.password_encrypted, auth.get_session_key());
    if (session.json()) {
        QJsonObject object{{QStringLiteral("id"), item.id},
                           {QStringLiteral("service"), item.title},
                           {QStringLiteral("username"), item.username.value_or(QString())}};
        object.insert(QStringLiteral("notes"), notes ? QJsonValue(*notes) : QJsonValue());
        if (reveal)
            object.insert(QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue());
        session.out_json(object);
    } else {
        QString text =
            QStringLiteral("Service:  %1\nUsername: %2\n").arg(item.title, item.username.value_or(QString()));
        text += QStringLiteral("Password: %1\n")
                    .arg(!reveal ? QStringLiteral("(hidden; add --show-password)") : password.value_or(UNREADABLE));
        text += QStringLiteral("Notes:    %1\n").arg(notes.value_or(UNREADABLE));
        session.terminal().out(text);
        text.fill(QChar(0));
    }
    if (password)
        password->fill(QChar(0));
    if (notes)
        notes->fill(QChar(0));
    return SUCCESS;
}
