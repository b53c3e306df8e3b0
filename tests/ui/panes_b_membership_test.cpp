// The membership pane against the stand-in service (and a scripted server for plan lists it never
// has).

#include "controller_test_access.h"
#include "panes_b_support.h"

#include "membership_parts.h"

#include "ui/kit/busy_ring.h"
#include "ui/shell/pull_refresh_area.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

using panes::FeatureRow;
using panes::MembershipPane;
using panes::PlanCard;

struct MembershipView {
    PaneHost host;
    int supportCalls = 0;
    MembershipPane* pane = nullptr;
    explicit MembershipView(ReceiverController& c, int width = 1100) : host(width, 900) {
        pane = host.hold(new MembershipPane(c, [this] { ++supportCalls; }));
    }
};

// Both loading flags are also false before a load has begun, so a status or an error is required
// as proof that one has ended. An error left from an earlier load satisfies this too, which is why
// a test that retries must ask for more.
bool settled(ReceiverController& c) {
    return !c.membershipFeature().loading() && !c.membershipFeature().usageLoading() &&
           (c.membershipFeature().status() || c.membershipFeature().error());
}

// Counts exact path matches since the service started. The first loads are already in the total,
// so callers compare it with a count taken earlier instead of with a fixed number.
int requestsTo(const devservice::DevService& service, const QString& path) {
    int n = 0;
    for (const devservice::RequestRecord& r : service.requests()) {
        if (r.path == path) {
            ++n;
        }
    }
    return n;
}

TEST(MembershipPane, FormatsOfPricesQuantitiesAndPeriods) {
    TwMembershipPlan f;
    f.code = u"basic"_s;
    f.monthlyPriceCents = 1990;
    const TwMembershipPlan noYearly = f;
    // Prices drop the cents instead of rounding: 1990 cents is 19.90 and shows as 19.
    EXPECT_EQ(panes::planPriceText(noYearly, u"monthly"_s), u"19元/月"_s);
    // Without a yearly price the year is twelve months, multiplied before the cents are dropped:
    // 1990 * 12 = 23880 cents gives 238, while 19 * 12 would give 228.
    EXPECT_EQ(panes::planPriceText(noYearly, u"yearly"_s), u"238元/年"_s);
    f.yearlyPriceCents = 19900;
    EXPECT_EQ(panes::planPriceText(f, u"yearly"_s), u"199元/年"_s);
    f.monthlyPriceCents = 0;
    // A monthly price of 0 wins over the cycle and over the yearly price of 19900 that is still
    // set, so a free plan reads the same in both cycles.
    EXPECT_EQ(panes::planPriceText(f, u"yearly"_s), u"0元/月"_s);

    EXPECT_EQ(panes::formatAIChars(0), u"0"_s);
    EXPECT_EQ(panes::formatAIChars(50000), u"5万字"_s);
    // Only the round 50000 is shortened to units of ten thousand; 12345 is written out in full, so
    // no digits of a limit are lost.
    EXPECT_EQ(panes::formatAIChars(12345), u"12345字"_s);
    EXPECT_EQ(panes::formatPlanBytes(0), u"0"_s);
    EXPECT_EQ(panes::formatPlanBytes(10LL * 1073741824), u"10GB"_s);
    // 536870912 is half of 1073741824 (2^30), so units are binary and a fraction is kept. Zero has
    // no unit at all.
    EXPECT_EQ(panes::formatPlanBytes(536870912), u"0.5GB"_s);
    EXPECT_EQ(panes::formatMonthlyTraffic(0), u"0/月"_s);
    EXPECT_EQ(panes::formatMonthlyTraffic(1073741824), u"1GB/月"_s);

    // Noon local time keeps both instants well inside their calendar day, so the expected dates
    // don't hang on a midnight boundary.
    const qint64 march1 = QDateTime(QDate(2025, 3, 1), QTime(12, 0)).toSecsSinceEpoch();
    const qint64 april1 = QDateTime(QDate(2025, 4, 1), QTime(12, 0)).toSecsSinceEpoch();
    TwMembershipStatus m;
    m.periodStart = march1;
    m.periodEnd = april1;
    EXPECT_EQ(panes::membershipPeriodText(m), u"2025年3月1日 至 2025年4月1日"_s);
    // An end of 0 means no period: the text is empty even though the start is still set.
    m.periodEnd = 0;
    EXPECT_TRUE(panes::membershipPeriodText(m).isEmpty());
}

TEST(MembershipPane, WhileLoadingWithoutPlansOnlyTheProgressAndTheClosingCardShow) {
    Service s;
    ASSERT_TRUE(s.service.setPlan(u"medium"_s));
    Receiver r(s.url());
    s.service.delayNext(u"/api/membership/plans"_s, 1, 600);
    MembershipView v(r.c);
    // The held plans answer keeps loading() true long enough to look at the pane in that state;
    // without the delay the load could finish before the checks below.
    ASSERT_TRUE(waitUntil([&] { return r.c.membershipFeature().loading(); }));
    settle();
    EXPECT_TRUE(plansBusy(v.pane)->isVisible());
    EXPECT_FALSE(summaryGrid(v.pane)->isVisible());
    EXPECT_FALSE(errorCard(v.pane)->isVisible());
    EXPECT_TRUE(closingCard(v.pane)->isVisible());

    ASSERT_TRUE(waitUntil([&] { return settled(r.c); }));
    settle();
    EXPECT_FALSE(plansBusy(v.pane)->isVisible());
    EXPECT_TRUE(summaryGrid(v.pane)->isVisible());
    // The card lookup can give null, so this stops the test before the dereferences below.
    ASSERT_NE(freeCard(v.pane), nullptr);
    ASSERT_EQ(paidCards(v.pane).size(), 3);
    // The stand-in's default plan is "medium".
    EXPECT_TRUE(paidCards(v.pane).at(1)->current());
    EXPECT_FALSE(freeCard(v.pane)->current());
    EXPECT_EQ(paidCards(v.pane).at(1)->button()->text(), u"当前方案"_s);
    // A paid plan other than the current one can't be bought here: its button names the phone as
    // the place to upgrade and stays disabled.
    EXPECT_EQ(paidCards(v.pane).at(0)->button()->text(), u"手机端升级"_s);
    EXPECT_FALSE(paidCards(v.pane).at(0)->button()->isEnabled());
    EXPECT_EQ(currentCard(v.pane)->nameText(), u"进阶版"_s);
    EXPECT_FALSE(currentCard(v.pane)->periodText().isEmpty());
    EXPECT_EQ(statsCard(v.pane)->tileValues().size(), 4);
}

TEST(MembershipPane, OnlyFreeAndAdvancedGiveTheFreeCardAndOneFullWidthPaidCard) {
    // Three plans go in and two cards must come out: "vip" has a code the pane doesn't show,
    // although its price and permissions are those of a usable plan. The plan "advanced" allows
    // 50000 AI characters while the membership itself says 0, which lets the test tell which of
    // the two sources each card reads.
    ScriptedAccount a({planJson(u"free"_s, u"免费版"_s, 0, 0, false, false),
                       planJson(u"vip"_s, u"特别版"_s, 500, 0, true, true),
                       planJson(u"advanced"_s, u"专业版"_s, 1990, 0, true, true, 20000, 50000)},
                      membershipJson(u"advanced"_s, u"专业版"_s, true, true, 20000, 0,
                                     QDateTime::currentSecsSinceEpoch(),
                                     QDateTime::currentSecsSinceEpoch() + 86400 * 30));
    Receiver r(a.url());
    MembershipView v(r.c);
    // The card is part of the condition because the cards are built in response to the feature's
    // state and may come a moment after it.
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && freeCard(v.pane); }));
    settle();
    ASSERT_EQ(paidCards(v.pane).size(), 1);
    PlanCard* advanced = paidCards(v.pane).first();
    EXPECT_EQ(advanced->plan().code, u"advanced"_s);
    EXPECT_TRUE(advanced->current());
    // With a single paid plan its card has no neighbour to share the row with, so it is as wide as
    // the free card.
    EXPECT_EQ(advanced->width(), freeCard(v.pane)->width());
    EXPECT_TRUE(freeCard(v.pane)->featured());
    // The free card has no tabs, as there is no billing cycle to choose; code that walks over the
    // cards must expect null here.
    EXPECT_EQ(freeCard(v.pane)->tabs(), nullptr);
    // The "vip" plan is nowhere.
    for (PlanCard* card : v.pane->findChildren<PlanCard*>()) {
        EXPECT_NE(card->plan().code, u"vip"_s);
    }
    // AI row of a plan with AI, and the current card without its AI line (limit 0 in the membership).
    EXPECT_EQ(advanced->features().at(7)->value(), u"5万字/月"_s);
    // Index 7, counted from 0, is the AI row. A feature row added before it shifts this index in
    // all four checks.
    EXPECT_EQ(advanced->features().at(7)->mark(), FeatureRow::Mark::Yes);
    EXPECT_EQ(freeCard(v.pane)->features().at(7)->value(), u"不支持"_s);
    EXPECT_EQ(freeCard(v.pane)->features().at(7)->mark(), FeatureRow::Mark::No);
    for (const QString& line : currentCard(v.pane)->lines()) {
        EXPECT_FALSE(line.contains(u"AI"_s)) << line.toStdString();
    }
    // The numbers come from the scripted membership: 2 uplink, 1 downlink, 3 used of a daily limit
    // of 100.
    EXPECT_EQ(currentCard(v.pane)->lines().first(), u"今日消息：上行 2 · 下发 1 · 合计 3/100"_s);
}

TEST(MembershipPane, YearlyOnOnePaidCardSwitchesEveryPaidCard) {
    // "basic" has no yearly price and "medium" has one, so the switch to yearly shows both the
    // computed price and the given one.
    ScriptedAccount a({planJson(u"free"_s, u"免费版"_s, 0, 0, false, false),
                       planJson(u"basic"_s, u"基础版"_s, 1990, 0, true, true),
                       planJson(u"medium"_s, u"进阶版"_s, 2990, 29900, true, true)},
                      membershipJson(u"basic"_s, u"基础版"_s, true, true, 2000));
    Receiver r(a.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && paidCards(v.pane).size() == 2; }));
    settle();
    EXPECT_EQ(paidCards(v.pane).at(0)->priceText(), u"19元/月"_s);
    EXPECT_EQ(paidCards(v.pane).at(1)->priceText(), u"29元/月"_s);
    // The membership is on "basic", so its tabs are highlighted and those of "medium" are not.
    EXPECT_TRUE(paidCards(v.pane).at(0)->tabs()->highlighted());
    EXPECT_FALSE(paidCards(v.pane).at(1)->tabs()->highlighted());

    // "年付" on the second card.
    panes::BillingTabs* tabs = paidCards(v.pane).at(1)->tabs();
    // Segment 1 is the second half of the tabs, the yearly one. The click goes through real mouse
    // handling at a position taken from the widget, so it doesn't depend on the font or the width.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(1).center());
    settle();
    EXPECT_EQ(v.pane->billingCycle(), u"yearly"_s);
    // The cards are looked up again after the click instead of being kept from before it, so the
    // checks also hold if the pane replaces them.
    ASSERT_EQ(paidCards(v.pane).size(), 2);
    EXPECT_EQ(paidCards(v.pane).at(0)->priceText(), u"238元/年"_s);
    EXPECT_EQ(paidCards(v.pane).at(1)->priceText(), u"299元/年"_s);
    EXPECT_EQ(paidCards(v.pane).at(0)->tabs()->cycle(), u"yearly"_s);
    EXPECT_EQ(freeCard(v.pane)->priceText(), u"0元/月"_s);
    EXPECT_EQ(freeCard(v.pane)->tabs(), nullptr);
}

TEST(MembershipPane, PlanCardsStayThroughOtherChangesAndAreBuiltAgainForANewMembership) {
    Service s;
    Receiver r(s.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && !paidCards(v.pane).isEmpty(); }));
    settle();
    // A QPointer becomes null when its widget is destroyed. That tells a kept card from a new one
    // even if the new one were allocated at the old address.
    const QPointer<PlanCard> card = paidCards(v.pane).first();
    const QPointer<QWidget> current = currentCard(v.pane);
    // Changes of other parts of the state redraw the pane but keep its cards.
    r.c.log(LogLevel::Info, u"unrelated"_s);
    ReceiverControllerTestAccess::pushMessage(r.c, 0, u"unrelated"_s, u"text"_s, {}, {}, 0);
    settle();
    EXPECT_EQ(paidCards(v.pane).first(), card.data());
    EXPECT_EQ(currentCard(v.pane), current.data());
    // A new load of the membership builds them again.
    runTask(r.c.membershipFeature().load());
    // settle() also delivers deferred deletes, so cards dropped through deleteLater are really
    // gone before the null checks.
    settle();
    EXPECT_TRUE(card.isNull());
    EXPECT_TRUE(current.isNull());
    EXPECT_FALSE(paidCards(v.pane).isEmpty());
}

TEST(MembershipPane, NoMembershipAndNoErrorShowsThePlansWithTheFreeCardCurrent) {
    ScriptedAccount a({planJson(u"free"_s, u"免费版"_s, 0, 0, false, false),
                       planJson(u"basic"_s, u"基础版"_s, 990, 9900, true, true)},
                      R"({"membership":null})");
    Receiver r(a.url());
    MembershipView v(r.c);
    // settled() can't be used here: a null membership leaves neither a status nor an error, so it
    // would stay false until the wait timed out. Arrived plans are the sign that the load is over.
    ASSERT_TRUE(waitUntil(
        [&] { return !r.c.membershipFeature().loading() && !r.c.membershipFeature().plans().isEmpty(); }));
    settle();
    EXPECT_FALSE(r.c.membershipFeature().status().has_value());
    EXPECT_FALSE(errorCard(v.pane)->isVisible());
    EXPECT_FALSE(summaryGrid(v.pane)->isVisible());
    ASSERT_NE(freeCard(v.pane), nullptr);
    // Without a membership the account counts as free, so the free card takes the mark of the
    // current plan.
    EXPECT_TRUE(freeCard(v.pane)->current());
    EXPECT_EQ(freeCard(v.pane)->button()->text(), u"当前方案"_s);
    EXPECT_TRUE(closingCard(v.pane)->isVisible());
}

TEST(MembershipPane, FreeMembershipShowsNoPeriodEvenWithPeriodFields) {
    // Both period fields are non-zero, so the empty text must come from the free plan and not from
    // a missing end.
    ScriptedAccount a({planJson(u"free"_s, u"免费版"_s, 0, 0, false, false)},
                      membershipJson(u"free"_s, u"免费版"_s, false, false, 500, 0, 1740000000, 1750000000));
    Receiver r(a.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && currentCard(v.pane); }));
    EXPECT_TRUE(currentCard(v.pane)->periodText().isEmpty());
}

TEST(MembershipPane, SummaryCardsStackBelow860AndStandSideBySideFrom860) {
    Service s;
    Receiver r(s.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && currentCard(v.pane); }));
    settle();
    panes::MembershipSummaryGrid* grid = summaryGrid(v.pane);
    // The window's width minus the grid's: what the margins, the scroll bar and the gaps take.
    const int around = v.host.window.width() - grid->width();
    for (const int width : {859, 860}) {
        // The surroundings are taken to need the same width at each size, so the grid gets exactly
        // the wanted one. The assertion after the resize stops the test if that no longer holds.
        v.host.window.resize(width + around, v.host.window.height());
        settle();
        ASSERT_EQ(grid->width(), width);
        const QRect current = grid->currentCard()->geometry();
        const QRect stats = grid->statsCard()->geometry();
        if (width == 859) {
            EXPECT_FALSE(grid->sideBySide());
            EXPECT_EQ(current.width(), 859);
            // QRect::bottom() and right() name the last pixel inside the rectangle, hence the + 1
            // before the gap of 12.
            EXPECT_EQ(stats.top(), current.bottom() + 1 + 12);
        } else {
            EXPECT_TRUE(grid->sideBySide());
            EXPECT_EQ(current.top(), stats.top());
            EXPECT_EQ(current.height(), stats.height());
            EXPECT_EQ(stats.left(), current.right() + 1 + 12);
            // 4 : 7.
            EXPECT_NEAR(double(current.width()) / stats.width(), 4.0 / 7.0, 0.01);
        }
    }
}

TEST(MembershipPane, ErrorCardRetriesAndStatisticsErrorsStayInTheirCard) {
    Service s;
    Receiver r(s.url());
    // Each failure is used up by one request, so the next request to the same path succeeds. That
    // is what lets the retry and the refresh further down work.
    s.service.failNext(u"/api/membership/plans"_s, 1, 500, u"会员服务维护中"_s);
    s.service.failNext(u"/api/agent/usage/stats"_s, 1, 500, u"统计服务维护中"_s);
    MembershipView v(r.c);
    ASSERT_TRUE(
        waitUntil([&] { return r.c.membershipFeature().error() && r.c.membershipFeature().usageError(); }));
    settle();
    EXPECT_TRUE(errorCard(v.pane)->isVisible());
    EXPECT_EQ(errorLabel(v.pane)->text(), *r.c.membershipFeature().error());
    EXPECT_FALSE(summaryGrid(v.pane)->isVisible());

    // The retry loads the membership but not the statistics: the usage error must still be there
    // afterwards for the check of the statistics card.
    click(retryButton(v.pane));
    // The old error alone could satisfy settled() before the retry has got anywhere, so the wait
    // also asks for a status.
    ASSERT_TRUE(waitUntil([&] { return settled(r.c) && r.c.membershipFeature().status().has_value(); }));
    settle();
    EXPECT_FALSE(errorCard(v.pane)->isVisible());
    EXPECT_TRUE(summaryGrid(v.pane)->isVisible());
    // The statistics error is the body of its card; refresh and the period menu stay usable.
    EXPECT_EQ(statsCard(v.pane)->bodyMessage(), *r.c.membershipFeature().usageError());
    EXPECT_TRUE(statsCard(v.pane)->periodButton()->isEnabled());
    click(statsCard(v.pane)->refreshButton());
    ASSERT_TRUE(waitUntil([&] {
        return !r.c.membershipFeature().usageLoading() && r.c.membershipFeature().usage().has_value();
    }));
    settle();
    EXPECT_TRUE(statsCard(v.pane)->bodyMessage().isEmpty());
}

TEST(MembershipPane, PeriodMenuMarksThePeriodAndChangesIt) {
    Service s;
    Receiver r(s.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c); }));
    // The menu is built without a parent, so the unique_ptr owns it. It is never shown, since an
    // open popup would wait for input; its actions are triggered directly.
    std::unique_ptr<QMenu> menu(statsCard(v.pane)->buildPeriodMenu(nullptr));
    QStringList texts;
    for (QAction* a : menu->actions()) {
        texts.append(a->isSeparator() ? u"-"_s : a->text());
    }
    EXPECT_EQ(texts, QStringList(
                         {u"上一期"_s, u"回到当前"_s, u"下一期"_s, u"-"_s, u"按日"_s, u"按月"_s, u"按年"_s}));
    // The separator takes index 3, so 4 is by day and 5 is by month. The current period is marked
    // twice, with bold text and an icon, and day is the one set at the start.
    EXPECT_TRUE(menu->actions().at(4)->font().bold());
    EXPECT_FALSE(menu->actions().at(4)->icon().isNull());
    EXPECT_TRUE(menu->actions().at(5)->icon().isNull());
    menu->actions().at(5)->trigger();
    // The period changes as soon as the action is triggered, before the new statistics have
    // arrived.
    EXPECT_EQ(r.c.membershipFeature().usagePeriod(), u"month"_s);
    ASSERT_TRUE(waitUntil([&] { return !r.c.membershipFeature().usageLoading(); }));
    settle();
    EXPECT_EQ(statsCard(v.pane)->periodLabel(), r.c.membershipFeature().usagePeriodLabel());
    EXPECT_EQ(statsCard(v.pane)->periodButton()->toolTip(), u"选择统计日期"_s);

    click(supportButton(v.pane));
    EXPECT_EQ(v.supportCalls, 1);
}

TEST(MembershipPane, PullingDownWithTheMouseOrTheWheelRefreshesBoth) {
    Service s;
    Receiver r(s.url());
    MembershipView v(r.c);
    ASSERT_TRUE(waitUntil([&] { return settled(r.c); }));
    settle();
    panes::PullRefreshArea* area = scrollArea(v.pane);
    // The pull gestures below start from the top of the content, so the area must not be scrolled.
    ASSERT_EQ(area->verticalScrollBar()->value(), 0);
    const int membershipBefore = requestsTo(s.service, u"/api/agent/membership"_s);
    const int statsBefore = requestsTo(s.service, u"/api/agent/usage/stats"_s);

    // A short drag springs back without a refresh.
    QWidget* target = area->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseMove(target, QPoint(40, 80));
    EXPECT_GT(area->pullDistance(), 0);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(40, 80));
    EXPECT_FALSE(area->refreshing());
    // The spring back takes time. The next drag must start from 0, or what is left of this one
    // would add to its distance.
    ASSERT_TRUE(waitUntil([&] { return area->pullDistance() == 0; }));

    // A long drag refreshes on release; the indicator ends when both loads have finished.
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(40, 30));
    // Seven moves of 30 pixels take the pointer from y = 30 to 240, against 50 pixels in the short
    // drag.
    for (int y = 60; y <= 240; y += 30) {
        QTest::mouseMove(target, QPoint(40, y));
    }
    EXPECT_GE(area->pullDistance(), panes::PullRefreshArea::kThreshold);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(40, 240));
    EXPECT_TRUE(area->refreshing());
    ASSERT_TRUE(waitUntil([&] { return !area->refreshing(); }));
    // The counts were taken before the short drag, so exactly one more request also proves that
    // the short drag sent none.
    EXPECT_EQ(requestsTo(s.service, u"/api/agent/membership"_s), membershipBefore + 1);
    EXPECT_EQ(requestsTo(s.service, u"/api/agent/usage/stats"_s), statsBefore + 1);

    // Scrolling up past the top with the wheel.
    for (int i = 0; i < 4 && !area->refreshing(); ++i) {
        // An angle delta of 120 is one notch of a common wheel, and positive means up. The loop
        // stops at the notch that starts the refresh and gives up after four.
        QWheelEvent wheel(QPointF(40, 40), area->viewport()->mapToGlobal(QPointF(40, 40)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
    }
    EXPECT_TRUE(area->refreshing());
    ASSERT_TRUE(waitUntil([&] { return !area->refreshing(); }));
    EXPECT_EQ(requestsTo(s.service, u"/api/agent/membership"_s), membershipBefore + 2);
    EXPECT_EQ(requestsTo(s.service, u"/api/agent/usage/stats"_s), statsBefore + 2);
}

} // namespace
} // namespace tidewick::test
