#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when anything changed in the folder of a file, or the file itself (replaced by a rename,
// written in place), once the changes have settled for a moment: a sync tool writes a copy and
// renames it in several steps.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(const QString& file_path, QObject* parent = nullptr);

    static constexpr int SETTLE_MS = 300;

signals:
    void changed();

private:
    void _noticed();

    QString file_path_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};
