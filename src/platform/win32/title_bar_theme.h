#pragma once

// The dark title bar of the main window on Windows: the user's app theme preference
// (AppsUseLightTheme) decides DWMWA_USE_IMMERSIVE_DARK_MODE. Qt-free Win32; the Qt side (through
// platform/windows/title_bar_theme_win.h) calls applyTitleBarTheme at window creation and again on
// WM_DWMCOLORIZATIONCOLORCHANGED and when the preference changes (WM_SETTINGCHANGE
// "ImmersiveColorSet").

#include <windows.h>

#include <optional>

namespace tidewick::win32 {

// Where the preference lives, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t* kAppsUseLightThemeValue = L"AppsUseLightTheme";
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// The DWORD AppsUseLightTheme of the current user: true for light apps, false for dark ones;
// nothing when it is missing or not a DWORD.
std::optional<bool> readAppsUseLightTheme();

// WM_SETTINGCHANGE naming "ImmersiveColorSet": the user changed the light/dark app preference.
inline bool isImmersiveColorSetChange(UINT message, LPARAM lParam) {
    return message == WM_SETTINGCHANGE && lParam != 0 &&
           lstrcmpW(reinterpret_cast<LPCWSTR>(lParam), L"ImmersiveColorSet") == 0;
}

// The value given to DWMWA_USE_IMMERSIVE_DARK_MODE for an AppsUseLightTheme value.
inline BOOL immersiveDarkModeFor(bool appsUseLightTheme) {
    return appsUseLightTheme ? FALSE : TRUE;
}

// Reads the preference and sets the window's title bar accordingly. Returns false (and changes
// nothing) when the preference cannot be read or the attribute cannot be set.
bool applyTitleBarTheme(HWND window);

} // namespace tidewick::win32
