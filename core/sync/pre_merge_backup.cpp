/*
 * Saves the vault's bytes under a time-stamped name in the state folder, then removes the oldest
 * copies of the same base name. Writing comes first, so a write that throws leaves the older
 * copies alone.
 */
#include "core/sync/pre_merge_backup.h"

#include "core/storage/private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

QString PreMergeBackup::state_folder() {
    QString state_home = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state_home))
        state_home = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(state_home).filePath(QStringLiteral("corvane-pro"));
}

QString PreMergeBackup::keep(const QString& vault_path, const QByteArray& bytes) {
    const QString folder = state_folder();
    // Folders made here get mode 0700. The mask belongs to the whole process, so it is put back
    // before the failure check can throw.
    const mode_t old_mask = ::umask(077);
    const bool made = QDir().mkpath(folder);
    ::umask(old_mask);
    if (!made)
        throw std::runtime_error(
            QStringLiteral("The folder \"%1\" for copies before a merge cannot be made.").arg(folder).toStdString());
    const QString prefix = QFileInfo(vault_path).completeBaseName() + QStringLiteral("-before-merge-");
    // The time sorts the copies by name; milliseconds keep two merges of one second apart.
    const QString name = prefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                         QStringLiteral(".db");
    const QString path = QDir(folder).filePath(name);
    PrivateFile::replace(path, [&](int fd) { PrivateFile::write_all(fd, bytes.constData(), bytes.size()); });

    // Fixed-width UTC stamps make name order time order: of 12 copies, the first two go.
    QStringList kept = QDir(folder).entryList({prefix + QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    while (kept.size() > KEPT)
        QFile::remove(QDir(folder).filePath(kept.takeFirst()));
    return path;
}
