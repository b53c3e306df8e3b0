#include "platform/win32/title_bar_theme.h"

#include <dwmapi.h>

namespace tidewick::win32 {

std::optional<bool> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value != 0;
}

bool applyTitleBarTheme(HWND window) {
    const auto light = readAppsUseLightTheme();
    if (!light || !window) {
        return false;
    }
    const BOOL dark = immersiveDarkModeFor(*light);
    return SUCCEEDED(DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark)));
}

} // namespace tidewick::win32
