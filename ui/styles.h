#pragma once

#include <QString>

// The process-wide palette and the application style sheet built from it. Never instantiated.
// Widgets that read a palette colour when they are built keep that colour; only the
// application-wide sheet follows a theme change at once.
class StyleRes {
public:
    StyleRes() = delete;

    static inline QString PRIMARY;
    static inline QString SECONDARY;
    static inline QString SUCCESS;
    static inline QString DANGER;
    static inline QString WARNING;
    static inline QString DARK_BG;
    static inline QString SIDEBAR_BG;
    static inline QString CARD_BG;
    static inline QString TEXT_MAIN;
    static inline QString TEXT_DIM;
    static inline QString BORDER;
    static inline QString ACCENT_GRADIENT;

    // The dark sheet of the whole run, built once by build_global_style() before the controller.
    static inline QString GLOBAL_STYLE;

    // Loads the light palette for exactly "light", the dark one for any other text.
    static void load_theme(const QString& theme = QStringLiteral("dark"));

    // Loads the theme's palette (it stays loaded) and returns the 42-rule sheet filled from it.
    static QString get_style(const QString& theme = QStringLiteral("dark"));

    // Loads the dark palette and fills GLOBAL_STYLE; later calls change nothing.
    static void build_global_style();
};
