/*
 * Resolves an asset path by trying it as given, then under the installed share folder, and returns
 * it unchanged when neither names a file.
 */
#include "platform/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Assets::path(const QString& relative) {
    if (QFileInfo(relative).isFile())
        return relative;
    const QString dir = installed_dir();
    if (dir.isEmpty())
        return relative;
    const QString installed = QDir(dir).filePath(relative);
    return QFileInfo(installed).isFile() ? installed : relative;
}

QString Assets::installed_dir() {
    // applicationDirPath needs the application object.
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/corvane"));
}
