#include "core/usage_period.h"
#include "test_support.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace Qt::StringLiterals;

// These tests run with central European time (TZ=CET-1CEST,M3.5.0,M10.5.0/3), which has
// daylight-saving changes.
namespace {

QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace

TEST(UsagePeriod, OnlyTheThreeKnownPeriods) {
    EXPECT_TRUE(isUsageStatsPeriod(u"day"_s));
    EXPECT_TRUE(isUsageStatsPeriod(u"month"_s));
    EXPECT_TRUE(isUsageStatsPeriod(u"year"_s));
    EXPECT_FALSE(isUsageStatsPeriod(u"week"_s));
    EXPECT_FALSE(isUsageStatsPeriod(u"Day"_s));
    EXPECT_FALSE(isUsageStatsPeriod(u" day"_s));
}

TEST(UsagePeriod, DateParameterAndLabel) {
    struct Case {
        const char* period;
        QDateTime anchor;
        const char* param;
        const char* label;
    };
    const Case cases[] = {
        {"year", local(2025, 3, 7, 15), "2025", "2025 年"},
        {"month", local(2025, 3, 7, 15), "2025-03", "2025 年 3 月"},
        {"day", local(2025, 3, 7, 15), "2025-03-07", "2025 年 3 月 7 日"},
        {"anything", local(2025, 12, 31, 23, 59), "2025-12-31", "2025 年 12 月 31 日"},
        {"day", local(987, 1, 2), "987-01-02", "987 年 1 月 2 日"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usageStatsDateParam(QString::fromUtf8(c.period), c.anchor), QString::fromUtf8(c.param))
            << c.period;
        EXPECT_EQ(usageStatsPeriodLabel(QString::fromUtf8(c.period), c.anchor), QString::fromUtf8(c.label))
            << c.period;
    }
    // A UTC instant is shown by its local calendar day (23:30 UTC is already the next day in Berlin).
    const QDateTime utc(QDate(2025, 3, 7), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(usageStatsDateParam(u"day"_s, utc), u"2025-03-08");
}

TEST(UsagePeriod, MonthsCarryAcrossYears) {
    struct Case {
        QDateTime anchor;
        qint64 delta;
        QDateTime expected;
    };
    const Case cases[] = {
        {local(2025, 1, 15, 10), -1, local(2024, 12, 1)}, {local(2025, 12, 31, 23), 1, local(2026, 1, 1)},
        {local(2025, 3, 31, 8), 1, local(2025, 4, 1)},    {local(2025, 3, 7), -14, local(2024, 1, 1)},
        {local(2025, 3, 7), -15, local(2023, 12, 1)},     {local(2025, 3, 7), 22, local(2027, 1, 1)},
        {local(2025, 3, 7), 0, local(2025, 3, 1)},
    };
    for (const auto& c : cases) {
        const QDateTime moved = moveUsageStatsAnchor(u"month"_s, c.anchor, c.delta);
        EXPECT_EQ(moved, c.expected) << c.anchor.toString(Qt::ISODate).toStdString() << " " << c.delta;
        EXPECT_EQ(moved.time(), QTime(0, 0));
    }
    EXPECT_EQ(usageStatsDateParam(u"month"_s, moveUsageStatsAnchor(u"month"_s, local(2025, 1, 15), -1)),
              u"2024-12");
    EXPECT_EQ(usageStatsPeriodLabel(u"month"_s, moveUsageStatsAnchor(u"month"_s, local(2025, 1, 15), -1)),
              u"2024 年 12 月");
}

TEST(UsagePeriod, YearsGoToFirstOfJanuary) {
    const QDateTime next = moveUsageStatsAnchor(u"year"_s, local(2025, 6, 30, 18), 1);
    EXPECT_EQ(next, local(2026, 1, 1));
    EXPECT_EQ(usageStatsDateParam(u"year"_s, next), u"2026");
    EXPECT_EQ(moveUsageStatsAnchor(u"year"_s, local(2025, 6, 30), -3), local(2022, 1, 1));
}

TEST(UsagePeriod, DaysMoveByExactly24Hours) {
    // An ordinary day keeps its time of day.
    EXPECT_EQ(moveUsageStatsAnchor(u"day"_s, local(2025, 3, 7, 9, 30), 1), local(2025, 3, 8, 9, 30));
    EXPECT_EQ(moveUsageStatsAnchor(u"day"_s, local(2025, 1, 1, 9, 30), -1), local(2024, 12, 31, 9, 30));
    // Across the spring change (30 March 2025 in Berlin) the move is still 24 hours of real time.
    const QDateTime before = local(2025, 3, 29, 12);
    const QDateTime after = moveUsageStatsAnchor(u"day"_s, before, 1);
    EXPECT_EQ(before.secsTo(after), 24 * 3600);
    EXPECT_EQ(usageStatsDateParam(u"day"_s, after), u"2025-03-30");
    const QDateTime back = moveUsageStatsAnchor(u"day"_s, after, -1);
    EXPECT_EQ(back, before);
    EXPECT_EQ(moveUsageStatsAnchor(u"day"_s, before, -30).secsTo(before), 30 * 24 * 3600);
}
