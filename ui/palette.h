#pragma once

#include "core/storage/theme.h"

#include <QString>

// The colours of one theme: each a number sign and six upper-case hex digits, and the accent
// gradient as a Qt gradient expression. A value: nothing changes it once made.
struct Palette {
    QString primary;
    QString secondary;
    QString success;
    QString danger;
    QString warning;
    QString dark_bg;
    QString sidebar_bg;
    QString card_bg;
    QString text_main;
    QString text_dim;
    QString border;
    QString accent_gradient;

    bool operator==(const Palette&) const = default;

    // The fixed palette of that theme.
    static const Palette& of(Theme theme);
};
