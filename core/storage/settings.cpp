/*
 * Reads one user's settings row when constructed and answers from memory afterwards. Saving goes
 * to the database first and then to the fields, so both hold the same values after a successful
 * write.
 */
#include "core/storage/settings.h"

#include "core/storage/database.h"

SettingsService::SettingsService(DatabaseService& db, qint64 user_id) : db_(db), user_id_(user_id) {
    _load_settings();
}

void SettingsService::_load_settings() {
    const std::optional<SettingsRecord> row = db_.get_settings(user_id_);
    // Without a row the fields keep the values they already had.
    if (!row) {
        return;
    }
    // A value emptied by other means falls back to its default, so the timers and the theme
    // always get something usable.
    auto_lock_minutes_ = row->auto_lock_minutes.value_or(DEFAULT_AUTO_LOCK_MINUTES);
    clipboard_clear_seconds_ = row->clipboard_clear_seconds.value_or(DEFAULT_CLIPBOARD_CLEAR_SECONDS);
    theme_ = row->theme.value_or(DEFAULT_THEME);
}

bool SettingsService::save_settings(qint64 auto_lock, qint64 clipboard_clear, const QString& theme) {
    // If this throws, the fields stay unchanged; a false result does not stop the new values from
    // being taken over below.
    const bool stored = db_.update_settings(user_id_, auto_lock, clipboard_clear, theme);
    auto_lock_minutes_ = auto_lock;
    clipboard_clear_seconds_ = clipboard_clear;
    theme_ = theme;
    return stored;
}

QList<std::pair<QString, QVariant>> SettingsService::get_all() const {
    // The list keeps this order, and the theme is given as its text.
    return {
        {QStringLiteral("auto_lock_minutes"), QVariant::fromValue(auto_lock_minutes_)},
        {QStringLiteral("clipboard_clear_seconds"), QVariant::fromValue(clipboard_clear_seconds_)},
        {QStringLiteral("theme"), QVariant(theme_)},
    };
}
