#pragma once

// The Windows light/dark app preference for the Qt side: what the theme and the system colour
// scheme read, and the main window's title bar that follows it (platform/win32/title_bar_theme).
// Native messages are the MSG of a "windows_generic_MSG" native event.

#include <QtGui/qwindowdefs.h>

#include <optional>

namespace tidewick {

// The user's AppsUseLightTheme: true for light apps, false for dark ones; nothing when it cannot
// be read.
std::optional<bool> windowsAppsUseLightTheme();

// Sets the title bar of a native window to the preference. False (and nothing changed) when the
// preference cannot be read or the window takes no such attribute.
bool applyWindowsTitleBarTheme(WId window);

// Whether the native message announces a change of the light/dark app preference.
bool isWindowsAppThemeChange(const void* message);

// Sets the title bar of the message's window again when the message announces a change of the app
// preference or of the window colourisation; other messages change nothing.
void followWindowsTitleBarTheme(const void* message);

} // namespace tidewick
