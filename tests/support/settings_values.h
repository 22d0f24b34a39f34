#pragma once

#include "core/storage/settings_service.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// The three settings of a service as (name, value) pairs in their stored form, for comparing
// what a service holds with what a row should give.
using SettingsValues = QList<std::pair<QString, QVariant>>;

inline SettingsValues settings_values(qint64 auto_lock, qint64 clipboard_clear, const QString& theme) {
    return {{QStringLiteral("auto_lock_minutes"), QVariant::fromValue(auto_lock)},
            {QStringLiteral("clipboard_clear_seconds"), QVariant::fromValue(clipboard_clear)},
            {QStringLiteral("theme"), QVariant(theme)}};
}

inline SettingsValues settings_values(const SettingsService& settings) {
    return settings_values(settings.auto_lock_minutes(), settings.clipboard_clear_seconds(),
                           SettingsService::theme_text(settings.theme()));
}
