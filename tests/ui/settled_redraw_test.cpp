// A screen's redraw follows only the signals it names, once for the changes of a moment.

#include "controller_fixture.h"
#include "receiver/receiver_controller.h"
#include "ui/kit/settled_redraw.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

struct Follower {
    QWidget screen;
    int redraws = 0;
    ui::SettledRedraw* redraw;
    explicit Follower(ReceiverController& c)
        : redraw(new ui::SettledRedraw(c, &screen, [this] { ++redraws; })) {}
};

TEST(SettledRedraw, RedrawsOnlyForTheSignalsItFollows) {
    ControllerFixture f;
    f.load();
    ReceiverController& c = *f.controller;
    Follower membership(c);
    membership.redraw->follow(&c.membershipFeature(), &MembershipFeature::membershipStateChanged);
    Follower log(c);
    log.redraw->follow(&c.runLogFeature(), &RunLogFeature::logPrepended);
    Follower config(c);
    config.redraw->follow(&c, &ReceiverController::configChanged);

    // A run-log line and a cleared error: the log's follower only.
    c.log(LogLevel::Info, u"一行运行日志"_s);
    c.clearError();
    EXPECT_EQ(membership.redraws, 0);
    EXPECT_EQ(log.redraws, 1);
    EXPECT_EQ(config.redraws, 0);

    // The membership's state (a load of the statistics, refused unpaired): its follower, at least
    // once; the configuration's follower still not.
    c.membershipFeature().resetUsagePeriod();
    EXPECT_GE(membership.redraws, 1);
    EXPECT_EQ(config.redraws, 0);

    // Another delivery mode: the configuration's follower.
    runTask(c.setDeliveryMode(DeliveryMode::ManualCopy));
    EXPECT_EQ(config.redraws, 1);
}

TEST(SettledRedraw, OneRedrawForTheChangesOfAMomentAndNoneOnceTheScreenIsGone) {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.changeNotification = std::chrono::milliseconds(10);
    t.changeNotificationSpacing = std::chrono::milliseconds(10);
    ControllerFixture f(t);
    f.load();
    ReceiverController& c = *f.controller;
    QTest::qWait(50); // what loading told is settled
    QSignalSpy settled(&c, &ReceiverController::changesSettled);
    auto follower = std::make_unique<Follower>(c);
    follower->redraw->follow(&c, &ReceiverController::statusChanged);

    settled.clear();
    for (int i = 0; i < 3; ++i) {
        c.log(LogLevel::Info, u"第 %1 行"_s.arg(i));
    }
    EXPECT_EQ(follower->redraws, 0); // not before the moment is settled
    ASSERT_TRUE(settled.wait(1000));
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(follower->redraws, 1);

    // The redraw ends with its screen: a later change calls nothing that is gone.
    follower.reset();
    settled.clear();
    c.log(LogLevel::Info, u"再一行"_s);
    EXPECT_TRUE(settled.wait(1000));
}

} // namespace
} // namespace tidewick::test
