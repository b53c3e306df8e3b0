// The application shell: screen choice, tray menu, close handling, theme cycle, single instance
// and the command-line options.

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "app/single_instance.h"
#include "app/startup_options.h"
#include "app/system_color_scheme.h"
#include "app/window_memory.h"
#include "controller_fixture.h"
#include "controller_test_access.h"
#include "platform/launch_at_login.h"
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <thread>

#include "wait_until.h"

using namespace tidewick;
using namespace tidewick::test;

namespace {

// A desktop whose light/dark preference the test sets.
class FakeDesktopScheme final : public ColorSchemeWatcher {
public:
    // Opens the base class's setPreference to the tests. The fixture hands this same object to the
    // shell, so a call here plays the part of a desktop changing its preference while the program
    // runs.
    void say(ColorSchemePreference preference) { setPreference(preference); }
};

// Holds what a shell needs around it: controller and store, desktop preference, start-at-login
// entry and window. The member order matters: members are destroyed from the last to the first, so
// the shell goes before the window and the controller it was given by reference.
class ShellTest : public ::testing::Test {
protected:
    // Plain stand-ins for the pages by default: these tests are about the shell's choice between
    // them; the real pages (ShellScreens::standard) have their own tests.
    ReceiverDesktopApp& makeShell(ThemeMode mode = ThemeMode::Light, bool realPages = false) {
        window.prepare(QStringLiteral("潮汐灯芯接收端"));
        window.setPreventClose(true);
        ReceiverDesktopApp::Options options;
        // With real pages the two factories stay untouched, and the options keep the screens they
        // were built with.
        if (!realPages) {
            const auto named = [](const char* name) {
                auto* page = new QWidget;
                page->setObjectName(QString::fromLatin1(name));
                return page;
            };
            // The factories hold a copy of named because they outlive this function: the shell
            // calls one whenever its screen changes, for example when a pairing is forgotten long
            // after makeShell has returned. A reference would dangle by then.
            options.screens.enrollment = [named](ReceiverController&) { return named("enrollmentPage"); };
            options.screens.home = [named](ReceiverController&, ReceiverDesktopApp&) {
                return named("homeShell");
            };
        }
        options.trayIconPath = QStringLiteral(TIDEWICK_TRAY_ICON);
        // Exit is only counted. Really ending the process would take the test program with it.
        options.endProcess = [this] { ++ended; };
        // With no animation a theme change is finished when the call returns, so tests can read
        // the palette on the next line.
        options.themeAnimationMs = 0;
        options.systemColorScheme = desktop;
        options.launchAtLogin = login;
        // The new shell is built before the assignment destroys the old one. A test that starts a
        // second shell therefore resets the first itself, or two shells would share the window for
        // a moment.
        shell = std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, mode, window, options);
        return *shell;
    }

    // Gives the raw text of the theme file. Tests compare it whole with a mode name such as
    // "dark", so a trailing newline in the file would count as a difference.
    QString themeFile() { return QString::fromUtf8(readFile(f.store->themePath())); }

    // The style sheet belongs to the application, which the tests of this program share. Left in
    // place, it would style the widgets of the next test.
    void TearDown() override {
        shell.reset();
        qApp->setStyleSheet(QString());
    }

    // Reads the application's palette, not that of the window, as the theme is expected to reach
    // the whole program.
    QColor windowColour() const { return QApplication::palette().color(QPalette::Window); }
    static QColor background(ThemeBrightness brightness) {
        return TidewickTokens::forBrightness(brightness).background;
    }

    ControllerFixture f;
    std::shared_ptr<FakeDesktopScheme> desktop = std::make_shared<FakeDesktopScheme>();
    // Start at login in a place of the test's own: a temporary autostart folder, or a test key.
    QTemporaryDir autostart;
#ifdef Q_OS_WIN
    QString loginLocation = QStringLiteral("Software\\TidewickTest\\ShellRun");
#else
    QString loginLocation = autostart.path();
#endif
    // Default member initialisers run in the order of declaration, so this one may read autostart
    // and loginLocation above it. Moved before them, it would read members that are not built yet.
    std::shared_ptr<LaunchAtLogin> login = std::make_shared<LaunchAtLogin>(
        autostart.path() + QStringLiteral("/tidewick_desktop"), QString(), loginLocation);
    MainWindow window;
    std::unique_ptr<ReceiverDesktopApp> shell;
    int ended = 0;
};

// Finds a menu entry by its object name, so the tests do not depend on the Chinese text. Answers
// null when no entry has that name; callers that go on to use the entry rely on it being there.
QAction* trayAction(ReceiverDesktopApp& shell, const char* key) {
    for (QAction* a : shell.trayMenu()->actions()) {
        if (a->objectName() == QLatin1String(key)) {
            return a;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(ShellTest, ScreenFollowsLoadingAndPairing) {
    auto& app = makeShell();
    EXPECT_EQ(app.currentScreen(), ReceiverDesktopApp::Screen::Loading);
    EXPECT_EQ(window.content()->objectName(), QStringLiteral("loadingPage"));
    f.load();
    EXPECT_EQ(app.currentScreen(), ReceiverDesktopApp::Screen::Enrollment);
    // Paired on disk, loaded again through a fresh controller: the home screen.
    shell.reset();
    // The old pages read the old controller: they go before it does.
    window.setContent(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.writeConfig(AgentConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("t1"),
                              QStringLiteral("s1"), true, DeliveryMode::AutoPaste});
    f.controller = std::make_unique<ReceiverController>(f.store, f.notifications, f.delivery,
                                                        ControllerFixture::fastTimings());
    auto& paired = makeShell();
    f.load();
    EXPECT_EQ(paired.currentScreen(), ReceiverDesktopApp::Screen::Home);
    EXPECT_EQ(window.content()->objectName(), QStringLiteral("homeShell"));
    // Forgetting the pairing shows the enrollment screen at once.
    QCoro::waitFor(f.controller->resetEnrollment());
    EXPECT_EQ(paired.currentScreen(), ReceiverDesktopApp::Screen::Enrollment);
    EXPECT_EQ(window.content()->objectName(), QStringLiteral("enrollmentPage"));
}

TEST_F(ShellTest, TrayHasItsTooltipIconAndMenu) {
    auto& app = makeShell();
    // Not connected yet: the tooltip says so beside the program's name.
    EXPECT_EQ(app.tray()->toolTip(), QStringLiteral("潮汐灯芯接收端 · 未连接"));
    EXPECT_FALSE(app.tray()->icon().isNull());
    EXPECT_FALSE(app.tray()->icon().availableSizes().isEmpty());
    const auto actions = app.trayMenu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("show_main_window"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("显示主界面"));
    EXPECT_EQ(actions[1]->objectName(), QStringLiteral("launch_at_login"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("开机自动启动"));
    EXPECT_TRUE(actions[1]->isCheckable());
    EXPECT_FALSE(actions[1]->isChecked()); // off by default
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->objectName(), QStringLiteral("exit_app"));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("退出程序"));
}

// The tray tells the connection: the program's own icon while connected, greyed with a red mark
// while not, and the status line in its tooltip.
TEST_F(ShellTest, TheTrayTellsTheConnection) {
    auto& app = makeShell();
    f.load();
    const QIcon disconnected = app.tray()->icon();
    EXPECT_FALSE(app.trayShowsConnected());
    const struct {
        bool connected;
        SessionStage stage;
        const char* tip;
    } cases[] = {
        {true, SessionStage::Connected, "潮汐灯芯接收端 · 已连接"},
        {false, SessionStage::Reconnecting, "潮汐灯芯接收端 · 未连接，重连中"},
        {false, SessionStage::Connecting, "潮汐灯芯接收端 · 未连接，连接中"},
        {true, SessionStage::Connected, "潮汐灯芯接收端 · 已连接"},
        {false, SessionStage::Unbound, "潮汐灯芯接收端 · 未连接"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        ReceiverControllerTestAccess::setStatus(*f.controller, QStringLiteral("x"),
                                                {.wsConnected = c.connected, .stage = c.stage});
        EXPECT_TRUE(waitUntil([&] { return app.trayToolTip() == QString::fromUtf8(c.tip); },
                              tidewick::test::kPatienceMs))
            << app.trayToolTip().toStdString();
        EXPECT_EQ(app.trayShowsConnected(), c.connected);
        // The greyed picture exactly while not connected.
        const QImage shown = app.tray()->icon().pixmap(32).toImage();
        const QImage grey = disconnected.pixmap(32).toImage();
        EXPECT_EQ(shown == grey, !c.connected);
    }
    // The two pictures side by side on a light and a dark panel, to look at.
    QImage sheet(4 * 40, 40, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    const QIcon connected = QIcon(QStringLiteral(TIDEWICK_TRAY_ICON));
    for (int panel = 0; panel < 2; ++panel) {
        painter.fillRect(QRect(panel * 80, 0, 80, 40),
                         panel == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x20, 0x22, 0x28));
        painter.drawPixmap(panel * 80 + 4, 4, connected.pixmap(32));
        painter.drawPixmap(panel * 80 + 44, 4, ReceiverDesktopApp::disconnectedIcon(connected).pixmap(32));
    }
    painter.end();
    const QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir)) {
        EXPECT_TRUE(
            sheet.scaled(sheet.size() * 3).save(QDir(dir).filePath(QStringLiteral("tray_states.png"))));
    }
}

// The window's place is saved half a second after each change, without waiting for an exit, to an
// owner-only window.json; the next start puts the window back there, maximised again if it was.
TEST_F(ShellTest, TheWindowRemembersItsPlace) {
    auto& app = makeShell();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(app.windowMemory(), nullptr);
    const QString file = f.store->windowPath();
    const auto saved = [&] { return readRememberedWindow(f.store->folder()); };
    // (The offscreen screen is small: a place that fits it.)
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint at = available.topLeft() + QPoint(10, 12);
    const QSize size(770, 570);
    ASSERT_TRUE(available.contains(QRect(at, size)));
    window.move(at);
    window.resize(size);
    // Not at once: a drag moves the window many times, and only where it stops is written.
    EXPECT_TRUE(app.windowMemory()->pending());
    EXPECT_EQ(saved(), std::nullopt);
    const RememberedWindow placed{at, size, false, false};
    ASSERT_TRUE(waitUntil([&] { return saved() == placed; }, tidewick::test::kPatienceMs));
#ifndef Q_OS_WIN
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile(file).permissions() & others, QFile::Permissions());
#endif
    // Maximised: the normal place stays what it was.
    window.showMaximized();
    RememberedWindow maximized = placed;
    maximized.maximized = true;
    ASSERT_TRUE(waitUntil([&] { return saved() == maximized; }, tidewick::test::kPatienceMs));

    // The next start.
    MainWindow next;
    next.prepare(QStringLiteral("潮汐灯芯接收端"), *saved());
    EXPECT_EQ(next.pos(), at);
    EXPECT_EQ(next.size(), size);
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(next.normalFramePosition(), at);
    EXPECT_EQ(next.normalSize(), size);
}

// window.json is read strictly: anything but the object it writes gives the first start's place.
TEST(RememberedWindowFile, ReadsWhatItWritesAndNothingElse) {
    const RememberedWindow written{QPoint(-1200, 40), QSize(900, 640), true, true};
    EXPECT_EQ(RememberedWindow::fromJson(written.toJson()), written);
    EXPECT_EQ(RememberedWindow::fromJson(R"({"x":10,"y":20,"width":800,"height":600})"),
              (RememberedWindow{QPoint(10, 20), QSize(800, 600), false, false}));
    const char* unreadable[] = {
        "",
        "not json",
        "[1,2,3]",
        R"({"x":"10","y":20,"width":800,"height":600})",
        R"({"x":10,"y":20,"width":0,"height":600})",
        R"({"x":10,"y":20,"width":800})",
        R"({"x":10,"y":20,"width":800,"height":600,"maximized":"yes"})",
        R"({"x":10,"y":20,"width":800,"height":600,"tray_notice_shown":1})",
        R"({"x":1e300,"y":20,"width":800,"height":600})",
        R"({"x":10,"y":20,"width":800,"height":6)",
    };
    for (const char* text : unreadable) {
        EXPECT_EQ(RememberedWindow::fromJson(text), std::nullopt) << text;
    }
    QTemporaryDir dir;
    EXPECT_EQ(readRememberedWindow(dir.path()), std::nullopt);
}

// A remembered place whose screen is gone comes back on a screen that is there, fitted to it.
TEST_F(ShellTest, ARememberedPlaceOffEveryScreenIsFittedToOneThatIsThere) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    MainWindow next;
    next.prepare(QStringLiteral("潮汐灯芯接收端"),
                 RememberedWindow{available.topRight() + QPoint(4000, 0), QSize(900, 640), false, false});
    EXPECT_TRUE(available.contains(QRect(next.pos(), next.size())));
    EXPECT_EQ(next.size(), placeWindow(available, next.windowHandle()->frameMargins(), QSize(900, 640),
                                       MainWindow::kMinimumSize)
                               .size);
    // Half off the right edge: moved in just as far as needed.
    MainWindow half;
    half.prepare(QStringLiteral("潮汐灯芯接收端"),
                 RememberedWindow{QPoint(available.right() - 400, available.top() + 30), QSize(800, 600),
                                  false, false});
    EXPECT_TRUE(available.contains(QRect(half.pos(), half.size())));
    EXPECT_EQ(half.pos().y(), available.top() + 30);
}

TEST_F(ShellTest, LaunchAtLoginEntrySwitchesTheEntry) {
    // Starts from a known state. On Windows the location is a fixed registry key, which can still
    // hold an entry from an earlier run.
    login->setEnabled(false);
    auto& app = makeShell();
    QAction* entry = trayAction(app, "launch_at_login");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(login->isEnabled());
    // A new start shows what is in place.
    shell.reset();
    // The second shell shares the login object with the first, but its menu is new, so the check
    // mark can only come from the entry in place.
    EXPECT_TRUE(trayAction(makeShell(), "launch_at_login")->isChecked());
    trayAction(*shell, "launch_at_login")->trigger();
    EXPECT_FALSE(login->isEnabled());
    EXPECT_FALSE(trayAction(*shell, "launch_at_login")->isChecked());
}

#ifndef Q_OS_WIN
TEST_F(ShellTest, LaunchAtLoginFailureIsLoggedAndTheEntryShowsTheRealState) {
    // A file where the autostart folder should be: the entry cannot be written.
    ASSERT_TRUE(writeFile(autostart.path() + QStringLiteral("/blocked"), "x"));
    // Replaced before makeShell, which copies the pointer into the options. A path below a plain
    // file cannot be created by any user, root included, so the failure does not depend on
    // permissions.
    login = std::make_shared<LaunchAtLogin>(QStringLiteral("/usr/bin/tidewick_desktop"), QString(),
                                            autostart.path() + QStringLiteral("/blocked"));
    f.load();
    auto& app = makeShell();
    QAction* entry = trayAction(app, "launch_at_login");
    entry->trigger();
    // Triggering a checkable action ticks it by itself. An unticked entry here shows that the
    // shell set it back after the failure.
    EXPECT_FALSE(entry->isChecked());
    ASSERT_FALSE(f.controller->logs().isEmpty());
    // The log runs newest first, so the line about the failure is looked for at the front.
    EXPECT_EQ(f.controller->logs().first().level(), QStringLiteral("warn"));
    EXPECT_TRUE(f.controller->logs().first().message().startsWith(QStringLiteral("开机自动启动设置失败：")));
}
#endif

TEST_F(ShellTest, ShowMainWindowShowsRestoresAndMaximizes) {
    auto& app = makeShell();
    window.hide();
    trayAction(app, "show_main_window")->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    // Leaves the maximised state before minimising. Otherwise the flag could still be set from the
    // first trigger, and the check below would prove nothing about the second.
    window.showNormal();
    window.showMinimized();
    trayAction(app, "show_main_window")->trigger();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    app.onTrayMenuItem(QStringLiteral("something_else")); // ignored
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ended, 0);
}

TEST_F(ShellTest, TrayClickShowsWithoutMaximizing) {
    auto& app = makeShell();
    window.show();
    const QSize shown = window.size();
    window.hide();
    emit app.tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.size(), shown);
}

TEST_F(ShellTest, ActivateBringsTheWindowUp) {
    makeShell();
    window.hide();
    window.activate(); // hidden in the tray: shown
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    window.activate(); // minimised: restored
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    // Unlike the tray's menu entry, activation restores the window without maximising it.
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(ShellTest, CloseIsInterceptedUntilExit) {
    auto& app = makeShell();
    window.show();
    // close() answers false when the close event was ignored, which is how the interception shows
    // from outside.
    EXPECT_FALSE(window.close());
    if (QSystemTrayIcon::isSystemTrayAvailable() && app.tray()->isVisible()) {
        // Hidden to the tray (Windows has a tray even on the offscreen platform).
        EXPECT_FALSE(window.isVisible());
    } else {
        // No tray: minimised instead of hidden, so the window stays reachable.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    }
    EXPECT_EQ(ended, 0);
    trayAction(app, "exit_app")->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(window.isVisible());
    // Exit has to lift the interception first, or the window would refuse this close like the
    // earlier one.
    EXPECT_FALSE(window.isPreventClose());
    EXPECT_FALSE(app.tray()->isVisible());
}

TEST_F(ShellTest, WindowGeometry) {
    makeShell();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("潮汐灯芯接收端"));
    // 1180 x 760 (at least 760 x 560) where the screen has room, fitted into it otherwise.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const WindowPlacement expected = placeWindow(screen, frame, QSize(1180, 760), QSize(760, 560));
    EXPECT_EQ(window.size(), expected.size);
    EXPECT_EQ(window.minimumSize(), expected.minimumSize);
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(ShellTest, ThemeCyclesAndIsRemembered) {
    // Starting from System makes the three steps below a full circle: light, dark, and system
    // again.
    auto& app = makeShell(ThemeMode::System);
    QSignalSpy changes(&app, &ReceiverDesktopApp::themeModeChanged);
    const std::pair<ThemeMode, const char*> steps[] = {
        {ThemeMode::Light, "light"}, {ThemeMode::Dark, "dark"}, {ThemeMode::System, "system"}};
    for (const auto& [mode, name] : steps) {
        app.cycleThemeMode();
        EXPECT_EQ(app.themeMode(), mode);
        // The file is written in the background after cycleThemeMode returns, hence the wait. The
        // mode and the palette are checked without one.
        EXPECT_TRUE(test::waitUntil([&] { return themeFile() == QString::fromLatin1(name); },
                                    tidewick::test::kPatienceMs))
            << "theme.txt holds " << themeFile().toStdString();
        // In System mode the colour depends on the desktop, so only the two fixed modes have a
        // colour to compare with.
        if (mode != ThemeMode::System) {
            EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                      TidewickTokens::forBrightness(brightnessFor(mode)).background);
        }
    }
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ShellTest, FollowingTheSystemFollowsTheDesktopWhileRunning) {
    // Said before the shell exists: the shell has to ask for the current preference when it is
    // built, not only listen for later changes.
    desktop->say(ColorSchemePreference::Dark);
    auto& app = makeShell(ThemeMode::System);
    EXPECT_EQ(app.brightness(), ThemeBrightness::Dark);
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Dark));

    // The desktop changes while the program runs: the contents follow at once.
    desktop->say(ColorSchemePreference::Light);
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Light));
    desktop->say(ColorSchemePreference::Dark);
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Dark));

    // A chosen mode ignores the desktop; back on "system" the desktop's current choice shows.
    app.cycleThemeMode(); // light
    desktop->say(ColorSchemePreference::Light);
    // Ends on Dark on purpose. If the shell still followed the desktop, the window would be dark
    // now instead of light.
    desktop->say(ColorSchemePreference::Dark);
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Light));
    app.cycleThemeMode(); // dark
    desktop->say(ColorSchemePreference::Light);
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Dark));
    app.cycleThemeMode(); // system
    // The desktop last said Light while the mode was Dark. Returning to System has to show that
    // latest word, not the Dark that was in force when System was left.
    EXPECT_EQ(windowColour(), background(ThemeBrightness::Light));

    // A desktop without a preference leaves the platform's own guess.
    desktop->say(ColorSchemePreference::Unknown);
    EXPECT_EQ(windowColour(), background(brightnessFor(ThemeMode::System)));
}

TEST_F(ShellTest, ScreenshotsOfTheShell) {
    f.load();
    for (const auto mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The old shell is gone before the next one takes over the window. The controller was
        // loaded once, before the loop, so both shells open on the enrollment page without a wait.
        shell.reset();
        makeShell(mode, true);
        window.show();
        EXPECT_FALSE(saveScreenshot(&window, mode == ThemeMode::Light
                                                 ? QStringLiteral("shell_enrollment_light")
                                                 : QStringLiteral("shell_enrollment_dark"))
                         .isEmpty());
    }
}

TEST(SingleInstance, SecondStartAsksTheFirstToShow) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state"));
    auto first = SingleInstance::claim(folder);
    ASSERT_NE(first, nullptr);
    QSignalSpy asked(first.get(), &SingleInstance::activationRequested);
    // The second start runs beside the first one's event loop, as another process would (a pipe
    // write may complete only once the first one reads it).
    std::unique_ptr<SingleInstance> second;
    // The thread writes second through a reference, so the test reads it only after the join. The
    // wait in between keeps this thread's event loop running, which the first instance needs to
    // answer.
    std::thread start([&] { second = SingleInstance::claim(folder); });
    EXPECT_TRUE(asked.wait(tidewick::test::kPatienceMs));
    start.join();
    EXPECT_EQ(second, nullptr);
    // Another state folder is another receiver.
    EXPECT_NE(SingleInstance::claim(dir.filePath(QStringLiteral("other"))), nullptr);
    // Once the first has ended, the folder can be claimed again.
    first.reset();
    // The claim is a temporary and ends with this statement, so nothing stays claimed when the
    // folder is removed.
    EXPECT_NE(SingleInstance::claim(folder), nullptr);
}

TEST(StartupOptions, Parse) {
    struct Case {
        QStringList args;
        QString server, codeFile;
        bool help;
        bool error;
        bool background = false;
    };
    const Case cases[] = {
        {{}, {}, {}, false, false},
        {{"--pair-code-file", "/tmp/c"}, {}, "/tmp/c", false, false},
        {{"--pair-code-file=/tmp/c", "--pair-server=http://127.0.0.1:1"},
         "http://127.0.0.1:1",
         "/tmp/c",
         false,
         false},
        {{"-platform", "offscreen", "--pair-code-file", "-"}, {}, "-", false, false},
        {{"--help"}, {}, {}, true, false},
        {{"--pair-code-file"}, {}, {}, false, true},
        {{"--pair-server", "http://x"}, "http://x", {}, false, true},
        {{"--background"}, {}, {}, false, false, true},
        {{"--background", "--pair-code-file", "/tmp/c"}, {}, "/tmp/c", false, false, true},
        // Help in the Windows form too; the toolkit's own options are left to it; anything else is
        // an error.
        {{"/?"}, {}, {}, true, false},
        {{"-h"}, {}, {}, true, false},
        {{"-style", "fusion", "--platform=offscreen", "-reverse", "--background"},
         {},
         {},
         false,
         false,
         true},
        {{"--backgroud"}, {}, {}, false, true},
        {{"-x"}, {}, {}, false, true},
        {{"stray"}, {}, {}, false, true},
        {{"--background", "--pair-code-file", "/tmp/c", "extra"}, {}, "/tmp/c", false, true, true},
    };
    for (const auto& c : cases) {
        const auto o = StartupOptions::parse(c.args);
        EXPECT_EQ(o.pairServer, c.server) << c.args.join(u' ').toStdString();
        EXPECT_EQ(o.pairCodeFile, c.codeFile) << c.args.join(u' ').toStdString();
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.args.join(u' ').toStdString();
        EXPECT_EQ(o.background, c.background) << c.args.join(u' ').toStdString();
    }
    EXPECT_TRUE(StartupOptions::usage().startsWith(QStringLiteral("用法：")));
    EXPECT_TRUE(StartupOptions::usage().contains(QStringLiteral("Usage:")));
    EXPECT_TRUE(StartupOptions::parse({QStringLiteral("--bogus")}).error.contains(QStringLiteral("--bogus")));
    EXPECT_TRUE(StartupOptions::usage().contains(QStringLiteral("--background")));
    EXPECT_TRUE(StartupOptions::usage().contains(QStringLiteral("--pair-code-file")));
}

TEST(StartupOptions, PairingCodeIsTheFirstLineTrimmed) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code"));
    ASSERT_TRUE(writeFile(file, "  AB12CD \nsecond line\n"));
    // From "  AB12CD " the spaces on both sides go and the second line is ignored. A file that is
    // missing gives no value at all, which callers can tell from an empty code.
    EXPECT_EQ(readPairingCode(file), std::optional<QString>(QStringLiteral("AB12CD")));
    EXPECT_EQ(readPairingCode(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}
