// The session's read-idle check against jumps of the wall clock. The test runs with libfaketime
// preloaded (see reliability.tests.cmake): the offset file it names moves the wall clock while the
// monotonic clock runs on undisturbed, the way a user's clock change or a time sync does.

#include "controller_fixture.h"
#include "dev_service.h"
#include "fault_relay.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;
using tidewick::devservice::DevService;

namespace {

const QString kIdleLine = u"WebSocket 读空闲超时，准备重连"_s;

class WallClock {
public:
    WallClock() {
        set("+0");
        _wall0 = QDateTime::currentMSecsSinceEpoch();
        _mono0 = std::chrono::steady_clock::now();
    }
    ~WallClock() { set("+0"); }

    // Moves the wall clock by `offset` from real time (libfaketime's relative form: "+1h", "-1h").
    // Callers check offsetSeconds() afterwards: a move that did not take would prove nothing.
    static void set(const char* offset) {
        const QString path = qEnvironmentVariable("FAKETIME_TIMESTAMP_FILE");
        ASSERT_FALSE(path.isEmpty()) << "run with libfaketime preloaded (FAKETIME_TIMESTAMP_FILE unset)";
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(QByteArray(offset) + '\n');
    }

    // How far the wall clock now stands from real time, in seconds.
    double offsetSeconds() const {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _mono0)
                .count();
        return (QDateTime::currentMSecsSinceEpoch() - (_wall0 + elapsed)) / 1000.0;
    }

private:
    qint64 _wall0 = 0;
    std::chrono::steady_clock::time_point _mono0;
};

ControllerTimings idleTimings() {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.reconnectDelay = std::chrono::milliseconds(300);
    t.idleCheck = std::chrono::milliseconds(50);
    t.idleLimit = std::chrono::milliseconds(1500);
    return t;
}

} // namespace

TEST(WallClockJump, NeitherTriggersNorSuppressesTheIdleCheck) {
    WallClock clock;
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    FaultRelay relay(service.port());
    ASSERT_NE(relay.start(), 0);
    ControllerTimings t = idleTimings();
    t.keepAlive = std::chrono::milliseconds(150); // the answers keep a healthy link busy
    ControllerFixture f(t);
    ReceiverController& c = *f.controller;
    runTask(c.enroll(service.createPairingCode(), relay.baseUrl()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));

    // A healthy link stays up while the wall clock leaps an hour ahead and an hour back.
    for (const char* offset : {"+1h", "-1h"}) {
        clock.set(offset);
        EXPECT_NEAR(std::abs(clock.offsetSeconds()), 3600.0, 5.0)
            << offset << ": the wall clock did not move";
        QTest::qWait(3200); // more than twice the idle limit
        EXPECT_EQ(timesLogged(c, kIdleLine), 0) << "idle check fired after a jump of " << offset;
        EXPECT_EQ(c.status().stage, SessionStage::Connected) << offset;
        EXPECT_EQ(timesLogged(c, u"WebSocket 已连接"_s), 1)
            << "the link was replaced after a jump of " << offset;
    }

    // A silent link is still closed once the idle limit has passed, the wall clock an hour behind.
    relay.setStalled(true);
    clock.set("-2h");
    EXPECT_NEAR(clock.offsetSeconds(), -7200.0, 5.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timesLogged(c, kIdleLine) > 0; }, tidewick::test::kPatienceMs))
        << "a backward jump suppressed the idle check";
    relay.setStalled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
}
