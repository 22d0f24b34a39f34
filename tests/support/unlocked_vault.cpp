#include "support/unlocked_vault.h"

#include "core/auth.h"
#include "core/crypto/encryption.h"
#include "core/storage/database.h"

#include <QFile>

#include <stdexcept>
#include <sys/stat.h>

UnlockedVault::UnlockedVault(const QString& master_password, const QString& file_name)
    : path_(dir_.filePath(file_name)), db_(std::make_unique<DatabaseService>(path_)),
      auth_(std::make_unique<AuthService>(*db_)) {
    auth_->initialize_master_password(master_password);
    if (!auth_->login(master_password))
        throw std::runtime_error("the new test vault did not unlock");
}

UnlockedVault::~UnlockedVault() = default;

void UnlockedVault::add(const PlainCredential& credential) const {
    const SecureBytes* key = auth_->get_session_key();
    db_->add_vault_item(*auth_->current_user_id(), credential.title, credential.username,
                        EncryptionService::encrypt(credential.password, key),
                        EncryptionService::encrypt(credential.notes, key));
}

QString UnlockedVault::write_file(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
    return path;
}

std::vector<PlainCredential> UnlockedVault::credentials() const {
    const QString unreadable = QStringLiteral("<undecryptable>");
    std::vector<PlainCredential> out;
    for (const VaultItem& item : db_->get_vault_items(*auth_->current_user_id())) {
        const SecureBytes* key = auth_->get_session_key();
        out.push_back(PlainCredential{item.title, item.username.value_or(QString()),
                                      EncryptionService::decrypt(item.password_encrypted, key).value_or(unreadable),
                                      EncryptionService::decrypt(item.notes_encrypted, key).value_or(unreadable)});
    }
    return out;
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned file_mode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QString describe(const PlainCredential& credential) {
    return QStringList{credential.title, credential.username, credential.password, credential.notes}.join(u'|');
}

QStringList describe(const std::vector<PlainCredential>& credentials) {
    QStringList out;
    for (const PlainCredential& credential : credentials)
        out.append(describe(credential));
    return out;
}
