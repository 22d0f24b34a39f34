#include "core/storage/private_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, int error) {
    throw std::runtime_error(what.toStdString() + ": " + std::strerror(error));
}

// A rename is on disk only once the directory holding it is.
void sync_directory(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void PrivateFile::replace(const QString& path, const std::function<void(int fd, const QString& temp_path)>& fill) {
    const QFileInfo target(path);
    if (target.isDir())
        throw std::runtime_error(QStringLiteral("\"%1\" is a folder.").arg(path).toStdString());
    const QByteArray dir = QFile::encodeName(target.absolutePath());
    QByteArray temp = QFile::encodeName(target.absoluteFilePath()) + ".XXXXXX";

    // mkstemp creates the file with mode 0600 whatever the umask.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(QStringLiteral("Cannot create a file in \"%1\"").arg(target.absolutePath()), errno);
    const QString temp_path = QFile::decodeName(temp);
    bool open = true;
    try {
        fill(fd, temp_path);
        if (::fsync(fd) != 0)
            fail(QStringLiteral("Cannot write \"%1\"").arg(temp_path), errno);
        open = false;
        if (::close(fd) != 0)
            fail(QStringLiteral("Cannot write \"%1\"").arg(temp_path), errno);
    } catch (...) {
        if (open)
            ::close(fd);
        ::unlink(temp.constData());
        // The engine's rollback journal of a copy that failed half way.
        ::unlink((temp + "-journal").constData());
        throw;
    }
    if (::rename(temp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        fail(QStringLiteral("Cannot put the file in place at \"%1\"").arg(path), error);
    }
    sync_directory(dir);
}

void PrivateFile::write_all(int fd, const char* bytes, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot write the file"), errno);
        }
        bytes += written;
        size -= written;
    }
}

bool PrivateFile::same_file(const QString& path, const QString& other) {
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(path).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(other).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
