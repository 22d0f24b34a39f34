#pragma once

// The look of every window. Stored as the text "dark" or "light" in the settings row and parsed
// once where that row is read (SettingsService); everything past that point holds this value.
enum class Theme { Dark, Light };
