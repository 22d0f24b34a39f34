/*
 * Prints one credential as text or JSON, after splitting its notes into address, one-time-code
 * line and remaining text. The password is opened only with --show-password and a code is computed
 * only with --totp. Both output forms are built from the same values, but only the text form
 * escapes them and replaces what cannot be decrypted with a fixed phrase.
 */
#include "cli/show_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "cli/sign_in_fields.h"
#include "core/crypto/secret_string.h"
#include "core/signin/notes_fields.h"
#include "core/storage/database_service.h"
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
    parser.addOption(
        {{QStringLiteral("t"), QStringLiteral("totp")}, QStringLiteral("Print the current one-time code.")});
}

int ShowCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    Vault& vault = session.unlock();
    // One record read, and only its own fields opened.
    const VaultItem item = session.find(parser.positionalArguments().front(), username_option(parser));
    const bool reveal = parser.isSet(QStringLiteral("show-password"));

    const std::optional<SecretString> notes = vault.notes_of(item);
    // The address and the one-time code are lines of the notes; shown as fields of their own,
    // the code's secret never.
    NotesFields fields = notes ? NotesFields::split(notes->text()) : NotesFields();
    const SecretString rest(fields.rest);
    const QString url = fields.url;
    // Only the fact that there is a code line is kept, not its secret; this and the two values
    // above must be taken before wipe().
    const bool has_code = !fields.totp.isEmpty();
    fields.wipe();
    std::optional<SignInFields::Code> code;
    // code_of opens the notes again for itself, since the fields split here have already been
    // wiped.
    if (parser.isSet(QStringLiteral("totp")) && has_code)
        code = SignInFields::code_of(vault, item);
    std::optional<SecretString> password;
    if (reveal)
        password = vault.password_of(item);
    if (session.json()) {
        QJsonObject object{{QStringLiteral("id"), item.id},
                           {QStringLiteral("service"), item.title},
                           {QStringLiteral("username"), item.username.value_or(QString())},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("has_totp"), has_code}};
        // Null means the notes could not be decrypted, while an empty string means they hold no
        // other text.
        object.insert(QStringLiteral("notes"), notes ? QJsonValue(rest.text()) : QJsonValue());
        // Without --show-password the key is absent; with it, null marks a password that could not
        // be decrypted.
        if (reveal)
            object.insert(QStringLiteral("password"), password ? QJsonValue(password->text()) : QJsonValue());
        if (code)
            object.insert(QStringLiteral("totp"), code->code);
        session.out_json(object);
        return SUCCESS;
    }
    // Stored text is escaped where a terminal would take it for commands.
    const SecretString shown_password(!reveal    ? QStringLiteral("(hidden; add --show-password)")
                                      : password ? SafeText::line(password->text())
                                                 : UNREADABLE);
    // Notes keep their line breaks and tabs, unlike the fields printed on one line, where a break
    // shows as \n.
    const SecretString shown_notes(notes ? SafeText::block(rest.text()) : UNREADABLE);
    // One arg() call with three values fills the places in a single pass, so a title that contains
    // %2 is printed as it is and not replaced by the username.
    QString lines =
        QStringLiteral("Service:  %1\nUsername: %2\nPassword: %3\n")
            .arg(SafeText::line(item.title), SafeText::line(item.username.value_or(QString())), shown_password.text());
    if (!url.isEmpty())
        lines += QStringLiteral("URL:      %1\n").arg(SafeText::line(url));
    // A credential without a code gets no line, one with a code but no --totp gets the hint, and
    // with --totp the code and its remaining seconds are shown.
    if (has_code)
        lines += code ? QStringLiteral("TOTP:     %1 (%2 s left)\n").arg(code->code).arg(code->seconds_left)
                      : QStringLiteral("TOTP:     (a one-time code; add --totp)\n");
    const SecretString text(lines + QStringLiteral("Notes:    %1\n").arg(shown_notes.text()));
    SecretString(std::move(lines)).wipe();
    // Escaped above, field by field; no unwiped copy of the secrets is made here.
    session.terminal().out_raw(text.text());
    return SUCCESS;
}
