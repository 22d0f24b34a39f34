/*
 * Creates a vault file in a temporary folder, gives it an owner and unlocks it, and offers its
 * content as plain text for comparison. The constructor either ends with an unlocked vault in
 * vault_ or throws, so the methods dereference the pointers without a check. The free functions
 * turn files and credentials into values that a test can compare directly.
 */
#include "support/unlocked_vault.h"

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"

#include <QFile>

#include <stdexcept>
#include <sys/stat.h>

// Members are initialised in the order of their declaration: the folder gives the path, the path
// the database, the database the auth service. They are destroyed in reverse, so the folder goes
// last.
UnlockedVault::UnlockedVault(const QString& master_password, const QString& file_name, Cost cost)
    : path_(dir_.filePath(file_name)), db_(std::make_unique<DatabaseService>(path_)),
      auth_(std::make_unique<AuthService>(*db_)) {
    if (cost == Cost::Cheap)
        CheapOwner::create(*db_, master_password);
    else
        auth_->initialize_master_password(master_password);
    vault_ = auth_->unlock(master_password);
    if (!vault_)
        throw std::runtime_error("the new test vault did not unlock");
}

// Defined here, where the service classes are complete, because unique_ptr needs the full type to
// delete its object.
UnlockedVault::~UnlockedVault() = default;

void UnlockedVault::add(const QString& title, const QString& username, const QString& password,
                        const QString& notes) const {
    vault_->add(plain(title, username, password, notes));
}

QString UnlockedVault::write_file(const QString& name, const QByteArray& bytes) const {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
    return path;
}

std::vector<PlainCredential> UnlockedVault::credentials() const {
    return credentials_of(*vault_);
}

std::vector<PlainCredential> UnlockedVault::credentials_of(Vault& vault) {
    const QString unreadable = QStringLiteral("<undecryptable>");
    std::vector<PlainCredential> out;
    for (const VaultItem& item : vault.records()) {
        std::optional<SecretString> password = vault.password_of(item);
        std::optional<SecretString> notes = vault.notes_of(item);
        // A missing username becomes an empty text, but a password or notes that could not be read
        // become the marker, so the two cases stay distinct.
        out.push_back(plain(item.title, item.username.value_or(QString()), password ? password->text() : unreadable,
                            notes ? notes->text() : unreadable));
    }
    return out;
}

PlainCredential plain(const QString& title, const QString& username, const QString& password, const QString& notes) {
    return PlainCredential{title, username, SecretString(password), SecretString(notes)};
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned file_mode(const QString& path) {
    struct stat st {};
    // The mask drops the file type and the special bits: 0100600 becomes 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QString describe(const PlainCredential& credential) {
    // An empty field keeps its separator: "Mail", "ann", "pw" and no notes give "Mail|ann|pw|".
    return QStringList{credential.title, credential.username, credential.password.text(), credential.notes.text()}.join(
        u'|');
}

QStringList describe(const std::vector<PlainCredential>& credentials) {
    QStringList out;
    for (const PlainCredential& credential : credentials)
        out.append(describe(credential));
    return out;
}
