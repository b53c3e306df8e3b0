#pragma once

// The desktop's light/dark preference on this platform, for the theme mode "跟随系统": the
// freedesktop portal's appearance setting on Linux, the personalisation setting
// (AppsUseLightTheme, announced by WM_SETTINGCHANGE "ImmersiveColorSet") on Windows.

#include "platform/color_scheme_watcher.h"
#include "ui/theme/tidewick_theme.h"

#include <memory>

namespace tidewick {

// The platform's watcher, already listening.
std::unique_ptr<ColorSchemeWatcher> createSystemColorSchemeWatcher();

// The brightness of a theme mode: for "system" the desktop's preference when it has said one,
// otherwise the platform's own guess (brightnessFor).
ThemeBrightness brightnessFor(ThemeMode mode, const ColorSchemeWatcher* desktop);

} // namespace tidewick
