/*
 * Finds or makes the id of this machine. of_this_machine() tries its cache, then the file under
 * config_folder(), and only then draws 16 random bytes and tries to save them as hex. One lock
 * covers all three steps, so threads that ask at once get the same id.
 */
#include "core/sync/machine_id.h"

#include "core/crypto/random_source.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <mutex>
#include <sys/stat.h>

namespace {

constexpr qsizetype ID_HEX_LENGTH = 32;

bool well_formed(const QByteArray& text) {
    if (text.size() != ID_HEX_LENGTH)
        return false;
    // Only the lower-case digits that toHex() writes pass; other content counts as no id and is
    // replaced.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

QString MachineId::config_folder() {
    QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or relative value falls back to ~/.config.
    if (!QDir::isAbsolutePath(config_home))
        config_home = QDir::homePath() + QStringLiteral("/.config");
    return QDir(config_home).filePath(QStringLiteral("corvane-pro"));
}

QString MachineId::of_this_machine() {
    // Read once per process, per configuration folder (tests give two "machines" two folders).
    static std::mutex mutex;
    static QString folder_read;
    static QString id;
    const std::scoped_lock lock(mutex);
    const QString folder = config_folder();
    if (!id.isEmpty() && folder == folder_read)
        return id;
    folder_read = folder;
    const QString path = QDir(folder).filePath(QStringLiteral("machine-id"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray text = existing.readAll().trimmed();
        if (well_formed(text))
            return id = QString::fromLatin1(text);
    }
    QByteArray raw(ID_HEX_LENGTH / 2, '\0');
    RandomSource::fill(reinterpret_cast<unsigned char*>(raw.data()), static_cast<std::size_t>(raw.size()));
    const QByteArray fresh = raw.toHex();
    id = QString::fromLatin1(fresh);
    if (QDir().mkpath(folder)) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            // The line break is trimmed off again by the next read.
            file.write(fresh + '\n');
            if (file.commit())
                ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
        }
    }
    // Returned even if saving failed; the cache then holds it while the folder stays the same.
    return id;
}
