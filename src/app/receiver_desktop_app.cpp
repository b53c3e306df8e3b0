#include "app/receiver_desktop_app.h"

#include "app/main_window.h"
#include "app/system_color_scheme.h"
#include "app/window_memory.h"
#include "core/desktop_store.h"
#include "core/detached.h"
#include "platform/desktop_notifications.h"
#include "platform/launch_at_login.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/settled_redraw.h"
#include "ui/theme/theme_transition.h"
#include "ui/theme/tidewick_theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace tidewick {

const QString ReceiverDesktopApp::trayNoticeTitle = QStringLiteral("潮汐灯芯接收端仍在运行");
const QString ReceiverDesktopApp::trayNoticeBody =
    QStringLiteral("窗口已收起到系统托盘，消息照常接收。点击托盘图标可重新打开窗口；"
                   "要退出，请右键点击托盘图标，选择“退出程序”。");

namespace {
const QString kShowMainWindow = QStringLiteral("show_main_window");
const QString kLaunchAtLogin = QStringLiteral("launch_at_login");
const QString kExitApp = QStringLiteral("exit_app");

// The tray shows its icon at 16 to 32 pixels (64 on the densest screens): the file's larger images
// would only be decoded and held for nothing (the 256-pixel one alone takes 256 KB).
QIcon trayIconOf(const QString& path) {
    constexpr int largestTraySize = 64;
    QImageReader reader(path);
    QIcon icon;
    // A reader that cannot tell its image count reports 0, so one read is still tried; the first
    // image needs no jump.
    for (int i = 0, count = std::max(1, reader.imageCount()); i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            break;
        }
        const QImage image = reader.read();
        if (!image.isNull() && image.width() <= largestTraySize) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    // A file with 16, 32 and 256 pixel images gives an icon of the first two. One with only the
    // 256 pixel image collects nothing here, so the path itself goes to QIcon rather than leaving
    // the tray without an image.
    return icon.isNull() ? QIcon(path) : icon;
}

} // namespace

ReceiverDesktopApp::ReceiverDesktopApp(ReceiverController& controller,
                                       std::shared_ptr<FileReceiverStore> store, ThemeMode initialThemeMode,
                                       MainWindow& window, Options options, QObject* parent)
    : QObject(parent), _controller(controller), _store(std::move(store)), _window(window),
      _options(std::move(options)), _themeMode(initialThemeMode) {
    if (!_options.endProcess) {
        _options.endProcess = [] { QCoreApplication::exit(0); };
    }
    _applyTheme(false);
    if (_options.systemColorScheme) {
        // "跟随系统" follows the desktop while running, so the contents agree with the title bar.
        connect(_options.systemColorScheme.get(), &ColorSchemeWatcher::preferenceChanged, this, [this] {
            if (_themeMode == ThemeMode::System) {
                _applyTheme(true);
            }
        });
    }
    connect(&_window, &MainWindow::closeRequested, this, &ReceiverDesktopApp::onWindowClose);
    // The screen follows whether the history was read and whether the receiver is paired.
    (new ui::SettledRedraw(_controller, this, [this] { _chooseScreen(); }))
        ->follow(&_controller, &ReceiverController::loadedChanged)
        ->follow(&_controller, &ReceiverController::configChanged);
    if (_options.rememberWindow && _store) {
        _windowMemory = std::make_unique<WindowMemory>(_window, _store, [this](const QString& reason) {
            _controller.log(LogLevel::Warn, QStringLiteral("窗口位置保存失败：") + reason);
        });
    }
    _initTray();
    // The tray tells the connection as the screens do: once the changes of a moment settled.
    connect(&_controller, &ReceiverController::changesSettled, this, &ReceiverDesktopApp::_showConnection);
    _showConnection();
    _chooseScreen();
}

ReceiverDesktopApp::~ReceiverDesktopApp() {
    // The tray icon is a child of this object and is deleted after this body, so the notifications
    // have to let go of the pointer first.
    setNotificationTrayIcon(nullptr);
}

QIcon ReceiverDesktopApp::disconnectedIcon(const QIcon& connected) {
    QIcon icon;
    QList<QSize> sizes = connected.availableSizes();
    if (sizes.isEmpty()) {
        sizes = {QSize(16, 16), QSize(32, 32)};
    }
    for (const QSize& size : sizes) {
        QImage image = connected.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        // Grey and fainter: the light of each pixel, at 60 % of its opacity.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 5);
            }
        }
        // A red mark in the lower right corner, ringed in white so it shows on any panel.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double d = std::max(5.0, image.width() * 0.42);
        const QRectF mark(image.width() - d - 0.5, image.height() - d - 0.5, d, d);
        const TidewickTones tones = TidewickTones::light();
        painter.setPen(QPen(tones.onAccent, std::max(1.0, d / 6)));
        painter.setBrush(tones.alert);
        painter.drawEllipse(mark);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void ReceiverDesktopApp::_showConnection() {
    const StatusSnapshot& status = _controller.status();
    const bool connected = status.wsConnected;
    QString tip = QStringLiteral("潮汐灯芯接收端 · ");
    if (connected) {
        tip += QStringLiteral("已连接");
    } else {
        tip += QStringLiteral("未连接");
        // What the session is doing about it, as far as it tells.
        const SessionStage stage = status.stage;
        if (stage == SessionStage::Connecting || stage == SessionStage::Reconnecting) {
            tip += QStringLiteral("，") + stageLabel(stage);
        }
    }
    if (tip != _tray->toolTip()) {
        _tray->setToolTip(tip);
    }
    if (connected == _trayConnected && _trayStateShown) {
        return;
    }
    _trayConnected = connected;
    _trayStateShown = true;
    if (!_connectedIcon.isNull()) {
        _tray->setIcon(connected ? _connectedIcon : _disconnectedIcon);
    }
}

void ReceiverDesktopApp::_initTray() {
    _tray = new QSystemTrayIcon(this);
    if (!_options.trayIconPath.isEmpty() && QFileInfo::exists(_options.trayIconPath)) {
        _connectedIcon = trayIconOf(_options.trayIconPath);
        _disconnectedIcon = disconnectedIcon(_connectedIcon);
        _tray->setIcon(_controller.status().wsConnected ? _connectedIcon : _disconnectedIcon);
    }
    _tray->setToolTip(QStringLiteral("潮汐灯芯接收端"));
    _trayMenu = std::make_unique<QMenu>();
    QAction* show = _trayMenu->addAction(QStringLiteral("显示主界面"));
    show->setObjectName(kShowMainWindow);
    if (_options.launchAtLogin) {
        QAction* login = _trayMenu->addAction(QStringLiteral("开机自动启动"));
        login->setObjectName(kLaunchAtLogin);
        login->setCheckable(true);
        login->setChecked(_options.launchAtLogin->isEnabled());
    }
    _trayMenu->addSeparator();
    QAction* exit = _trayMenu->addAction(QStringLiteral("退出程序"));
    exit->setObjectName(kExitApp);
    connect(_trayMenu.get(), &QMenu::triggered, this, [this](QAction* action) {
        if (action->objectName() == kLaunchAtLogin) {
            setLaunchAtLogin(action->isChecked());
        } else {
            onTrayMenuItem(action->objectName());
        }
    });
    // The platform opens the context menu on a right click without raising the window.
    _tray->setContextMenu(_trayMenu.get());
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            showAndFocus();
        }
    });
    if (!_tray->icon().isNull()) {
        _tray->show();
    }
    // On Windows the manual-paste hints are balloons of this icon.
    setNotificationTrayIcon(_tray);
}

void ReceiverDesktopApp::setLaunchAtLogin(bool enabled) {
    if (!_options.launchAtLogin) {
        return;
    }
    try {
        _options.launchAtLogin->setEnabled(enabled);
    } catch (const std::exception& error) {
        _controller.log(LogLevel::Warn,
                        QStringLiteral("开机自动启动设置失败：") + QString::fromUtf8(error.what()));
    }
    for (QAction* action : _trayMenu->actions()) {
        if (action->objectName() == kLaunchAtLogin) {
            const QSignalBlocker block(action);
            action->setChecked(_options.launchAtLogin->isEnabled());
        }
    }
}

void ReceiverDesktopApp::onTrayMenuItem(const QString& key) {
    if (key == kShowMainWindow) {
        showAndMaximize();
    } else if (key == kExitApp) {
        exitApp();
    }
}

void ReceiverDesktopApp::showAndFocus() {
    _window.showAndFocus();
}

void ReceiverDesktopApp::showAndMaximize() {
    if (!_window.isVisible()) {
        _window.show();
    }
    _window.restore();
    _window.focus();
    _window.maximize();
}

void ReceiverDesktopApp::exitApp() {
    if (_windowMemory) {
        _windowMemory->flush();
    }
    _tray->hide();
    _window.setPreventClose(false);
    _window.close();
    _options.endProcess();
}

void ReceiverDesktopApp::onWindowClose() {
    if (!_window.isPreventClose()) {
        return;
    }
    // Without a tray there would be no way back to a hidden window: minimise instead.
    if (QSystemTrayIcon::isSystemTrayAvailable() && _tray->isVisible()) {
        _window.hide();
        // Once ever: where the program went and how to end it.
        if (_windowMemory && !_windowMemory->trayNoticeShown() && _options.notify) {
            _windowMemory->noteTrayNoticeShown();
            _options.notify(trayNoticeTitle, trayNoticeBody);
        }
    } else {
        _window.showMinimized();
    }
}

void ReceiverDesktopApp::cycleThemeMode() {
    // The mode is set first because _applyTheme derives the brightness from it. Going from system
    // to light on a light desktop leaves the tokens equal, so nothing is repainted, yet the signal
    // and the save still happen because the mode itself is new.
    _themeMode = nextThemeMode(_themeMode);
    _applyTheme(true);
    emit themeModeChanged(_themeMode);
    // Not waited for; a failed write keeps the old file and is not reported.
    startDetached(_store->saveThemePreference(themeModeName(_themeMode)));
}

ThemeBrightness ReceiverDesktopApp::brightness() const {
    return brightnessFor(_themeMode, _options.systemColorScheme.get());
}

void ReceiverDesktopApp::_applyTheme(bool animate) {
    const TidewickTheme theme = buildTidewickTheme(brightness());
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app ||
        (app->property("_tidewickTokens").isValid() && TidewickTokens::of(&_window) == theme.tokens)) {
        return; // already wearing it (the start-up applied the saved theme to the first frame)
    }
    // The lambda borrows the local theme by reference, so it must have run before this function
    // returns. A duration of 0 stands for a change without animation.
    crossFadeThemeChange(
        &_window, [app, &theme] { applyTidewickTheme(app, theme); }, animate ? _options.themeAnimationMs : 0);
}

void ReceiverDesktopApp::_chooseScreen() {
    Screen next = Screen::Home;
    if (!_controller.loaded()) {
        next = Screen::Loading;
    } else if (!_controller.config().registered) {
        next = Screen::Enrollment;
    }
    if (next == _screen) {
        return;
    }
    _screen = next;
    QWidget* page = nullptr;
    switch (next) {
    case Screen::Loading:
        page = _options.screens.loading();
        break;
    case Screen::Enrollment:
        page = _options.screens.enrollment(_controller);
        break;
    case Screen::Home:
        page = _options.screens.home(_controller, *this);
        break;
    case Screen::None:
        break;
    }
    _window.setContent(page);
}

} // namespace tidewick
