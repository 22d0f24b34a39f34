#include "cli/cli_session.h"

#include "cli/safe_text.h"
#include "core/auth.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

QString label_of(const VaultItem& item) {
    const QString username = item.username.value_or(QString());
    return SafeText::line(username.isEmpty() ? item.title : QStringLiteral("%1 (%2)").arg(item.title, username));
}

} // namespace

CliSession::CliSession() : vault_path_(DatabaseService::DEFAULT_PATH) {}

CliSession::~CliSession() = default;

SecretString CliSession::read_secret(const QString& prompt, const QString& what) {
    return SecretString(pw_stdin_ ? terminal_.read_stdin_line(what) : terminal_.read_hidden(prompt));
}

Vault& CliSession::unlock(SecretString* kept) {
    // Opening creates a missing file, which would leave an empty vault behind a typing error.
    if (!QFileInfo(vault_path_).isFile())
        throw std::runtime_error(QStringLiteral("there is no vault file at \"%1\"").arg(vault_path_).toStdString());
    db_ = std::make_unique<DatabaseService>(vault_path_);
    auth_ = std::make_unique<AuthService>(*db_);
    if (!auth_->has_owner())
        throw std::runtime_error(
            QStringLiteral("the vault \"%1\" has no master password yet; create it in Corvane Pro first")
                .arg(vault_path_)
                .toStdString());
    SecretString password = read_secret(QStringLiteral("Master password: "), QStringLiteral("master password"));
    vault_ = auth_->unlock(password.text());
    if (kept)
        *kept = std::move(password);
    if (!vault_)
        throw std::runtime_error("wrong master password");
    return *vault_;
}

const VaultItem& CliSession::pick(const std::vector<VaultItem>& items, const QString& service,
                                  const std::optional<QString>& username) const {
    const auto candidates = [&](auto&& matches) {
        std::vector<const VaultItem*> found;
        for (const VaultItem& item : items)
            if (matches(item.title) && (!username || item.username.value_or(QString()) == *username))
                found.push_back(&item);
        return found;
    };
    std::vector<const VaultItem*> found = candidates([&](const QString& title) { return title == service; });
    if (found.empty())
        found = candidates([&](const QString& title) { return title.compare(service, Qt::CaseInsensitive) == 0; });
    if (found.empty())
        found = candidates([&](const QString& title) { return title.contains(service, Qt::CaseInsensitive); });
    if (found.size() == 1)
        return *found.front();
    if (found.empty())
        throw std::runtime_error(QStringLiteral("no credential matches \"%1\"").arg(service).toStdString());
    QString list;
    for (const VaultItem* item : found)
        list += QStringLiteral("\n  ") + label_of(*item);
    throw std::runtime_error(QStringLiteral("\"%1\" matches %2 credentials; name one exactly, or add --username:%3")
                                 .arg(service)
                                 .arg(found.size())
                                 .arg(list)
                                 .toStdString());
}

void CliSession::out_json(const QJsonValue& value) const {
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    terminal_.out_raw(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}
