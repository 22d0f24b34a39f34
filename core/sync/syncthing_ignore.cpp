/*
 * Adds the ignore patterns for a vault's database side files to the .stignore beside it, writing
 * only when the folder holds .stfolder and at least one pattern is absent.
 */
#include "core/sync/syncthing_ignore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <stdexcept>

bool SyncthingIgnore::ensure(const QString& vault_path) {
    const QFileInfo vault(vault_path);
    const QDir folder = vault.absoluteDir();
    if (!QFileInfo::exists(folder.filePath(QStringLiteral(".stfolder"))))
        return false;
    const QString path = folder.filePath(QStringLiteral(".stignore"));
    QByteArray text;
    {
        QFile existing(path);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("\"%1\" cannot be read.").arg(path).toStdString());
            text = existing.readAll();
        }
    }
    QStringList present;
    // Trimming also drops the carriage return of a CRLF file, which would otherwise make a present
    // line look missing.
    for (const QByteArray& line : text.split('\n'))
        present << QString::fromUtf8(line).trimmed();
    QStringList missing;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // The leading slash ties the pattern to the folder's root. With only /a.db-wal present,
        // /a.db-journal and /a.db-shm are added.
        const QString line = QStringLiteral("/") + vault.fileName() + QLatin1StringView(suffix);
        if (!present.contains(line))
            missing << line;
    }
    if (missing.isEmpty())
        return false;
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += "// Corvane Pro: the database engine's half-written files are never carried to another machine\n";
    text += missing.join(u'\n').toUtf8() + '\n';
    // QSaveFile replaces the old file only on commit, so a failed write leaves the existing
    // .stignore whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("\"%1\" cannot be written.").arg(path).toStdString());
    return true;
}
