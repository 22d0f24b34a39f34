/*
 * Works out where the default vault lies and prepares its folder. prepare_folder() compares
 * against data_folder(), so a changed XDG_DATA_HOME changes which folder it creates and restricts.
 */
#include "core/storage/vault_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QString VaultLocation::data_folder() {
    QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
    // Unset, empty or relative: the base directory rules say to use the default then.
    if (!QDir::isAbsolutePath(data_home))
        data_home = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(data_home).filePath(QStringLiteral("corvane-pro"));
}

QString VaultLocation::default_vault() {
    return QDir(data_folder()).filePath(QStringLiteral("vault.db"));
}

bool VaultLocation::prepare_folder(const QString& vault_path) {
    const QString folder = QFileInfo(vault_path).absolutePath();
    // The comparison is by cleaned path text; symbolic links are not resolved.
    if (QDir::cleanPath(folder) != QDir::cleanPath(data_folder()))
        return QFileInfo(folder).isDir();
    // With this mask new folders, missing parents included, start at 0700 at most. The mask
    // belongs to the whole process, so it is put back at once.
    const mode_t old_mask = ::umask(077);
    const bool made = QDir().mkpath(folder);
    ::umask(old_mask);
    if (!made)
        return false;
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    return true;
}
