// The main window fits the available area of its screen, frame included, at any screen size and
// scale: the placement rule itself, and the real window on the screen this run was given (each
// ctest entry starts it with another offscreen screen or scale; under Xvfb with a window manager
// the frame is the manager's).

#include "app/main_window.h"
#include "app/receiver_desktop_app.h"
#include "app/window_memory.h"
#include "controller_fixture.h"
#include "wait_until.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tidewick;
using tidewick::test::waitUntil;

namespace {

struct PlacementCase {
    const char* name;
    QRect available;
    QMargins frame;
    QSize size;
    QSize minimum;
};

// Waits for the window manager's frame (when one is expected) and the fit that follows it.
void waitForFit(MainWindow& window) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (qEnvironmentVariableIsSet("TIDEWICK_EXPECT_WINDOW_FRAME")) {
        ASSERT_TRUE(waitUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 10000))
            << "the window manager never framed the window";
    }
    const QRect available = window.screen()->availableGeometry();
    waitUntil([&] { return available.contains(window.frameGeometry()); }, 3000);
    QTest::qWait(200);
}

// The whole screen, to see the frame where the window manager drew it.
void saveScreen(QScreen* screen, const QString& suffix) {
    const QString shot = qEnvironmentVariable("TIDEWICK_WINDOW_FIT_SHOT");
    const QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
    if (!shot.isEmpty() && !dir.isEmpty() && QDir().mkpath(dir)) {
        EXPECT_TRUE(
            screen->grabWindow(0).save(QDir(dir).filePath(shot + suffix + QStringLiteral(".png")), "PNG"));
    }
}

void expectInside(const QRect& frame, const QRect& available) {
    EXPECT_TRUE(available.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
        << " on " << available.width() << "x" << available.height();
}

} // namespace

TEST(WindowPlacement, ShrinksTowardsTheMinimumAndBelowItOnlyOnASmallerScreen) {
    const QMargins titled(1, 31, 1, 1);
    const PlacementCase cases[] = {
        // Room for the preferred size: unchanged.
        {"wide", QRect(0, 0, 1920, 1040), titled, QSize(1180, 760), QSize(760, 560)},
        // 1366 x 768 with a 40 px task bar: the height goes, and a few pixels more to spare.
        {"laptop", QRect(0, 0, 1366, 728), titled, QSize(1180, 688), QSize(760, 560)},
        // 1920 x 1080 at 150 %: about 1280 x 690 logical pixels.
        {"scaled", QRect(0, 0, 1280, 690), titled, QSize(1180, 650), QSize(760, 560)},
        // A screen smaller than the minimum lowers the minimum too.
        {"tiny", QRect(0, 0, 700, 500), titled, QSize(690, 460), QSize(690, 460)},
        // No frame known: the window's own area is what fits.
        {"bare", QRect(0, 0, 1366, 768), QMargins(), QSize(1180, 760), QSize(760, 560)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement p =
            placeWindow(c.available, c.frame, MainWindow::kSize, MainWindow::kMinimumSize);
        EXPECT_EQ(p.size, c.size);
        EXPECT_EQ(p.minimumSize, c.minimum);
        EXPECT_EQ(p.frame.size(), c.size.grownBy(c.frame));
        expectInside(p.frame, c.available);
        EXPECT_LE((p.frame.center() - c.available.center()).manhattanLength(), 2);
    }
}

TEST(WindowPlacement, CentresOnASecondScreenAndBelowATopPanel) {
    // A second screen to the right, its top 32 px taken by a panel.
    const QRect available(1920, 32, 1366, 736);
    const WindowPlacement p =
        placeWindow(available, QMargins(4, 28, 4, 4), MainWindow::kSize, MainWindow::kMinimumSize);
    expectInside(p.frame, available);
    EXPECT_GE(p.frame.top(), 32);
    EXPECT_LE(p.frame.top(), 32 + kFitSlack);
    EXPECT_EQ(p.size, QSize(1180, 696));
}

// The real window on this run's screen: its frame inside the available area once shown, centred,
// and as large as the room allows up to 1180 x 760.
TEST(MainWindowFit, FitsTheScreenItOpensOn) {
    MainWindow window;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("潮汐灯芯接收端")));
    window.setContent(content);
    window.prepare(QStringLiteral("潮汐灯芯接收端"));
    window.show();
    waitForFit(window);
    QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const QMargins frame = window.windowHandle()->frameMargins();
    const WindowPlacement expected =
        placeWindow(available, frame, MainWindow::kSize, MainWindow::kMinimumSize);
    expectInside(window.frameGeometry(), available);
    EXPECT_EQ(window.size(), expected.size);
    EXPECT_EQ(window.minimumSize(), expected.minimumSize);
    EXPECT_LE((window.frameGeometry().center() - available.center()).manhattanLength(), 4);
    if (available.width() >= 1180 + frame.left() + frame.right() &&
        available.height() >= 760 + frame.top() + frame.bottom()) {
        EXPECT_EQ(window.size(), MainWindow::kSize);
    } else {
        EXPECT_TRUE(window.size().width() < 1180 || window.size().height() < 760);
    }
    saveScreen(screen, QString());
}

// The real home shell in the fitted window, with a long last message: everything reachable, the
// navigation on screen.
TEST(MainWindowFit, HomeShellWithALongMessageFits) {
    test::ControllerFixture f;
    f.writeConfig(AgentConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("terminal-one"),
                              QStringLiteral("secret-one"), true, DeliveryMode::AutoPaste});
    MessageEntry::Fields m;
    m.id = 1;
    m.deliveryId = 41;
    m.body = QString(2'000'000, u'长');
    m.receivedAt = QStringLiteral("2025-03-07T09:05:03.000");
    m.day = QStringLiteral("2025-03-07");
    m.status = QStringLiteral("done");
    f.writeState(ReceiverPersistedState{{MessageEntry(std::move(m))}, {}, {}});
    f.load();

    MainWindow window;
    window.prepare(QStringLiteral("潮汐灯芯接收端"));
    ReceiverDesktopApp::Options options;
    options.endProcess = [] {};
    options.themeAnimationMs = 0;
    ReceiverDesktopApp app(*f.controller, f.store, ThemeMode::Light, window, options);
    window.show();
    waitForFit(window);
    const QRect available = window.screen()->availableGeometry();
    expectInside(window.frameGeometry(), available);
    // The content takes the window as it is: no minimum of its own pushes the window past the screen.
    EXPECT_LE(window.minimumSizeHint().height(), window.height());
    EXPECT_LE(window.minimumSizeHint().width(), window.width());
    saveScreen(window.screen(), QStringLiteral("_home"));
}

// Under a real window manager (the frame is the manager's, the maximised state goes through it):
// a window moved and resized comes back at the next start where it was left, and maximising
// keeps the normal place to come back to.
TEST(WindowMemoryX11, ComesBackWhereItWasLeft) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs X11 with a window manager (ui_window_memory_x11)";
    }
    test::ControllerFixture f;
    const auto saved = [&] { return readRememberedWindow(f.store->folder()); };
    QRect available;
    QPoint at;
    const QSize size(800, 600);
    {
        MainWindow window;
        window.prepare(QStringLiteral("潮汐灯芯接收端"));
        WindowMemory memory(window, f.store);
        window.show();
        waitForFit(window);
        available = window.screen()->availableGeometry();
        at = available.topLeft() + QPoint(37, 23);
        window.move(at);
        window.resize(size);
        ASSERT_TRUE(waitUntil([&] { return window.pos() == at && window.size() == size; }, 5000));
        // Saved without any exit: a program ended now by a crash comes back here.
        ASSERT_TRUE(waitUntil(
            [&] { return saved() && saved()->framePosition == at && saved()->size == size; }, 5000));
        window.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return saved() && saved()->maximized; }, 5000));
        EXPECT_EQ(saved()->framePosition, at);
        EXPECT_EQ(saved()->size, size);
    }
    // The next start: maximised again, and restoring it gives the place it had.
    MainWindow next;
    next.prepare(QStringLiteral("潮汐灯芯接收端"), *saved());
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_TRUE(waitUntil([&] { return next.isMaximized(); }, 5000));
    next.showNormal();
    EXPECT_TRUE(waitUntil(
        [&] {
            // (Within a pixel: the manager may count its border into the frame differently.)
            return !next.isMaximized() && next.size() == size &&
                   (next.frameGeometry().topLeft() - at).manhattanLength() <= 2;
        },
        5000))
        << next.frameGeometry().x() << "," << next.frameGeometry().y() << " " << next.width() << "x"
        << next.height();
    expectInside(next.frameGeometry(), available);
    saveScreen(next.screen(), QStringLiteral("_remembered"));
}
