#pragma once

#include "core/storage/theme.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <utility>

class DatabaseService;

// The three settings of the unlocked user, held in memory and written through to the database.
class SettingsService {
public:
    static constexpr qint64 DEFAULT_AUTO_LOCK_MINUTES = 10;
    static constexpr qint64 DEFAULT_CLIPBOARD_CLEAR_SECONDS = 30;
    static constexpr Theme DEFAULT_THEME = Theme::Dark;
    // The clipboard delays a person can choose. A stored value outside them (a file altered by
    // other means) is used as the nearer bound, so a copy is always cleared, and soon enough.
    static constexpr qint64 MIN_CLIPBOARD_CLEAR_SECONDS = 5;
    static constexpr qint64 MAX_CLIPBOARD_CLEAR_SECONDS = 300;

    SettingsService(DatabaseService& db, qint64 user_id);

    // The stored text of a theme: exactly "light" is the light theme; anything else, "Light",
    // "dark" and an emptied value included, is dark.
    static Theme parse_theme(const std::optional<QString>& stored);
    // What is stored for a theme: "dark" or "light".
    static QString theme_text(Theme theme);
    // The theme of the vault owner's settings row, read without unlocking (the row is plain
    // text); dark when the file holds no owner or no row. Errors of the database reach the caller.
    static Theme stored_theme(DatabaseService& db);

    // Writes first; the fields change only once the database has accepted the values. False when
    // the user has no settings row, so the values hold only until the next unlock.
    bool save_settings(qint64 auto_lock, qint64 clipboard_clear, Theme theme);

    qint64 user_id() const { return user_id_; }
    qint64 auto_lock_minutes() const { return auto_lock_minutes_; }
    qint64 clipboard_clear_seconds() const { return clipboard_clear_seconds_; }
    // The stored delay brought into the range a person can choose.
    qint64 clipboard_clear_seconds_in_range() const {
        return std::clamp(clipboard_clear_seconds_, MIN_CLIPBOARD_CLEAR_SECONDS, MAX_CLIPBOARD_CLEAR_SECONDS);
    }
    Theme theme() const { return theme_; }

private:
    void _load_settings();

    DatabaseService& db_;
    qint64 user_id_;
    qint64 auto_lock_minutes_ = DEFAULT_AUTO_LOCK_MINUTES;
    qint64 clipboard_clear_seconds_ = DEFAULT_CLIPBOARD_CLEAR_SECONDS;
    Theme theme_ = DEFAULT_THEME;
};
