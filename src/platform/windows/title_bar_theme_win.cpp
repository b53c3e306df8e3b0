#include "platform/windows/title_bar_theme_win.h"

#include "platform/win32/title_bar_theme.h"

namespace tidewick {

std::optional<bool> windowsAppsUseLightTheme() {
    return win32::readAppsUseLightTheme();
}

bool applyWindowsTitleBarTheme(WId window) {
    return win32::applyTitleBarTheme(reinterpret_cast<HWND>(window));
}

bool isWindowsAppThemeChange(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    return msg && win32::isImmersiveColorSetChange(msg->message, msg->lParam);
}

void followWindowsTitleBarTheme(const void* message) {
    const auto* msg = static_cast<const MSG*>(message);
    if (msg && (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED ||
                win32::isImmersiveColorSetChange(msg->message, msg->lParam))) {
        win32::applyTitleBarTheme(msg->hwnd);
    }
}

} // namespace tidewick
