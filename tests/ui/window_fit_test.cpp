// The main window fits the available area of its screen, frame included, at any screen size and
// scale: the placement rule itself, and the real window on the screen this run was given (each
// ctest entry starts it with another offscreen screen or scale; under Xvfb with a window manager
// the frame is the manager's).

#include "app/main_window.h"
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
        // 1366 x 768 with a 40 px task bar: the height goes.
        {"laptop", QRect(0, 0, 1366, 728), titled, QSize(1180, 696), QSize(760, 560)},
        // 1920 x 1080 at 150 %: about 1280 x 690 logical pixels.
        {"scaled", QRect(0, 0, 1280, 690), titled, QSize(1180, 658), QSize(760, 560)},
        // A screen smaller than the minimum lowers the minimum too.
        {"tiny", QRect(0, 0, 700, 500), titled, QSize(698, 468), QSize(698, 468)},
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
    EXPECT_EQ(p.frame.top(), 32);
    EXPECT_EQ(p.size, QSize(1180, 704));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // A window manager decorates the window a moment after it is mapped; the frame it reports
    // then is the one that must fit.
    if (qEnvironmentVariableIsSet("TIDEWICK_EXPECT_WINDOW_FRAME")) {
        ASSERT_TRUE(waitUntil([&] { return !window.windowHandle()->frameMargins().isNull(); }, 10000))
            << "the window manager never framed the window";
    }
    // The last fit follows the frame within a few events.
    waitUntil([&] { return available.contains(window.frameGeometry()); }, 3000);
    QTest::qWait(200);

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
    const QString shot = qEnvironmentVariable("TIDEWICK_WINDOW_FIT_SHOT");
    const QString dir = qEnvironmentVariable("TIDEWICK_SCREENSHOT_DIR");
    if (!shot.isEmpty() && !dir.isEmpty() && QDir().mkpath(dir)) {
        // The whole screen, to see the frame where the window manager drew it.
        EXPECT_TRUE(screen->grabWindow(0).save(QDir(dir).filePath(shot + QStringLiteral(".png")), "PNG"));
    }
}
