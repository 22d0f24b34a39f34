/*
 * Holds what one run of the command line tool shares between its steps: the vault path, the open
 * database, the login service and the unlocked vault. unlock opens the file, reads the master
 * password and sets vault_; find uses vault_ directly, so unlock must have succeeded before it.
 * Secrets come from a hidden prompt or, with pw_stdin_ set, from lines of standard input. Failures
 * are thrown as runtime_error with a message for the user.
 */
#include "cli/cli_session.h"

#include "cli/safe_text.h"
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/storage/vault_location.h"
#include "core/vault.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <stdexcept>
#include <vector>

namespace {

QString label_of(qint64 id, const QString& title, const std::optional<QString>& username) {
    const QString account = username.value_or(QString());
    // The id is filled in first and the name last, so a percent sign in a name is not taken for a
    // place marker. Id 12, title Mail and account ann give "#12 Mail (ann)".
    return QStringLiteral("#%1 %2").arg(id).arg(
        SafeText::line(account.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, account)));
}

[[noreturn]] void refuse_candidates(const QString& entry, const QStringList& labels) {
    if (labels.isEmpty())
        throw std::runtime_error(
            QStringLiteral("no credential matches \"%1\"").arg(SafeText::line(entry)).toStdString());
    throw std::runtime_error(QStringLiteral("\"%1\" matches %2 credentials; name one by its id (as ls shows it):\n  %3")
                                 .arg(SafeText::line(entry))
                                 .arg(labels.size())
                                 .arg(labels.join(QStringLiteral("\n  ")))
                                 .toStdString());
}

} // namespace

CliSession::CliSession() : vault_path_(VaultLocation::default_vault()) {}

// Defined here, where the included headers make the owned types complete, as deleting them
// requires.
CliSession::~CliSession() = default;

SecretString CliSession::read_secret(const QString& prompt, const QString& what) {
    return SecretString(pw_stdin_ ? terminal_.read_stdin_line(what) : terminal_.read_hidden(prompt));
}

bool CliSession::confirm(const QString& question) {
    // With secrets on standard input nobody is asked and the answer is no, so a caller must treat
    // no as the outcome that changes nothing.
    return !pw_stdin_ && terminal_.confirm(question);
}

DatabaseService& CliSession::open_file() {
    // Opening creates a missing file, which would leave an empty vault behind a typing error.
    if (!QFileInfo(vault_path_).isFile())
        throw std::runtime_error(QStringLiteral("there is no vault file at \"%1\"").arg(vault_path_).toStdString());
    if (!db_)
        db_ = std::make_unique<DatabaseService>(vault_path_);
    return *db_;
}

Vault& CliSession::unlock(SecretString* kept) {
    DatabaseService& db = open_file();
    auth_ = std::make_unique<AuthService>(db);
    // Checked before the prompt, so that no password is asked for when there is none to compare it
    // with.
    if (!auth_->has_owner())
        throw std::runtime_error(QStringLiteral("the vault \"%1\" has no master password yet; create it with "
                                                "corvane-cli db-create or in Corvane Pro first")
                                     .arg(vault_path_)
                                     .toStdString());
    SecretString password = read_secret(QStringLiteral("Master password: "), QStringLiteral("master password"));
    vault_ = auth_->unlock(password.text());
    // Must follow the unlock, since the move empties password. It comes before the check below, so
    // kept holds the typed text even when the call then throws.
    if (kept)
        *kept = std::move(password);
    if (!vault_)
        throw std::runtime_error("wrong master password");
    return *vault_;
}

// Narrows in steps: id, exact service, service in any case, part of the service. It returns the
// single match of the first step that settles it and throws when none or several remain.
VaultItem CliSession::find(const QString& entry, const std::optional<QString>& username) {
    Vault& vault = *vault_;
    const auto account_fits = [&](const std::optional<QString>& account) {
        // Without a username every account fits; an empty one fits only records whose account is
        // empty or absent.
        return !username || account.value_or(QString()) == *username;
    };

    // A handle names one record, whatever its service is called.
    static const QRegularExpression handle(QStringLiteral("^#?([0-9]{1,18})$"));
    // Eighteen digits at most keep the number within qint64. An id that is not found, or whose
    // account does not fit, falls through, so a service called "2048" can still be found by name.
    if (const QRegularExpressionMatch id = handle.match(entry); id.hasMatch())
        if (std::optional<VaultItem> item = vault.record(id.captured(1).toLongLong());
            item && account_fits(item->username))
            return std::move(*item);

    // The exact service first: the one query reads only the rows that have it.
    std::vector<VaultItem> exact;
    for (VaultItem& item : vault.records_titled(entry))
        if (account_fits(item.username))
            exact.push_back(std::move(item));
    if (exact.size() == 1)
        return std::move(exact.front());
    if (exact.size() > 1) {
        QStringList labels;
        for (const VaultItem& item : exact)
            labels.append(label_of(item.id, item.title, item.username));
        // Does not return: several exact matches are refused here, without trying the looser
        // steps.
        refuse_candidates(entry, labels);
    }

    // Then by the names alone, without reading any sealed field.
    const std::vector<VaultEntry> all = vault.entries();
    const auto candidates = [&](auto&& matches) {
        // The pointers lead into all, which must outlive found and stay unchanged.
        std::vector<const VaultEntry*> found;
        for (const VaultEntry& row : all)
            if (matches(row.title) && account_fits(row.username))
                found.push_back(&row);
        return found;
    };
    std::vector<const VaultEntry*> found =
        candidates([&](const QString& title) { return title.compare(entry, Qt::CaseInsensitive) == 0; });
    // Tried only when no whole name fits, so "mail" picks Mail even if Webmail exists too.
    if (found.empty())
        found = candidates([&](const QString& title) { return title.contains(entry, Qt::CaseInsensitive); });
    if (found.size() == 1)
        if (std::optional<VaultItem> item = vault.record(found.front()->id))
            return std::move(*item);
    QStringList labels;
    for (const VaultEntry* row : found)
        labels.append(label_of(row->id, row->title, row->username));
    refuse_candidates(entry, labels);
}

void CliSession::out_json(const QJsonValue& value) const {
    // A JSON document has an array or an object at its root; any other value would be printed as
    // an empty object.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    terminal_.out_raw(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}
