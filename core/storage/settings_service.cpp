/*
 * Holds a user's settings in memory, filled from the database on construction and written through
 * on save. The theme is an enum here and text in the database, with parse_theme() and theme_text()
 * converting at that border. stored_theme() needs no instance, only the database.
 */
#include "core/storage/settings_service.h"

#include "core/storage/database_service.h"

#include <QLatin1StringView>

SettingsService::SettingsService(DatabaseService& db, qint64 user_id) : db_(db), user_id_(user_id) {
    _load_settings();
}

Theme SettingsService::parse_theme(const std::optional<QString>& stored) {
    // An empty optional equals no string, so a NULL theme takes the dark branch without a check of
    // its own.
    return stored == QLatin1StringView("light") ? Theme::Light : Theme::Dark;
}

QString SettingsService::theme_text(Theme theme) {
    return theme == Theme::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

Theme SettingsService::stored_theme(DatabaseService& db) {
    const std::optional<UserRecord> owner = db.get_user();
    if (!owner)
        return DEFAULT_THEME;
    const std::optional<SettingsRecord> row = db.get_settings(owner->id);
    return row ? parse_theme(row->theme) : DEFAULT_THEME;
}

void SettingsService::_load_settings() {
    const std::optional<SettingsRecord> row = db_.get_settings(user_id_);
    if (!row) {
        return;
    }
    // A value emptied by other means falls back to its default, so the timers and the theme
    // always get something usable.
    auto_lock_minutes_ = row->auto_lock_minutes.value_or(DEFAULT_AUTO_LOCK_MINUTES);
    // Kept as stored, even out of range: a stored 2 stays 2 here, and
    // clipboard_clear_seconds_in_range() turns it into 5.
    clipboard_clear_seconds_ = row->clipboard_clear_seconds.value_or(DEFAULT_CLIPBOARD_CLEAR_SECONDS);
    theme_ = parse_theme(row->theme);
}

bool SettingsService::save_settings(qint64 auto_lock, qint64 clipboard_clear, Theme theme) {
    const bool stored = db_.update_settings(user_id_, auto_lock, clipboard_clear, theme_text(theme));
    auto_lock_minutes_ = auto_lock;
    clipboard_clear_seconds_ = clipboard_clear;
    theme_ = theme;
    return stored;
}
