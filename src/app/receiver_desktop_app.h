#pragma once

// The application shell: the main window's behaviour (closing hides it to the tray), the tray
// icon and its menu, the theme mode with its persistence, and the choice of the screen (loading
// indicator, enrollment page or home shell), re-made whenever the controller signals a change.

#include "app/shell_screens.h"
#include "ui/theme/tidewick_theme.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

namespace tidewick {

class ColorSchemeWatcher;
class FileReceiverStore;
class LaunchAtLogin;
class MainWindow;
class ReceiverController;

class ReceiverDesktopApp final : public QObject {
    Q_OBJECT
public:
    enum class Screen { None, Loading, Enrollment, Home };

    struct Options {
        QString trayIconPath; // <asset dir>/assets/icon/tray_icon.ico
        ShellScreens screens = ShellScreens::standard();
        std::function<void()> endProcess; // after "退出程序"; ends the event loop by default
        int themeAnimationMs = 200;
        // The desktop's light/dark preference, followed while the mode is "system"; without it the
        // platform's guess at start is kept.
        std::shared_ptr<ColorSchemeWatcher> systemColorScheme;
        // Start at login: the tray menu offers to switch it when given.
        std::shared_ptr<LaunchAtLogin> launchAtLogin;
    };

    ReceiverDesktopApp(ReceiverController& controller, std::shared_ptr<FileReceiverStore> store,
                       ThemeMode initialThemeMode, MainWindow& window, Options options,
                       QObject* parent = nullptr);
    ~ReceiverDesktopApp() override;

    ThemeMode themeMode() const { return _themeMode; }
    // The brightness shown now: the mode's, with "system" as the desktop says.
    ThemeBrightness brightness() const;
    Screen currentScreen() const { return _screen; }
    QSystemTrayIcon* tray() const { return _tray; }
    QMenu* trayMenu() const { return _trayMenu.get(); }
    MainWindow& window() const { return _window; }

    // The header's theme button: system → light → dark → system; the new name goes to theme.txt.
    void cycleThemeMode();
    // "显示主界面": show if hidden, restore, focus, maximize.
    void showAndMaximize();
    // Tray left click: show and focus, nothing else.
    void showAndFocus();
    // "退出程序": remove the tray icon, stop intercepting close, destroy the window, end the process.
    void exitApp();
    // The window's close button while closing is intercepted.
    void onWindowClose();
    // Runs the action of a tray menu entry by its key; unknown keys are ignored.
    void onTrayMenuItem(const QString& key);
    // "开机自动启动": writes or removes the start-at-login entry; a failure is logged and the
    // menu shows the entry's real state again.
    void setLaunchAtLogin(bool enabled);

signals:
    void themeModeChanged(ThemeMode mode);

private:
    void _initTray();
    void _applyTheme(bool animate);
    void _chooseScreen();

    ReceiverController& _controller;
    std::shared_ptr<FileReceiverStore> _store;
    MainWindow& _window;
    Options _options;
    ThemeMode _themeMode;
    Screen _screen = Screen::None;
    QSystemTrayIcon* _tray = nullptr;
    std::unique_ptr<QMenu> _trayMenu;
};

} // namespace tidewick
