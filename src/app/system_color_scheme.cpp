#include "app/system_color_scheme.h"

#ifdef Q_OS_WIN
#include "platform/windows/title_bar_theme_win.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#else
#include "platform/linux/portal_color_scheme_watcher.h"
#endif

namespace tidewick {

#ifdef Q_OS_WIN
namespace {

// Reads AppsUseLightTheme now and again whenever Windows announces a change of it.
class WindowsColorSchemeWatcher final : public ColorSchemeWatcher, public QAbstractNativeEventFilter {
public:
    WindowsColorSchemeWatcher() {
        _read();
        // The application object must exist by now, as the filter is installed on it.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WindowsColorSchemeWatcher() override {
        // The watcher may outlive the application object, in which case there is nothing to
        // unregister from.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG" && isWindowsAppThemeChange(message)) {
            _read();
        }
        return false; // the message goes on to its window (the title bar follows it there)
    }

private:
    void _read() {
        const std::optional<bool> light = windowsAppsUseLightTheme();
        setPreference(!light   ? ColorSchemePreference::Unknown
                      : *light ? ColorSchemePreference::Light
                               : ColorSchemePreference::Dark);
    }
};

} // namespace

std::unique_ptr<ColorSchemeWatcher> createSystemColorSchemeWatcher() {
    return std::make_unique<WindowsColorSchemeWatcher>();
}
#else
std::unique_ptr<ColorSchemeWatcher> createSystemColorSchemeWatcher() {
    auto watcher = std::make_unique<PortalColorSchemeWatcher>();
    watcher->start();
    return watcher;
}
#endif

ThemeBrightness brightnessFor(ThemeMode mode, const ColorSchemeWatcher* desktop) {
    // With mode System and a Dark desktop the result is Dark. With an Unknown preference, no
    // watcher or a fixed mode, the decision falls to the overload that takes the mode alone.
    if (mode == ThemeMode::System && desktop) {
        switch (desktop->preference()) {
        case ColorSchemePreference::Light:
            return ThemeBrightness::Light;
        case ColorSchemePreference::Dark:
            return ThemeBrightness::Dark;
        case ColorSchemePreference::Unknown:
            break;
        }
    }
    return brightnessFor(mode);
}

} // namespace tidewick
