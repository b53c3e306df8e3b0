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
class WindowMemory;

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
        // The window's size and place are remembered in the store's folder (window.json).
        bool rememberWindow = true;
        // Shows a system notification (title, body); the first close to the tray tells through it
        // that the program keeps running there. Nothing is told without it.
        std::function<void(const QString& title, const QString& body)> notify;
    };

    static const QString trayNoticeTitle;
    static const QString trayNoticeBody;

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
    WindowMemory* windowMemory() const { return _windowMemory.get(); }
    // Whether the tray shows the connected icon now, and its tooltip: "潮汐灯芯接收端 · 已连接" or
    // "潮汐灯芯接收端 · 未连接" with what the session is doing.
    bool trayShowsConnected() const { return _trayConnected; }
    QString trayToolTip() const { return _tray->toolTip(); }
    // The tray's picture while not connected: the icon greyed, with a red mark.
    static QIcon disconnectedIcon(const QIcon& connected);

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
    void _showConnection();

    ReceiverController& _controller;
    std::shared_ptr<FileReceiverStore> _store;
    MainWindow& _window;
    Options _options;
    ThemeMode _themeMode;
    Screen _screen = Screen::None;
    QSystemTrayIcon* _tray = nullptr;
    std::unique_ptr<QMenu> _trayMenu;
    QIcon _connectedIcon;
    QIcon _disconnectedIcon;
    bool _trayConnected = false;
    bool _trayStateShown = false;
    std::unique_ptr<WindowMemory> _windowMemory;
};

} // namespace tidewick
