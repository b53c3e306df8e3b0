// The reconnection delay and the choice of the failures that get a line, with a random source of the
// test's own.

#include "features/session/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace tidewick;
using namespace std::chrono_literals;

namespace {

// The delays after the first `count` failures, each drawn with `r`.
std::vector<qint64> delays(int count, double r, BackoffSettings settings = {}) {
    ReconnectBackoff backoff(settings, [r] { return r; });
    std::vector<qint64> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(backoff.failed().count());
    }
    return out;
}

} // namespace

TEST(ReconnectBackoff, FiveFailuresKeepTheBaseThenTheDelayDoublesWithinItsUpperHalfUpToTheCap) {
    struct Case {
        const char* name;
        double r;
        std::vector<qint64> expected;
    };
    const Case cases[] = {
        // Steps 4, 8, 16, 32 → 30 s: the least draw is half a step, never below the base.
        {"least", 0.0, {2000, 2000, 2000, 2000, 2000, 2000, 4000, 8000, 15000, 15000, 15000}},
        {"middle", 0.5, {2000, 2000, 2000, 2000, 2000, 3000, 6000, 12000, 22500, 22500, 22500}},
        {"most", 0.9999, {2000, 2000, 2000, 2000, 2000, 3999, 7999, 15999, 29998, 29998, 29998}},
        // A source out of its range is held to it: never beyond the cap.
        {"beyond", 7.0, {2000, 2000, 2000, 2000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delays(11, c.r), c.expected);
    }
}

TEST(ReconnectBackoff, ManyFailuresStayAtTheCapAndAResetStartsOver) {
    ReconnectBackoff backoff({}, [] { return 0.9999; });
    for (int i = 0; i < 10'000; ++i) {
        const auto d = backoff.failed();
        ASSERT_GE(d, 2000ms);
        ASSERT_LE(d, 30000ms);
    }
    EXPECT_EQ(backoff.failures(), 10'000);
    backoff.reset();
    EXPECT_EQ(backoff.failures(), 0);
    EXPECT_EQ(backoff.failed(), 2000ms);
}

TEST(ReconnectBackoff, ARefusingServiceGetsAtMostAboutTwelveAttemptsInTheFirstMinute) {
    // Whatever the draws, the delays alone (attempts taking no time at all) allow no more.
    for (double r : {0.0, 0.3, 0.9999}) {
        ReconnectBackoff backoff({}, [r] { return r; });
        qint64 at = 0;
        int attempts = 0;
        while (at < 60'000) {
            ++attempts;
            at += backoff.failed().count();
        }
        EXPECT_LE(attempts, 12) << r;
        EXPECT_GE(attempts, 8) << r;
    }
}

TEST(ReconnectBackoff, OtherSettingsAreHonoured) {
    EXPECT_EQ(delays(4, 0.0, {.base = 100ms, .steadyFailures = 0, .cap = 500ms}),
              (std::vector<qint64>{100, 200, 250, 250}));
    // A cap below the base is the base.
    EXPECT_EQ(delays(7, 0.5, {.base = 100ms, .steadyFailures = 5, .cap = 10ms}),
              (std::vector<qint64>{100, 100, 100, 100, 100, 100, 100}));
}

TEST(FailureLogSchedule, TheFirstThenEveryDoublingAnyNewTextAndOneAnHour) {
    FailureLogSchedule schedule;
    std::vector<int> logged;
    for (int n = 1; n <= 40; ++n) {
        if (schedule.shouldLog(n, QStringLiteral("refused"), 1s)) {
            logged.push_back(n);
        }
    }
    EXPECT_EQ(logged, (std::vector<int>{1, 2, 4, 8, 16, 32}));

    // Another text is logged at once, and so is the same one after an hour without a line.
    EXPECT_TRUE(schedule.shouldLog(41, QStringLiteral("timed out"), 1s));
    EXPECT_FALSE(schedule.shouldLog(42, QStringLiteral("timed out"), 1s));
    EXPECT_TRUE(schedule.shouldLog(43, QStringLiteral("timed out"), FailureLogSchedule::maxSpacing));
    EXPECT_TRUE(schedule.shouldLog(64, QStringLiteral("timed out"), 1s));

    schedule.reset();
    EXPECT_TRUE(schedule.shouldLog(1, QStringLiteral("timed out"), 1s));
    EXPECT_TRUE(schedule.shouldLog(2, QStringLiteral("timed out"), 1s));
    EXPECT_FALSE(schedule.shouldLog(3, QStringLiteral("timed out"), 1s));
}
