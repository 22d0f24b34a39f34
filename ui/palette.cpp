/*
 * Holds two fixed colour sets and hands out one of them by reference, chosen by theme.
 */
#include "ui/palette.h"

const Palette& Palette::of(Theme theme) {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The initialisers must follow the order of the fields in Palette, and a field left
    // out would silently be an empty string.
    static const Palette dark{
        .primary = QStringLiteral("#00A8FF"),
        .secondary = QStringLiteral("#111111"),
        .success = QStringLiteral("#00E676"),
        .danger = QStringLiteral("#FF5252"),
        .warning = QStringLiteral("#FFD740"),
        .dark_bg = QStringLiteral("#080808"),
        .sidebar_bg = QStringLiteral("#0F0F0F"),
        .card_bg = QStringLiteral("#161616"),
        .text_main = QStringLiteral("#FFFFFF"),
        .text_dim = QStringLiteral("#E0E0E0"),
        .border = QStringLiteral("#252525"),
        .accent_gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #00A8FF, stop:1 #0072FF)"),
    };
    // The field names are roles shared by both themes: dark_bg is white here, the same as card_bg.
    static const Palette light{
        .primary = QStringLiteral("#0061E0"),
        .secondary = QStringLiteral("#F1F3F4"),
        .success = QStringLiteral("#1E8E3E"),
        .danger = QStringLiteral("#D93025"),
        .warning = QStringLiteral("#F9AB00"),
        .dark_bg = QStringLiteral("#FFFFFF"),
        .sidebar_bg = QStringLiteral("#F8F9FA"),
        .card_bg = QStringLiteral("#FFFFFF"),
        .text_main = QStringLiteral("#202124"),
        .text_dim = QStringLiteral("#5F6368"),
        .border = QStringLiteral("#DADCE0"),
        // Deep enough blues for white text; a gradient into cyan would leave it at 2:1.
        .accent_gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0061E0, stop:1 #0049B0)"),
    };
    // Every value other than Theme::Light gets the dark palette.
    return theme == Theme::Light ? light : dark;
}
