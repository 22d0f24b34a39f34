#include "core/storage/private_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

[[noreturn]] void refuse(const QString& why) {
    throw std::runtime_error(why.toStdString());
}

// A rename is on disk only once the directory holding it is.
void sync_directory(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file to write for path: path itself, or the regular file a link at path leads to, so that
// the link stays a link. Everything that is no regular file, or in the kernel's and devices'
// trees, is refused.
QString target_of(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    QString target = QFileInfo(path).absoluteFilePath();
    if (::lstat(name.constData(), &link) == 0) {
        if (S_ISLNK(link.st_mode)) {
            struct stat pointed {};
            if (::stat(name.constData(), &pointed) != 0)
                refuse(QStringLiteral("\"%1\" is a link that points to no file; choose a file.").arg(path));
            if (!S_ISREG(pointed.st_mode))
                refuse(QStringLiteral("\"%1\" is a link to something that is not a regular file (a folder, a "
                                      "device, a FIFO or a socket); choose a file.")
                           .arg(path));
            target = QFileInfo(path).canonicalFilePath();
        } else if (!S_ISREG(link.st_mode)) {
            refuse(QStringLiteral("\"%1\" is not a regular file (a folder, a device, a FIFO or a socket); choose a "
                                  "file.")
                       .arg(path));
        }
    }
    // The folder as it really is, links resolved, decides whether the name is one of the kernel's.
    const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        refuse(QStringLiteral("The folder of \"%1\" does not exist.").arg(path));
    for (const char* system : {"/dev", "/proc", "/sys"}) {
        const QString root = QString::fromLatin1(system);
        if (folder == root || folder.startsWith(root + u'/'))
            refuse(
                QStringLiteral("\"%1\" is in %2, where no file of ours belongs; choose another file.").arg(path, root));
    }
    return QDir(folder).filePath(QFileInfo(target).fileName());
}

// Partly written files of ours that a kill left in folder: regular, ours, private, and named
// like ours.
void remove_leftovers(const QString& folder) {
    static const QRegularExpression partial(QStringLiteral("^.+") +
                                            QRegularExpression::escape(PrivateFile::PARTIAL_SUFFIX) +
                                            QStringLiteral("[A-Za-z0-9]{6}$"));
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + PrivateFile::PARTIAL_SUFFIX + QStringLiteral("??????")},
                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!partial.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 0077) == 0)
            ::unlink(path.constData());
    }
}

// Writes the content with fill, syncs and closes; closes and rethrows on failure.
void fill_and_sync(int fd, const std::function<void(int fd)>& fill, const QString& shown) {
    try {
        fill(fd);
        if (::fsync(fd) != 0)
            fail(QStringLiteral("Cannot write \"%1\"").arg(shown), errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        fail(QStringLiteral("Cannot write \"%1\"").arg(shown), errno);
}

// A unique name beside target for the finished file, just before it replaces the target.
QByteArray fresh_name(const QByteArray& target) {
    QByteArray name = target + QFile::encodeName(PrivateFile::PARTIAL_SUFFIX) + "XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        fail(QStringLiteral("Cannot create a file beside \"%1\"").arg(QFile::decodeName(target)), errno);
    ::close(fd);
    ::unlink(name.constData());
    return name;
}

} // namespace

void PrivateFile::replace(const QString& path, const std::function<void(int fd)>& fill) {
    const QString target = target_of(path);
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray final_name = QFile::encodeName(target);
    remove_leftovers(folder);

    // Unnamed until complete: nothing a kill could leave behind.
    const int unnamed = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (unnamed >= 0) {
        // The mode asked for is the file's whatever the umask; made sure of, as for mkstemp.
        ::fchmod(unnamed, S_IRUSR | S_IWUSR);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
        try {
            fill(unnamed);
            if (::fsync(unnamed) != 0)
                fail(QStringLiteral("Cannot write \"%1\"").arg(path), errno);
        } catch (...) {
            ::close(unnamed);
            throw;
        }
        // A new target gets its name in one step, and nothing is ever named otherwise.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, final_name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(unnamed);
            sync_directory(dir);
            return;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::close(unnamed);
            fail(QStringLiteral("Cannot put the file in place at \"%1\"").arg(path), error);
        }
        // An existing one is replaced by a rename, which needs a name first (linkat never
        // replaces); a kill between the two leaves that name, which the next write here removes.
        const QByteArray named = fresh_name(final_name);
        const int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW);
        const int link_error = errno;
        ::close(unnamed);
        if (linked != 0)
            fail(QStringLiteral("Cannot put the file in place at \"%1\"").arg(path), link_error);
        if (::rename(named.constData(), final_name.constData()) != 0) {
            const int error = errno;
            ::unlink(named.constData());
            fail(QStringLiteral("Cannot put the file in place at \"%1\"").arg(path), error);
        }
        sync_directory(dir);
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        fail(QStringLiteral("Cannot create a file in \"%1\"").arg(folder), errno);

    // No unnamed files here: a named one, with a name the next write into this folder recognises
    // should a kill leave it. mkstemp creates it with mode 0600 whatever the umask.
    QByteArray temp = final_name + QFile::encodeName(PARTIAL_SUFFIX) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(QStringLiteral("Cannot create a file in \"%1\"").arg(folder), errno);
    try {
        fill_and_sync(fd, fill, QFile::decodeName(temp));
    } catch (...) {
        ::unlink(temp.constData());
        throw;
    }
    if (::rename(temp.constData(), final_name.constData()) != 0) {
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

bool PrivateFile::same_place(const QString& path, const QString& other) {
    if (same_file(path, other))
        return true;
    const auto place = [](const QString& name) {
        const QFileInfo info(name);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(info.fileName());
    };
    const QString a = place(path);
    return !a.isEmpty() && a == place(other);
}

bool PrivateFile::same_file(const QString& path, const QString& other) {
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(path).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(other).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
