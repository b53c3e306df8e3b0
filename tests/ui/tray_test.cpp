// The shell with a real system tray (Xvfb + trayer, see tray-session): closing hides the window,
// a left click on the icon shows it again, a right click opens the menu.

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "app/window_memory.h"
#include "controller_fixture.h"
#include "controller_test_access.h"
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "wait_until.h"

using namespace tidewick;
using namespace tidewick::test;

namespace {

// Clicks the X display at a global position, as a person would (the icon lives in the tray's window).
void clickAt(const QPoint& global, int button) {
    // Started, not waited for in a blocking call: the tray and this program answer events meanwhile.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                   QStringLiteral("click"), QString::number(button)});
    EXPECT_TRUE(test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; },
                                tidewick::test::kPatienceMs));
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "run through tests/ui/tray-session";
        f.load();
        window.prepare(QStringLiteral("潮汐灯芯接收端"));
        window.setPreventClose(true);
        ReceiverDesktopApp::Options options;
        options.trayIconPath = QStringLiteral(TIDEWICK_TRAY_ICON);
        options.endProcess = [this] { ++ended; };
        options.themeAnimationMs = 0;
        options.notify = [this](const QString& title, const QString& body) { notices.append({title, body}); };
        shell =
            std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, ThemeMode::Light, window, options);
        window.show();
        // Docked once the icon sits in the tray, which tray-session puts at the top right.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const QRect icon = shell->tray()->geometry();
                return shell->tray()->isVisible() && icon.isValid() && icon.left() > screen.width() / 2 &&
                       icon.top() < 100;
            },
            10000));
    }
    void TearDown() override { shell.reset(); }

    ControllerFixture f;
    MainWindow window;
    std::unique_ptr<ReceiverDesktopApp> shell;
    int ended = 0;
    QList<QPair<QString, QString>> notices;
};

} // namespace

TEST_F(TrayTest, CloseHidesToTheTrayAndALeftClickShowsAgain) {
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }, tidewick::test::kPatienceMs));
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(shell->tray()->isVisible());
    EXPECT_EQ(ended, 0);
    clickAt(shell->tray()->geometry().center(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return window.isVisible(); }, tidewick::test::kPatienceMs));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(saveScreenshot(&window, QStringLiteral("shell_after_tray_click")).isEmpty());
}

TEST_F(TrayTest, RightClickOpensTheMenu) {
    clickAt(shell->tray()->geometry().center(), 3);
    EXPECT_TRUE(test::waitUntil([&] { return shell->trayMenu()->isVisible(); }, tidewick::test::kPatienceMs));
    shell->trayMenu()->hide();
    EXPECT_EQ(ended, 0);
}

TEST_F(TrayTest, ExitRemovesTheIcon) {
    shell->onTrayMenuItem(QStringLiteral("exit_app"));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(shell->tray()->isVisible());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TrayTest, TheIconHoldsTheTraySizesOnly) {
    const QList<QSize> sizes = shell->tray()->icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    for (const QSize& size : sizes) {
        EXPECT_LE(size.width(), 64);
    }
}

// The first close to the tray tells, once, that the program keeps running there and how to end it;
// later closes, also after the next start, tell nothing.
TEST_F(TrayTest, TheFirstCloseToTheTrayTellsOnce) {
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }, tidewick::test::kPatienceMs));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].first, QStringLiteral("潮汐灯芯接收端仍在运行"));
    EXPECT_TRUE(notices[0].second.contains(QStringLiteral("系统托盘")));
    EXPECT_TRUE(notices[0].second.contains(QStringLiteral("“退出程序”")));
    window.show();
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }, tidewick::test::kPatienceMs));
    EXPECT_EQ(notices.size(), 1);

    // Written at once, and the next start remembers that it was told.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto remembered = readRememberedWindow(f.store->folder());
            return remembered && remembered->trayNoticeShown;
        },
        tidewick::test::kPatienceMs));
    shell.reset();
    ReceiverDesktopApp::Options options;
    options.trayIconPath = QStringLiteral(TIDEWICK_TRAY_ICON);
    options.endProcess = [] {};
    options.themeAnimationMs = 0;
    options.notify = [this](const QString& title, const QString& body) { notices.append({title, body}); };
    shell = std::make_unique<ReceiverDesktopApp>(*f.controller, f.store, ThemeMode::Light, window, options);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return shell->tray()->isVisible(); }, 10000));
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }, tidewick::test::kPatienceMs));
    EXPECT_EQ(notices.size(), 1);
}

// The tray as a person sees it: connected, then not connected (greyed, with a red mark).
TEST_F(TrayTest, ScreenshotsOfTheTrayStates) {
    const QRect icon = shell->tray()->geometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = icon.adjusted(-40, -4, 8, 4);
    const auto shoot = [&](const char* name) {
        QTest::qWait(300);
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_FALSE(shot.isNull());
        const QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            EXPECT_TRUE(shot.scaled(shot.size() * 4).save(QDir(dir).filePath(QString::fromLatin1(name))));
        }
        return shot.toImage();
    };
    const QImage notConnected = shoot("tray_not_connected.png");
    EXPECT_EQ(shell->trayToolTip(), QStringLiteral("潮汐灯芯接收端 · 未连接"));
    ReceiverControllerTestAccess::setStatus(*f.controller, QStringLiteral("已连接到服务端"),
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    ASSERT_TRUE(test::waitUntil([&] { return shell->trayShowsConnected(); }, tidewick::test::kPatienceMs));
    EXPECT_EQ(shell->trayToolTip(), QStringLiteral("潮汐灯芯接收端 · 已连接"));
    const QImage connected = shoot("tray_connected.png");
    // What the tray shows changed with the state.
    EXPECT_NE(connected, notConnected);
}
