#include "app/app_main.h"

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "app/single_instance.h"
#include "app/startup_options.h"
#include "app/system_color_scheme.h"
#include "app/window_memory.h"
#include "core/desktop_store.h"
#include "core/detached.h"
#include "core/secret_protector.h"
#include "platform/desktop_delivery_processor.h"
#include "platform/desktop_notifications.h"
#include "platform/launch_at_login.h"
#ifndef Q_OS_WIN
#include "platform/linux/portal_file_chooser.h"
#endif
#include "platform/system_events.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/external_url.h"
#include "ui/theme/tidewick_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include "platform/windows/version_reader_win.h"

#include <io.h>
#include <windows.h>
#endif

namespace tidewick {

namespace {

const QString kTitle = QStringLiteral("潮汐灯芯接收端");
constexpr int kSharedPoolThreads = 4;
constexpr int kSharedPoolExpiryMs = 5000;

// Everything the start-up creates; lives until the event loop ends, and is torn down window first
// so that no screen outlives the controller it reads.
struct Application {
    std::unique_ptr<SingleInstance> instance;
    std::shared_ptr<ColorSchemeWatcher> colorScheme;
    std::unique_ptr<MainWindow> window;
    std::shared_ptr<FileReceiverStore> store;
    std::shared_ptr<DesktopReceiverNotificationService> notifications;
    std::unique_ptr<ReceiverController> controller;
    std::unique_ptr<SystemEvents> systemEvents;
    std::unique_ptr<ReceiverDesktopApp> shell;

    ~Application() {
        shell.reset();
        window.reset();
        installClipboardWriter(nullptr, {});
        systemEvents.reset();
        controller.reset();
    }
};

void printLine(FILE* out, const QString& text) {
#ifdef Q_OS_WIN
    // A console shows the text as it is, whatever its code page; a file or pipe gets local 8-bit text.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(out);
        const QString line = text + u'\n';
        DWORD written = 0;
        WriteConsoleW(handle, line.utf16(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
#endif
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Start-up diagnostics for scripts and the start-up benchmark (TIDEWICK_STARTUP_PROBE=1): the
// milliseconds since the entry point when the first frame was shown and when the loaded screen
// was shown.
void probe(const char* what, const QElapsedTimer& clock) {
    static const bool enabled = qEnvironmentVariableIntValue("TIDEWICK_STARTUP_PROBE") == 1;
    if (enabled) {
        std::printf("tidewick-probe %s %lld\n", what, static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
    }
}

// Pairs without the pairing page (--pair-code-file). The code itself is never printed.
QCoro::Task<void> pairFromOptions(ReceiverController* controller, StartupOptions options) {
    if (controller->config().registered) {
        printLine(stderr, QStringLiteral("tidewick: already paired; --pair-code-file ignored"));
        co_return;
    }
    const auto code = readPairingCode(options.pairCodeFile);
    if (!code || code->isEmpty()) {
        printLine(stderr, QStringLiteral("tidewick: no pairing code could be read from the given file"));
        co_return;
    }
    const QString server = options.pairServer.isEmpty() ? controller->status().serverUrl : options.pairServer;
    try {
        co_await controller->enroll(*code, server);
        printLine(stderr, QStringLiteral("tidewick: paired as terminal ") + controller->config().terminalId);
    } catch (const std::exception&) {
        printLine(stderr, QStringLiteral("tidewick: pairing failed: ") + controller->errorMessage());
    }
}

// The start-up sequence; every step is awaited before the next.
QCoro::Task<void> startUp(Application* app, QString executableDir, QString assetDir, StartupOptions options,
                          QElapsedTimer clock) {
    // Main window: size, minimum size, centred, title; shown once its first frame is ready.
    app->window = std::make_unique<MainWindow>();
    MainWindow* window = app->window.get();
    // The first frame already wears the saved theme (a small file read once here), so that a dark
    // choice does not flash light at every start; the preference is read again in its turn below.
    QFile themeFile(QDir(FileReceiverStore::defaultFolder()).filePath(QStringLiteral("theme.txt")));
    const QString earlyTheme = themeFile.open(QIODevice::ReadOnly)
                                   ? FileReceiverStore::decodeThemePreference(themeFile.read(64))
                                   : QStringLiteral("system");
    const ThemeMode earlyMode = themeModeFromString(earlyTheme);
    app->colorScheme = createSystemColorSchemeWatcher();
    applyTidewickTheme(qApp, buildTidewickTheme(brightnessFor(earlyMode, app->colorScheme.get())));
    // The desktop may answer only after the first frame: until the shell follows it, the loading
    // screen does.
    QObject::connect(app->colorScheme.get(), &ColorSchemeWatcher::preferenceChanged, window,
                     [app, earlyMode] {
                         if (!app->shell && earlyMode == ThemeMode::System) {
                             applyTidewickTheme(
                                 qApp, buildTidewickTheme(brightnessFor(earlyMode, app->colorScheme.get())));
                         }
                     });
    // Where the window was last time (a small file read once here), else the first start's place.
    if (const auto remembered = readRememberedWindow(FileReceiverStore::defaultFolder())) {
        window->prepare(kTitle, *remembered);
    } else {
        window->prepare(kTitle);
    }
    window->setContent(createLoadingPage());
    QObject::connect(window, &MainWindow::firstFrameShown, window, [clock] { probe("first-frame", clock); });
    if (!options.background) {
        window->showWhenReady();
        window->focus();
    } else if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray to come back from: started out of the way instead of out of reach.
        window->showMinimized();
    }
    // Close interception: what a close request does is the shell's.
    window->setPreventClose(true);
    if (app->instance) {
        QObject::connect(app->instance.get(), &SingleInstance::activationRequested, window,
                         &MainWindow::activate);
    }

    co_await DesktopReceiverNotificationService::setup();
    app->store = FileReceiverStore::defaultStore(platformSecretProtector());
    // A click on a notification brings the window up: show if hidden, restore, focus.
    QPointer<MainWindow> target(window);
    app->notifications = std::make_shared<DesktopReceiverNotificationService>([target] {
        if (target) {
            target->activate();
        }
    });
    auto delivery =
        std::make_shared<DesktopDeliveryProcessor>(DesktopEnvironment::current(), app->store->folder());
    app->controller = std::make_unique<ReceiverController>(app->store, app->notifications, delivery);
    // Every copy of the screens goes through the writer of the deliveries, with the user's setting.
    ReceiverController* controller = app->controller.get();
    installClipboardWriter(delivery, [controller] { return !controller->config().keepInClipboardHistory; });
#ifdef Q_OS_WIN
    // The version shown and compared by the update check is the running executable's version block.
    app->controller->releasesFeature().setVersionReader(std::make_shared<Win32ExecutableVersionReader>());
#endif
    co_await app->controller->load();
    // Wake-ups and network changes make the session look at its link at once.
    app->systemEvents = createSystemEvents();
    app->controller->sessionFeature().followSystemEvents(*app->systemEvents);
    if (!options.pairCodeFile.isEmpty()) {
        co_await pairFromOptions(app->controller.get(), options);
    }
    const QString themeText = co_await app->store->loadThemePreference();
    const ThemeMode mode = themeModeFromString(themeText);

    ReceiverDesktopApp::Options shellOptions;
    shellOptions.trayIconPath = QDir(assetDir).filePath(QStringLiteral("assets/icon/tray_icon.ico"));
    shellOptions.systemColorScheme = app->colorScheme;
    shellOptions.notify = [](const QString& title, const QString& body) {
        startDetached(platformNotificationFacility()->show(
            SystemNotification{QUuid::createUuid().toString(QUuid::WithoutBraces), title, body, false}));
    };
#ifdef Q_OS_WIN
    const QString program = QDir(executableDir).filePath(QStringLiteral("tidewick_desktop.exe"));
#else
    const QString program = QDir(executableDir).filePath(QStringLiteral("tidewick_desktop"));
#endif
    shellOptions.launchAtLogin = std::make_shared<LaunchAtLogin>(
        program, QDir(assetDir).filePath(QStringLiteral("assets/icon/app_icon.png")));
    app->shell =
        std::make_unique<ReceiverDesktopApp>(*app->controller, app->store, mode, *window, shellOptions);
    QMetaObject::invokeMethod(
        window, [clock] { probe("ready", clock); }, Qt::QueuedConnection);
}

} // namespace

int runApplication(const TidewickHostStart* start) {
    QElapsedTimer clock;
    clock.start();
    if (!start || start->size < sizeof(TidewickHostStart)) {
        return 1;
    }
    // QApplication keeps argc and argv for its lifetime.
    static std::vector<QByteArray> storage;
    static std::vector<char*> argv;
    static int argc = 0;
    storage.clear();
    storage.emplace_back(QByteArray(start->executableDir) + "/tidewick_desktop");
    QStringList args;
    for (int i = 0; i < start->argc; ++i) {
        storage.emplace_back(start->argv[i] ? start->argv[i] : "");
        args << QString::fromUtf8(storage.back());
    }
    argv.clear();
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    argc = static_cast<int>(storage.size());

    const StartupOptions options = StartupOptions::parse(args);
    if (options.help) {
        printLine(stdout, StartupOptions::usage());
        return 0;
    }
    if (!options.error.isEmpty()) {
        printLine(stderr, QStringLiteral("tidewick: ") + options.error + u'\n' + StartupOptions::usage());
        return 2;
    }

#ifndef Q_OS_WIN
    // The desktop's own file chooser, when its portal runs (decided before Qt picks its theme).
    preferPortalFileChooser(std::chrono::milliseconds(500));
#endif
    QApplication qtApp(argc, argv.data());
    QApplication::setApplicationName(QStringLiteral("tidewick"));
    QApplication::setApplicationDisplayName(kTitle);
    QApplication::setApplicationVersion(QStringLiteral(TIDEWICK_PRODUCT_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's shared pool (the raster engine's parallel fills, image scaling) grows to one thread per
    // core, each with a stack and its own allocator arena kept for good; a few threads paint a
    // window as fast, and idle ones end after a few seconds instead of half a minute.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::min(kSharedPoolThreads, QThread::idealThreadCount()));
    QThreadPool::globalInstance()->setExpiryTimeout(kSharedPoolExpiryMs);
    const QString assetDir = QString::fromUtf8(start->assetDir);
    QApplication::setWindowIcon(QIcon(QDir(assetDir).filePath(QStringLiteral("assets/icon/app_icon.png"))));

    Application app;
    app.instance = SingleInstance::claim(FileReceiverStore::defaultFolder());
    if (!app.instance) {
        printLine(stderr, QStringLiteral("tidewick: the receiver is already running; its window was shown"));
        return 0;
    }
    bool failed = false;
    startDetached(startUp(&app, QString::fromUtf8(start->executableDir), assetDir, options, clock),
                  [&failed](const QString& error) {
                      printLine(stderr, QStringLiteral("tidewick: start-up failed: ") + error);
                      failed = true;
                      QCoreApplication::exit(1);
                  });
    const int code = failed ? 1 : QApplication::exec();
    return failed ? 1 : code;
}

} // namespace tidewick
