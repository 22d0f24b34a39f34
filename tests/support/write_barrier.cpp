/*
 * Blocks writes to a path in the constructor and undoes that in the destructor. An ordinary user
 * gets changed mode bits, root the inode's immutable flag, and chmod_ records which of the two has
 * to be undone.
 */
#include "support/write_barrier.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

WriteBarrier::WriteBarrier(const QString& path, bool directory)
    : path_(QFile::encodeName(path)), directory_(directory) {
    if (::geteuid() != 0) {
        struct stat info {};
        if (::stat(path_.constData(), &info) == 0) {
            // 07777 includes the setuid, setgid and sticky bits, so the destructor can put back
            // the whole mode.
            mode_ = info.st_mode & 07777;
            active_ = ::chmod(path_.constData(), directory ? 0555 : 0444) == 0;
            chmod_ = true;
        }
        return;
    }
    active_ = set_immutable(true);
}

WriteBarrier::~WriteBarrier() {
    if (!active_)
        return;
    if (chmod_)
        ::chmod(path_.constData(), mode_);
    else
        set_immutable(false);
}

int WriteBarrier::expected_error() const {
    return chmod_ ? EACCES : EPERM;
}

bool WriteBarrier::set_immutable(bool on) const {
    const int fd = ::open(path_.constData(), O_RDONLY | (directory_ ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = false;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        // Starts from the flags just read, so the inode's other attributes survive.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
