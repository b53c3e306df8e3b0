/*
 * Checks the text that the display helpers make from record fields: timestamps, day keys, page
 * ranges, status and shortcut labels, byte sizes and attachment links. The tests call the helpers
 * directly with fixed input and compare whole strings, so they share no state and need no order.
 * Many rows cover input that can't be read, where the helper hands the text back or falls back to
 * a fixed label. The tables stream their input into the failure message, so a failed row names
 * itself.
 */
#include "core/record_words.h"
#include "core/util/formatters.h"
#include "core/util/terminal_labels.h"
#include "test_support.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace tidewick;

// An offset is converted to UTC, so 01:05:03+0200 lands on the day before at 23:05:03, while text
// without an offset keeps its clock time. Input that breaks the format or names an impossible
// date, hour or offset comes back unchanged.
TEST(Formatters, DateTime) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-07T09:05:03.123456", "03-07 09:05:03"},
        {"2025-03-07", "03-07 00:00:00"},
        {"2025-12-31 23:59:58", "12-31 23:59:58"},
        {"2025-03-07T09:05:03Z", "03-07 09:05:03"},
        {"2025-03-07T09:05:03+08:00", "03-07 01:05:03"},
        {"2025-03-07T01:05:03-02:00", "03-07 03:05:03"},
        {"2025-03-07T01:05:03+0200", "03-06 23:05:03"},
        {"2025-03-07T01:05:03-02", "03-07 03:05:03"},
        {" 2025-03-07 09:05 ", "03-07 09:05:00"},
        {"2025-03-07 Z", "03-07 00:00:00"},
        {"2025-03-07T09:05:03,5", "03-07 09:05:03"},
        {"12025-03-07T09:05:03", "03-07 09:05:03"},
        {"not a date", "not a date"},
        {"2025-02-30T00:00:00", "2025-02-30T00:00:00"},
        {"2025-03-07T24:00:00", "2025-03-07T24:00:00"},
        {"2025-03-07T09:05:03+24:00", "2025-03-07T09:05:03+24:00"},
        {"2025-03-07T09:05:03.", "2025-03-07T09:05:03."},
        {"2025-03-07T09:05:", "2025-03-07T09:05:"},
        {"2025-03-07T09", "2025-03-07T09"},
        {"2025-03-071", "2025-03-071"},
        {"2025-3-07", "2025-3-07"},
        {"2025-03-07T09:05:03+083", "2025-03-07T09:05:03+083"},
        {"2025-03-07 x", "2025-03-07 x"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(formatDateTime(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

TEST(Formatters, DayKeys) {
    EXPECT_EQ(formatMessageDayLabel(QStringLiteral("2025-03-07")), QStringLiteral("2025年3月7日"));
    EXPECT_EQ(formatMessageDayLabel(QStringLiteral("2025-3-7")), QStringLiteral("2025年3月7日"));
    EXPECT_EQ(formatMessageDayLabel(QStringLiteral(" 2025 - 3 - 7 ")), QStringLiteral("2025年3月7日"));
    EXPECT_EQ(formatMessageDayLabel(QStringLiteral("2025-03")), QStringLiteral("2025-03"));
    EXPECT_EQ(formatMessageDayLabel(QStringLiteral("2025-ab-01")), QStringLiteral("2025-ab-01"));
    // Out-of-range parts roll over here, unlike in formatDateTime: month 13 of 2024 is January
    // 2025, and day 0 is the last day of the month before. February 2025 has 28 days, so day 30
    // becomes March 2; leap year 2024 gives March 1.
    EXPECT_EQ(parseMessageDayKey(QStringLiteral("2024-13-01")), QDate(2025, 1, 1));
    EXPECT_EQ(parseMessageDayKey(QStringLiteral("2025-02-30")), QDate(2025, 3, 2));
    EXPECT_EQ(parseMessageDayKey(QStringLiteral("2024-02-30")), QDate(2024, 3, 1));
    EXPECT_EQ(parseMessageDayKey(QStringLiteral("2025-03-00")), QDate(2025, 2, 28));
    EXPECT_FALSE(parseMessageDayKey(QStringLiteral("2025-03-07-01")).has_value());
}

TEST(Formatters, PageRange) {
    EXPECT_EQ(pageRangeLabel(1, 20, 0), QStringLiteral("0-0"));
    EXPECT_EQ(pageRangeLabel(1, 20, 5), QStringLiteral("1-5"));
    // Page 3 starts at (3 - 1) * 20 + 1 = 41, and its end is cut from 60 to the total of 41.
    EXPECT_EQ(pageRangeLabel(3, 20, 41), QStringLiteral("41-41"));
    EXPECT_EQ(pageRangeLabel(2, 100, 250), QStringLiteral("101-200"));
}

TEST(Formatters, Labels) {
    EXPECT_EQ(statusLabel(QStringLiteral("all")), QStringLiteral("全部"));
    EXPECT_EQ(statusLabel(QStringLiteral("copied")), QStringLiteral("已复制"));
    EXPECT_EQ(statusLabel(QStringLiteral("weird")), QStringLiteral("weird"));
    EXPECT_EQ(logLevelLabel(QStringLiteral("warn")), QStringLiteral("警告"));
    EXPECT_EQ(logLevelLabel(QStringLiteral("trace")), QStringLiteral("TRACE"));
    EXPECT_EQ(stageLabel(SessionStage::AwaitingEnrollCode), QStringLiteral("等待绑定"));
    EXPECT_EQ(stageLabel(SessionStage::Unbound), QStringLiteral("unbound"));
    EXPECT_EQ(labelPasteShortcut(QStringLiteral("ctrl_v")), QStringLiteral("Ctrl + V"));
    // The match is case-sensitive; an unknown or null value shows the Ctrl + Shift + V label.
    EXPECT_EQ(labelPasteShortcut(QStringLiteral("CTRL_V")), QStringLiteral("Ctrl + Shift + V"));
    EXPECT_EQ(labelPasteShortcut(QString()), QStringLiteral("Ctrl + Shift + V"));
}

TEST(Formatters, Sizes) {
    const qint64 tb = 1024LL * 1024 * 1024 * 1024;
    // A whole number loses its decimal, and TB is the largest unit, so 5 * 1024 TB stays 5120TB.
    const std::pair<qint64, const char*> display[] = {
        {0, "0"},        {-5, "0"},           {512, "512B"},         {1023, "1023B"},           {1024, "1KB"},
        {1536, "1.5KB"}, {1073741824, "1GB"}, {1610612736, "1.5GB"}, {5 * tb * 1024, "5120TB"},
    };
    for (const auto& [n, text] : display) {
        EXPECT_EQ(formatBytesForDisplay(n), QString::fromUtf8(text)) << n;
    }
    // This helper keeps one decimal from KB upwards, stops at GB and gives no text for 0.
    const std::pair<qint64, const char*> file[] = {
        {0, ""}, {512, "512B"}, {1024, "1.0KB"}, {2048, "2.0KB"}, {1572864, "1.5MB"}, {5 * tb, "5120.0GB"},
    };
    for (const auto& [n, text] : file) {
        EXPECT_EQ(formatFileSize(n), QString::fromUtf8(text)) << n;
    }
}

TEST(Formatters, DownlinkTimeAndLinks) {
    EXPECT_EQ(formatDownlinkTime(0), QStringLiteral("-"));
    // Built in local time, so the expected text holds in any time zone; the 59 seconds are cut
    // off, not rounded up.
    const QDateTime local(QDate(2025, 3, 7), QTime(9, 5, 59));
    EXPECT_EQ(formatDownlinkTime(local.toSecsSinceEpoch()), QStringLiteral("2025-03-07 09:05"));
    EXPECT_EQ(attachmentLink(QStringLiteral("  https://x/y  "), QString()), QStringLiteral("https://x/y"));
    EXPECT_EQ(attachmentLink(QStringLiteral("body"), QStringLiteral(" https://d/1 ")),
              QStringLiteral("https://d/1"));
    EXPECT_EQ(attachmentLink(QStringLiteral(" "), QStringLiteral(" ")), QString());
}
