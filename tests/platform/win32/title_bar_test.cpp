// The dark title bar's Win32 side under wine: the current user's AppsUseLightTheme read from the
// registry, the window attribute it gives, and which setting change announces a new preference.

#include "platform/win32/title_bar_theme.h"
#include "win32_check.h"

#include <windows.h>

#include <optional>

using namespace tidewick::win32;

TW_TEST(apps_use_light_theme_is_read_from_the_users_personalize_key) {
    HKEY key = nullptr;
    TW_REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                               nullptr, &key, nullptr) == ERROR_SUCCESS);
    const auto setDword = [key](DWORD v) {
        RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                       sizeof(v));
    };
    setDword(0);
    TW_CHECK(readAppsUseLightTheme() == std::optional<bool>(false));
    TW_CHECK_EQ(immersiveDarkModeFor(false), TRUE);
    setDword(1);
    TW_CHECK(readAppsUseLightTheme() == std::optional<bool>(true));
    TW_CHECK_EQ(immersiveDarkModeFor(true), FALSE);
    // Not a DWORD: unreadable, so the title bar is left alone.
    const wchar_t text[] = L"0";
    RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof(text));
    TW_CHECK(!readAppsUseLightTheme().has_value());
    RegDeleteValueW(key, kAppsUseLightThemeValue);
    TW_CHECK(!readAppsUseLightTheme().has_value());
    TW_CHECK(!applyTitleBarTheme(nullptr));
    RegCloseKey(key);
}

TW_TEST(a_change_of_the_app_preference_is_told_apart_from_other_setting_changes) {
    const auto named = [](const wchar_t* area) { return reinterpret_cast<LPARAM>(area); };
    TW_CHECK(isImmersiveColorSetChange(WM_SETTINGCHANGE, named(L"ImmersiveColorSet")));
    TW_CHECK(!isImmersiveColorSetChange(WM_SETTINGCHANGE, named(L"Environment")));
    TW_CHECK(!isImmersiveColorSetChange(WM_SETTINGCHANGE, 0));
    TW_CHECK(!isImmersiveColorSetChange(WM_THEMECHANGED, named(L"ImmersiveColorSet")));
}
