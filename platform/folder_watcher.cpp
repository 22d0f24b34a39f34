#include "platform/folder_watcher.h"

#include <QFileInfo>

FolderWatcher::FolderWatcher(const QString& file_path, QObject* parent)
    : QObject(parent), file_path_(QFileInfo(file_path).absoluteFilePath()) {
    watcher_.addPath(QFileInfo(file_path_).absolutePath());
    watcher_.addPath(file_path_);
    settle_.setSingleShot(true);
    settle_.setInterval(SETTLE_MS);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatcher::_noticed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FolderWatcher::_noticed);
    connect(&settle_, &QTimer::timeout, this, &FolderWatcher::changed);
}

void FolderWatcher::_noticed() {
    // A file renamed over the watched one is a new inode: the watch follows the name again.
    if (!watcher_.files().contains(file_path_) && QFileInfo::exists(file_path_))
        watcher_.addPath(file_path_);
    settle_.start();
}
