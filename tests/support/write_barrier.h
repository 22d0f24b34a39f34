#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Makes a file or a directory refuse writes (and a directory refuse removals) while it lives.
// Root writes whatever the mode bits say, but not into an immutable inode; other users are
// stopped by the mode bits alone.
class WriteBarrier {
public:
    WriteBarrier(const QString& path, bool directory);
    ~WriteBarrier();
    WriteBarrier(const WriteBarrier&) = delete;
    WriteBarrier& operator=(const WriteBarrier&) = delete;

    // False when the file system offers neither way; the test should then skip.
    bool active() const { return active_; }
    // The errno a refused removal reports: EACCES for mode bits, EPERM for the immutable inode.
    int expected_error() const;

private:
    bool set_immutable(bool on) const;

    QByteArray path_;
    bool directory_;
    bool active_ = false;
    bool chmod_ = false;
    mode_t mode_ = 0;
};
