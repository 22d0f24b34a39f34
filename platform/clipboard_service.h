#pragma once

#include <QString>
#include <QtGlobal>

// Puts a secret on the system clipboard and clears it after a delay if it still holds exactly
// that text. Each copy with a positive delay schedules its own independent clear, owned by the
// application object, so it outlives screens and locks but not the run.
class ClipboardService {
public:
    static constexpr qint64 DEFAULT_CLEAR_SECONDS = 30;
    // Asks clipboard-history tools to skip the entry.
    static inline const QString PASSWORD_MANAGER_HINT = QStringLiteral("x-kde-passwordManagerHint");

    static void copy(const QString& text, qint64 clear_after = DEFAULT_CLEAR_SECONDS);

    // Clears the clipboard if it still holds the last text copied here, and nothing else that the
    // person copied; for the lock and the end of the run. True when it cleared. Never throws.
    static bool clear_if_ours();
    // Whether the clipboard still holds the last text copied here. Never throws.
    static bool holds_last_copy();
};
