#include "screenshot.h"
#include "test_support.h"
#include "ui/kit/busy_ring.h"
#include "ui/kit/controls.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/hoverable.h"
#include "ui/kit/icons.h"
#include "ui/kit/pager.h"
#include "ui/kit/seen_animation.h"
#include "ui/kit/skeleton.h"
#include "ui/theme/tidewick_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "wait_until.h"

using namespace tidewick;
using namespace tidewick::ui;

namespace {

// gtest builds a new object for each test, so each one starts with its own host in the light
// theme. The host is not shown here; tests that depend on visibility call show() themselves.
class ThemedHost : public ::testing::Test {
protected:
    void SetUp() override {
        applyTidewickTheme(&_host, buildTidewickTheme(ThemeBrightness::Light));
        _host.resize(480, 360);
    }
    QWidget _host;
};

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real pointer is. sendEvent delivers before it returns, which lets a test check hovered()
// right after the call.
void hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

} // namespace

using PagerTest = ThemedHost;

// Pages count from 1: going back needs a page above 1, going on needs a page below the total. With
// a total of 0 both buttons are off and the text still reads 1 / 0.
TEST_F(PagerTest, ButtonsEnabledOnlyTowardsExistingPages) {
    struct Case {
        qint64 page, total;
        bool previous, next;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, false, false, "1 / 1"}, {1, 5, false, true, "1 / 5"},  {3, 5, true, true, "3 / 5"},
        {5, 5, true, false, "5 / 5"},  {1, 0, false, false, "1 / 0"},
    };
    // One pager goes through all the rows, so the buttons must also switch back and not just start
    // out right.
    Pager pager(&_host);
    EXPECT_EQ(pager.previousButton()->text(), QStringLiteral("上一页"));
    EXPECT_EQ(pager.nextButton()->text(), QStringLiteral("下一页"));
    for (const auto& c : cases) {
        pager.setPage(c.page, c.total);
        EXPECT_EQ(pager.previousButton()->isEnabled(), c.previous) << c.text;
        EXPECT_EQ(pager.nextButton()->isEnabled(), c.next) << c.text;
        EXPECT_EQ(pager.pageText(), QString::fromUtf8(c.text));
    }
}

TEST_F(PagerTest, PressesBecomeRequestsOnlyWhenEnabled) {
    Pager pager(&_host);
    QSignalSpy previous(&pager, &Pager::previousRequested);
    QSignalSpy next(&pager, &Pager::nextRequested);
    pager.setPage(1, 1);
    QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
    QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
    EXPECT_EQ(previous.count() + next.count(), 0);
    // Page 2 of 3 has a neighbour on both sides, so all three presses that follow must come
    // through: one back and two forward.
    pager.setPage(2, 3);
    QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
    QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
    QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(next.count(), 2);
}

using CopyButtonTest = ThemedHost;

TEST_F(CopyButtonTest, CopiesAndShowsFeedbackForItsTime) {
    auto* button = new CopyButton(QStringLiteral("你好 world"), QStringLiteral("复制正文"), false, &_host);
    EXPECT_EQ(button->text(), QStringLiteral("复制正文"));
    // The clipboard gets a different text first, so the match below proves that the click wrote
    // it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    button->click();
    EXPECT_TRUE(test::waitUntil([&] { return button->copied(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("你好 world"));
    EXPECT_EQ(button->text(), QStringLiteral("已复制"));
    // This time-out starts after the press, when part of the feedback time may already be over, so
    // the extra 500 ms is slack for a slow machine.
    EXPECT_TRUE(test::waitUntil([&] { return !button->copied(); }, CopyButton::kFeedbackMs + 500));
    EXPECT_EQ(button->text(), QStringLiteral("复制正文"));
}

// The compact form has no caption on the button, so the tooltip carries it and has to change
// during the feedback as well.
TEST_F(CopyButtonTest, CompactShowsCaptionAsTooltip) {
    auto* button = new CopyButton(QStringLiteral("x"), QStringLiteral("复制"), true, &_host);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->toolTip(), QStringLiteral("复制"));
    button->click();
    EXPECT_TRUE(test::waitUntil([&] { return button->copied(); }));
    EXPECT_EQ(button->toolTip(), QStringLiteral("已复制"));
    EXPECT_FALSE(button->icon().isNull());
}

TEST_F(CopyButtonTest, EarlierResetKeepsItsTimeAfterASecondPress) {
    auto* button = new CopyButton(QStringLiteral("one"), QStringLiteral("复制"), false, &_host);
    button->click();
    // The second press comes 500 ms later, and a probe is due a little after the first press's
    // reset. Timers fire in the order they are due, so the probe sees what the first reset left,
    // before any reset of the second press (due 1200 ms after it), however busy the machine is.
    std::optional<bool> copiedAfterFirstReset;
    // Both timers name the button as their context, so neither lambda runs once the button is
    // gone.
    QTimer::singleShot(500, Qt::PreciseTimer, button, [button] {
        button->setTextToCopy(QStringLiteral("two"));
        button->click();
    });
    // Counted from the first press, with 1200 ms of feedback, the first reset is due at 1200 ms,
    // this probe at 1300 ms and a reset of the second press at 1700 ms.
    QTimer::singleShot(CopyButton::kFeedbackMs + 100, Qt::PreciseTimer, button,
                       [&] { copiedAfterFirstReset = button->copied(); });
    // The optional is empty until the probe has run, so a recorded false cannot be mistaken for a
    // probe that is still to come.
    EXPECT_TRUE(test::waitUntil([&] { return copiedAfterFirstReset.has_value(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
    // The first press's reset clears the flag 1200 ms after it, not 1200 ms after the second press.
    EXPECT_EQ(copiedAfterFirstReset, std::optional<bool>(false));
}

TEST_F(CopyButtonTest, RemovedDuringFeedbackIsLeftAlone) {
    // QPointer turns null when the button is deleted, which lets the test ask about it afterwards
    // without a dangling pointer.
    QPointer<CopyButton> button =
        new CopyButton(QStringLiteral("gone"), QStringLiteral("复制"), false, &_host);
    button->click();
    EXPECT_TRUE(test::waitUntil([&] { return button->copied(); }));
    // Deleting a child by hand is fine although the host is its parent: the child leaves the
    // parent's list, so the host does not delete it a second time.
    delete button.data();
    QTest::qWait(CopyButton::kFeedbackMs + 100); // the pending reset must not touch the freed button
    EXPECT_TRUE(button.isNull());
}

using HoverableTest = ThemedHost;

TEST_F(HoverableTest, ShadowFollowsThePointer) {
    auto* h = new Hoverable(new QLabel(QStringLiteral("卡片")), 12, false, &_host);
    _host.show();
    EXPECT_FALSE(h->hovered());
    EXPECT_EQ(h->shadowStrength(), 0.0);
    hover(h, true);
    EXPECT_TRUE(h->hovered());
    // Unlike hovered(), the strength is awaited. It is compared with the exact end value, so a
    // fade that stops short of 1.0 fails.
    EXPECT_TRUE(test::waitUntil([&] { return h->shadowStrength() == 1.0; }, tidewick::test::kPatienceMs));
    hover(h, false);
    EXPECT_FALSE(h->hovered());
    EXPECT_TRUE(test::waitUntil([&] { return h->shadowStrength() == 0.0; }, tidewick::test::kPatienceMs));
}

TEST_F(HoverableTest, OnlyClickableOnesShowTheHandAndReportClicks) {
    auto* clickable = new Hoverable(new QLabel(QStringLiteral("a")), 12, true, &_host);
    auto* plain = new Hoverable(new QLabel(QStringLiteral("b")), 10, false, &_host);
    _host.show();
    EXPECT_EQ(clickable->cursor().shape(), Qt::PointingHandCursor);
    // setCursor() sets this attribute, so its absence shows that the plain one has no cursor of
    // its own. Its cursor() would only report an inherited shape.
    EXPECT_FALSE(plain->testAttribute(Qt::WA_SetCursor));
    QSignalSpy clicks(clickable, &Hoverable::clicked);
    QSignalSpy plainClicks(plain, &Hoverable::clicked);
    // QTest sends the click to the widget it is given, so the label inside does not get it first.
    QTest::mouseClick(clickable, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(plainClicks.count(), 0);
}

using SkeletonTest = ThemedHost;

TEST_F(SkeletonTest, PulsesOnlyWhileShown) {
    QPointer<ui::Skeleton> list = new ui::Skeleton({}, &_host);
    // The default shape has four bars of 60 with a gap of 8, 272 in all; the gap counts after the
    // last bar too.
    EXPECT_EQ(list->sizeHint().height(), 4 * (60 + 8));
    EXPECT_FALSE(list->animating());
    _host.show();
    EXPECT_TRUE(list->animating());
    // Both extremes start at the opposite end of the scale, so the samples pull them to the values
    // really seen.
    double low = 1.0, high = 0.0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        QTest::qWait(30);
        low = std::min(low, list->barOpacity());
        high = std::max(high, list->barOpacity());
    }
    EXPECT_GE(low, 0.35);
    EXPECT_LE(high, 0.70 + 1e-9);
    // The samples are some 30 ms apart and may miss the turning points, so a swing of 0.2 is
    // enough, though the band is 0.35 wide. Bars that stand still would fail.
    EXPECT_GT(high - low, 0.2);
    // Hiding must stop the animation and showing must start it again, not just the first time.
    list->hide();
    EXPECT_FALSE(list->animating());
    list->show();
    EXPECT_TRUE(list->animating());
    delete list.data();
}

using SeenAnimationTest = ThemedHost;

// The turning rings, the skeleton and any looping animation pause whenever what they draw on cannot
// be seen (its window closed to the tray or minimised, its pane left) and go on when it is back; a
// finite one asked for out of sight goes straight to its end.
TEST_F(SeenAnimationTest, RunsOnlyWhileItsWidgetCanBeSeen) {
    auto* pane = new QWidget(&_host);
    pane->resize(200, 200);
    auto* ring = new ui::BusyRing(24, ui::ToneColor::Token::Accent, ui::BusyRing::Look::Arc, pane);
    auto* skeleton = new ui::Skeleton({}, pane);
    auto* button = new QPushButton(QStringLiteral("发送"), pane);
    ui::ButtonBusy busy(button, 14, true);
    busy.setBusy(true);
    _host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&_host));
    const auto allRunning = [&] { return ring->turning() && skeleton->animating() && busy.turning(); };
    const auto noneRunning = [&] { return !ring->turning() && !skeleton->animating() && !busy.turning(); };
    ASSERT_TRUE(allRunning());
    const struct {
        const char* what;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"window hidden", [&] { _host.hide(); }, [&] { _host.show(); }},
        {"window minimised", [&] { _host.showMinimized(); }, [&] { _host.showNormal(); }},
        {"pane not shown", [&] { pane->hide(); }, [&] { pane->show(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.away();
        EXPECT_TRUE(noneRunning());
        c.back();
        EXPECT_TRUE(test::waitUntil(allRunning, tidewick::test::kPatienceMs));
    }
    busy.setBusy(false);
    EXPECT_FALSE(busy.turning());

    // A spring asked for while the window is hidden ends at once where it would have ended.
    auto* spring = new QVariantAnimation(pane);
    spring->setDuration(500);
    spring->setStartValue(0.0);
    spring->setEndValue(1.0);
    ui::SeenAnimation* seen = new ui::SeenAnimation(spring, pane);
    _host.hide();
    seen->start();
    EXPECT_NE(spring->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(spring->currentValue().toDouble(), 1.0);
    _host.show();
    seen->start();
    EXPECT_EQ(spring->state(), QAbstractAnimation::Running);
    // Hidden half-way: it finishes instead of running on unseen.
    _host.hide();
    EXPECT_EQ(spring->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(spring->currentValue().toDouble(), 1.0);
}

TEST_F(SkeletonTest, DrawsTheBarsOfItsShape) {
    // The lists' bars and the feedback history's taller, wider-spaced ones.
    for (const ui::Skeleton::Bars bars : {ui::Skeleton::Bars{}, ui::Skeleton::Bars{3, 72, 10, 12, 320}}) {
        // This skeleton has no parent to take a theme from, so it gets its own.
        ui::Skeleton skeleton(bars);
        applyTidewickTheme(&skeleton, buildTidewickTheme(ThemeBrightness::Light));
        EXPECT_EQ(skeleton.sizeHint(), QSize(bars.width, bars.count * (bars.height + bars.gap)));
        skeleton.resize(200, skeleton.sizeHint().height());
        // The positions below serve both as widget and as image coordinates, which holds for a
        // device pixel ratio of 1.
        const QImage image = skeleton.grab().toImage();
        // The first bar's rounded corner leaves the background showing.
        const QRgb background = image.pixel(0, 0);
        // Samples the middle of each bar and of the gap below it, halfway across the 200 wide
        // widget. In the default shape bar 1 starts at 68, so it is read at 98 and its gap at 132.
        for (int i = 0; i < bars.count; ++i) {
            const int top = i * (bars.height + bars.gap);
            EXPECT_NE(image.pixel(100, top + bars.height / 2), background) << bars.height << " bar " << i;
            EXPECT_EQ(image.pixel(100, top + bars.height + bars.gap / 2), background)
                << bars.height << " gap " << i;
            EXPECT_EQ(image.pixel(100, top + bars.height - 2), image.pixel(100, top + 1))
                << bars.height << " bar " << i << " is one colour from its top to its bottom";
        }
    }
}

using EmptyStateTest = ThemedHost;

TEST_F(EmptyStateTest, ShowsTextsAsTextAndFollowsTheTheme) {
    auto* empty = new EmptyState(ui::Icon::Inbox, QStringLiteral("暂无消息"),
                                 QStringLiteral("<b>手机</b>发送后显示"), Tone::Accent, &_host);
    EXPECT_EQ(empty->title(), QStringLiteral("暂无消息"));
    EXPECT_EQ(empty->subtitle(), QStringLiteral("<b>手机</b>发送后显示"));
    // The lookup takes the last label among the children as the subtitle, so a label added after
    // it would break this test.
    const auto* subtitle = empty->findChildren<QLabel*>().last();
    // The label holds the markup in escaped form, so the tags appear as typed, while subtitle()
    // above still returns the text unchanged.
    EXPECT_TRUE(subtitle->text().contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(empty->color(), TidewickTokens::light().accent);
    // The new theme must reach a widget that already exists: its tone now gives the accent of the
    // dark tokens. The widget below is built with a plain colour, which the theme leaves alone.
    applyTidewickTheme(&_host, buildTidewickTheme(ThemeBrightness::Dark));
    EXPECT_EQ(empty->color(), TidewickTokens::dark().accent);
    auto* fixed =
        new EmptyState(ui::Icon::List, QStringLiteral("t"), QStringLiteral("s"), QColor(Qt::red), &_host);
    EXPECT_EQ(fixed->color(), QColor(Qt::red));
}

namespace {

// WCAG 2 contrast ratio of two opaque colours.
double relativeLuminance(const QColor& c) {
    // Undoes the sRGB curve for one channel between 0 and 1: a straight line near black, a power
    // above it.
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Dividing the lighter by the darker makes the order of the arguments irrelevant. The result runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
double contrast(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Checks the contrast twice for each theme, first on the colours computed from the tokens and then
// on a drawn button. The limit of 3.0 is the WCAG minimum for graphical parts of a control.
TEST(BusyRing, RingOnABusyPrimaryButtonStandsOutInBothThemes) {
    for (const ThemeBrightness b : {ThemeBrightness::Light, ThemeBrightness::Dark}) {
        const TidewickTokens t = TidewickTokens::forBrightness(b);
        EXPECT_GE(contrast(twBusyRingOnDisabledFill(t), twPrimaryDisabledFill(t)), 3.0);

        // As drawn: a primary button is disabled while its work runs, and shows the ring on its fill.
        QWidget host;
        applyTidewickTheme(&host, buildTidewickTheme(b));
        auto* row = new QHBoxLayout(&host);
        QPushButton* buttons[2] = {new QPushButton(QStringLiteral("保存 AI 配置"), &host),
                                   new QPushButton(QStringLiteral("发送文本"), &host)};
        ui::ButtonBusy* rings[2] = {nullptr, nullptr};
        for (int i = 0; i < 2; ++i) {
            setTwButtonStyle(buttons[i], TwButtonStyle::PrimaryFilled);
            rings[i] = new ui::ButtonBusy(buttons[i], i == 0 ? 18 : 16, i == 0);
            rings[i]->setRingColor(Qt::white);
            buttons[i]->setEnabled(false);
            rings[i]->setBusy(true);
            row->addWidget(buttons[i]);
        }
        host.show();
        // ASSERT ends the test if the window never appears, since the pixel checks below need a
        // button that has been laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const QImage image = buttons[0]->grab().toImage();
        // The caption is hidden: the fill and the ring are all there is.
        const QColor fill = image.pixelColor(6, image.height() / 2);
        // Confirms that the sample near the left edge hit the fill, because all contrasts below
        // are measured against it.
        EXPECT_EQ(fill.rgb(), twPrimaryDisabledFill(t).rgb());
        double best = 0;
        // Edge pixels of the ring blend with the fill and have less contrast, so the strongest
        // pixel of the whole image decides.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                best = std::max(best, contrast(image.pixelColor(x, y), fill));
            }
        }
        EXPECT_GE(best, 3.0) << (b == ThemeBrightness::Light ? "light" : "dark");
        test::saveScreenshot(&host, b == ThemeBrightness::Light ? QStringLiteral("busy_buttons_light")
                                                                : QStringLiteral("busy_buttons_dark"));
    }
}
