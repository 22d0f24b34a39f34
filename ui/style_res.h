#pragma once

#include "core/storage/theme.h"
#include "ui/palette.h"

#include <QString>

class QApplication;

// The application style sheet, and the theme whose sheet the application carries.
namespace StyleRes {

// The sheet filled from palette. Changes nothing: the same palette always gives the same text.
QString style_sheet(const Palette& palette);
QString style_sheet(Theme theme);

// Puts theme in force: its sheet on the whole application, which every window inherits.
void apply(QApplication& app, Theme theme);

// The theme last put in force (dark before any), and its palette: where a widget that draws a
// colour of its own reads it.
Theme theme_in_force();
const Palette& palette_in_force();

} // namespace StyleRes
