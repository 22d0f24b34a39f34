/*
 * Reads and writes two settings in an INI file. Each call opens its own QSettings on path_, so
 * this class caches no value that could go stale after a save.
 */
#include "core/signin/auto_type_preferences.h"

#include "core/sync/machine_id.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <utility>

namespace {

const QString SHORTCUT_KEY = QStringLiteral("auto_type/global_shortcut");
const QString ON_KEY = QStringLiteral("auto_type/global_shortcut_on");

} // namespace

AutoTypePreferences::AutoTypePreferences(QString path) : path_(std::move(path)) {}

QString AutoTypePreferences::default_path() {
    return QDir(MachineId::config_folder()).filePath(QStringLiteral("sign-in.ini"));
}

QString AutoTypePreferences::shortcut() const {
    // Trimming makes a text of nothing but blanks count as empty, so it yields the default too.
    const QString saved = QSettings(path_, QSettings::IniFormat).value(SHORTCUT_KEY).toString().trimmed();
    return saved.isEmpty() ? DEFAULT_SHORTCUT : saved;
}

bool AutoTypePreferences::shortcut_on() const {
    return QSettings(path_, QSettings::IniFormat).value(ON_KEY, true).toBool();
}

bool AutoTypePreferences::save(const QString& shortcut, bool on) const {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(SHORTCUT_KEY, shortcut);
    settings.setValue(ON_KEY, on);
    // QSettings defers its writes; without sync() the status read next could not yet tell of a
    // failed one.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
