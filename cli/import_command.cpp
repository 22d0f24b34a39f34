/*
 * Brings the credentials of another file into the vault. The file's kind is recognized from its
 * content, the options are checked against that kind, and only then is the vault unlocked and the
 * matching import or merge run. All of these fill the same ImportSummary, which is printed at the
 * end. A failure on the way throws, so no summary appears for an import that did not finish.
 */
#include "cli/import_command.h"

#include "cli/cli_session.h"
#include "cli/safe_text.h"
#include "core/crypto/secret_string.h"
#include "core/transfer/file_recognizer.h"
#include "core/transfer/import_service.h"
#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/vault.h"

#include <QCommandLineParser>

#include <optional>
#include <stdexcept>

namespace {

// --recycle-bin and --expired: "skip" or "mark".
SetAside set_aside_option(const QCommandLineParser& parser, const QString& option, SetAside fallback) {
    // An option not given keeps the caller's fallback, so the default is decided there and not
    // here.
    if (!parser.isSet(option))
        return fallback;
    // The match is exact and case-sensitive: "mark" is taken, while "Mark" and an empty value end
    // in the usage error below.
    const QString value = parser.value(option);
    if (value == QLatin1String("skip"))
        return SetAside::Skip;
    if (value == QLatin1String("mark"))
        return SetAside::Mark;
    throw UsageError(QStringLiteral("--%1 takes skip or mark").arg(option).toStdString());
}

// Gives the count with its noun: 1 becomes "1 entry", 0 and 3 become "0 entries" and "3 entries".
QString entries(int count) {
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

// The first line is printed even when both counts are zero; the others appear only when they have
// something to tell. Results and set-aside entries go to standard output, while losses and the
// note on history go to standard error.
void report(Terminal& terminal, const ImportSummary& summary) {
    terminal.out(QStringLiteral("Imported %1 credentials; skipped %2 already present.\n")
                     .arg(summary.added)
                     .arg(summary.skipped));
    if (summary.recycle_bin_skipped > 0)
        terminal.out(QStringLiteral("Left out %1 of the Recycle Bin (--recycle-bin mark brings them in, marked).\n")
                         .arg(entries(summary.recycle_bin_skipped)));
    if (summary.recycle_bin_marked > 0)
        terminal.out(QStringLiteral("Brought in %1 of the Recycle Bin, marked \"Recycle Bin: yes\" in the notes.\n")
                         .arg(entries(summary.recycle_bin_marked)));
    if (summary.expired_skipped > 0)
        terminal.out(QStringLiteral("Left out %1 past their expiry (--expired mark brings them in, marked).\n")
                         .arg(entries(summary.expired_skipped)));
    if (summary.expired_marked > 0)
        terminal.out(QStringLiteral("Brought in %1 past their expiry, marked \"Expired: …\" in the notes.\n")
                         .arg(entries(summary.expired_marked)));
    for (const QString& row : summary.refused)
        terminal.err(QStringLiteral("corvane-cli: left out, too large: %1\n").arg(row));
    // The count comes first, then one indented line per file. The names come from the imported
    // file, so they are escaped before they reach the terminal.
    if (!summary.attachments.isEmpty()) {
        terminal.err(QStringLiteral("corvane-cli: %1 attached files cannot be kept in the vault and were left "
                                    "behind:\n")
                         .arg(summary.attachments.size()));
        for (const QString& attachment : summary.attachments)
            terminal.err(QStringLiteral("  %1\n").arg(SafeText::line(attachment)));
    }
    if (summary.earlier_versions > 0)
        terminal.err(QStringLiteral("corvane-cli: %1 earlier versions of entries came in as their history (corvane-cli "
                                    "history ENTRY shows it).\n")
                         .arg(summary.earlier_versions));
    if (summary.unreadable > 0)
        terminal.err(
            QStringLiteral("corvane-cli: %1 credentials of the other vault could not be decrypted and were left out.\n")
                .arg(summary.unreadable));
}

} // namespace

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"), QStringLiteral("FILE"),
              QStringLiteral("Import a KeePass database or XML export, a CSV export, or merge a vault file.")) {}

void ImportCommand::define(QCommandLineParser& parser) const {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The KeePass database (.kdbx), KeePass XML, CSV or vault file; told "
                                                "apart by its content."));
    parser.addOption({{QStringLiteral("k"), QStringLiteral("key-file")},
                      QStringLiteral("The key file of the KeePass database."),
                      QStringLiteral("KEY")});
    parser.addOption({QStringLiteral("no-password"),
                      QStringLiteral("The KeePass database opens with its key file alone; no password is read.")});
    // The defaults named in this help text and the next are words only. The real ones are the
    // initial values of ImportChoices, and the texts must follow if those change.
    parser.addOption({QStringLiteral("recycle-bin"),
                      QStringLiteral("Entries of the other manager's Recycle Bin: skip (the default) or mark (bring "
                                     "them in with \"Recycle Bin: yes\" in the notes)."),
                      QStringLiteral("skip|mark")});
    parser.addOption({QStringLiteral("expired"),
                      QStringLiteral("Expired KeePass entries: mark (the default: bring them in with \"Expired: …\" "
                                     "in the notes) or skip."),
                      QStringLiteral("mark|skip")});
    parser.addOption({QStringLiteral("accept-cost"),
                      QStringLiteral("Check a merged vault's master password even when its Argon2 cost is far above "
                                     "this vault's.")});
}

int ImportCommand::execute(const QCommandLineParser& parser, CliSession& session) {
    const QString path = parser.positionalArguments().front();
    ImportChoices choices;
    // The freshly made choices supply their own values as fallbacks, so a missing option leaves
    // the field as it was.
    choices.recycle_bin = set_aside_option(parser, QStringLiteral("recycle-bin"), choices.recycle_bin);
    choices.expired = set_aside_option(parser, QStringLiteral("expired"), choices.expired);
    const bool no_password = parser.isSet(QStringLiteral("no-password"));
    // The value is empty when the option is missing, so --key-file "" is treated like no key file
    // at all and is refused together with --no-password.
    const QString key_file = parser.value(QStringLiteral("key-file"));
    if (no_password && key_file.isEmpty())
        throw UsageError("--no-password needs --key-file");

    // By content, not by name: a KeePass database saved as .csv is still one.
    const FileRecognizer::Recognition recognition = FileRecognizer::recognize(path);
    using Kind = FileRecognizer::Kind;
    // Refused before the unlock, so nobody types a master password for a file that cannot be
    // imported. These kinds also never reach the switch below, whose default relies on that.
    if (recognition.kind == Kind::Other || recognition.kind == Kind::BusyVault || recognition.kind == Kind::TooLarge)
        throw std::runtime_error(SafeText::line(FileRecognizer::refusal(path, recognition)).toStdString());
    // This has to wait for the recognition, since only the content tells whether the file is a
    // KeePass database.
    if ((no_password || !key_file.isEmpty()) && recognition.kind != Kind::Kdbx)
        throw UsageError(QStringLiteral("--key-file and --no-password go with a KeePass database; \"%1\" is %2")
                             .arg(SafeText::line(path), recognition.description)
                             .toStdString());

    // Unlocked before the other file's password is read. Where both secrets come from the same
    // input, this vault's has to come first.
    Vault& vault = session.unlock();
    ImportSummary summary;
    switch (recognition.kind) {
    case Kind::Vault: {
        // Asked before the other vault's password is read, so a merge that stops here costs no
        // typing. An empty answer means there is nothing to confirm; with --accept-cost a question
        // is passed over and the merge goes on.
        if (const std::optional<QString> costly = ImportService(vault).merge_cost_question(path);
            costly && !parser.isSet(QStringLiteral("accept-cost")))
            throw std::runtime_error((*costly + QStringLiteral(" Nothing was imported; add --accept-cost to check "
                                                               "it anyway."))
                                         .toStdString());
        const SecretString password = session.read_secret(QStringLiteral("Master password of %1: ").arg(path),
                                                          QStringLiteral("master password of the other vault"));
        summary = vault.merge_vault(path, password.text());
        break;
    }
    case Kind::Kdbx: {
        // Stays empty with --no-password, which is not the same as an empty password: one typed as
        // nothing still reaches KdbxKey as a present, empty string.
        std::optional<SecretString> password;
        if (!no_password)
            password = session.read_secret(QStringLiteral("Password of %1: ").arg(path),
                                           QStringLiteral("password of the KeePass database"));
        // Both opening the database and importing from it are covered, but only a wrong key is
        // reworded here; any other error passes on unchanged to the caller.
        try {
            // The key's own copy of the password goes before the password is wiped.
            const KdbxReader database(
                path, KdbxKey(password ? std::optional<QString>(password->text()) : std::nullopt, key_file));
            summary = vault.import_kdbx(database, choices);
        } catch (const KdbxWrongKeyError&) {
            // The message names the password and the key file together, as the caught error is not
            // asked which of them was wrong.
            throw std::runtime_error(
                QStringLiteral("the password or key file of \"%1\" is not correct; nothing was imported")
                    .arg(SafeText::line(path))
                    .toStdString());
        }
        break;
    }
    case Kind::KeePassXml:
        summary = vault.import_keepass_xml(path, choices);
        break;
    // With the refused kinds gone and the three cases above handled, what remains is read as CSV.
    // A kind newly added to FileRecognizer would land here too unless it gets its own case or is
    // refused earlier.
    default:
        summary = vault.import_csv(path, choices);
        break;
    }
    report(session.terminal(), summary);
    return SUCCESS;
}
