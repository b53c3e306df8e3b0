// The shell with a real system tray (Xvfb + trayer, see tray-session): closing hides the window,
// a left click on the icon shows it again, a right click opens the menu.

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "controller_fixture.h"
#include "screenshot.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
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
