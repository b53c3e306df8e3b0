// The run log alone: lines newest first with their own numbers, the cap, deleting and clearing,
// and what it asks of its context (a save and a change notice for each change of the user's).

#include "core/text_bounds.h"
#include "fake_context.h"
#include "features/run_log/run_log_feature.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

TEST(RunLogFeature, LinesArriveNewestFirstAndTheOldestGoPastTheCap) {
    FakeReceiverContext ctx;
    auto* log = new RunLogFeature(ctx);
    QSignalSpy prepended(log, &RunLogFeature::logPrepended);
    QSignalSpy removed(log, &RunLogFeature::logRemoved);
    log->setNextLogId(7);
    log->addLine(LogLevel::Info, u"first"_s);
    const LogEntry& second = log->addLine(LogLevel::Warn, u"second"_s);
    EXPECT_EQ(second.id(), 8);
    EXPECT_EQ(second.level(), u"warn");
    ASSERT_EQ(log->logs().size(), 2);
    EXPECT_EQ(log->logs().first().message(), u"second");
    EXPECT_EQ(log->logs().last().message(), u"first");
    EXPECT_EQ(prepended.count(), 2);

    for (int i = 0; i < RunLogFeature::maxLogs; ++i) {
        log->addLine(LogLevel::Debug, u"line %1"_s.arg(i));
    }
    EXPECT_EQ(log->logs().size(), RunLogFeature::maxLogs);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.last().first().toLongLong(), RunLogFeature::maxLogs);
    EXPECT_FALSE(std::any_of(log->logs().cbegin(), log->logs().cend(), [](const LogEntry& l) {
        return l.message() == u"first" || l.message() == u"second";
    }));
    // Adding a line is the caller's to save and tell (it writes the status too).
    EXPECT_EQ(ctx.saves, 0);
    EXPECT_EQ(ctx.changeNotices, 0);
}

TEST(RunLogFeature, DeletingAndClearingSaveAndTell) {
    FakeReceiverContext ctx;
    auto* log = new RunLogFeature(ctx);
    const qint64 a = log->addLine(LogLevel::Info, u"a"_s).id();
    log->addLine(LogLevel::Error, u"b"_s);
    QSignalSpy removed(log, &RunLogFeature::logRemoved);
    QSignalSpy reset(log, &RunLogFeature::logsReset);

    log->deleteLog(a);
    ASSERT_EQ(log->logs().size(), 1);
    EXPECT_EQ(log->logs().first().message(), u"b");
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().first().toLongLong(), 1);
    EXPECT_EQ(ctx.saves, 1);
    EXPECT_EQ(ctx.changeNotices, 1);

    // A number that is not there removes nothing.
    log->deleteLog(999);
    EXPECT_EQ(log->logs().size(), 1);
    EXPECT_EQ(removed.count(), 1);

    log->clearLogs();
    EXPECT_TRUE(log->logs().isEmpty());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ctx.saves, 3);
    EXPECT_EQ(ctx.changeNotices, 3);
}

TEST(RunLogFeature, OverlongLinesAreCutNewOrStoredAndTheSummaryCountsLevels) {
    FakeReceiverContext ctx;
    auto* log = new RunLogFeature(ctx);
    const QString huge(maxLogLineLength * 2, u'x');
    EXPECT_LE(log->addLine(LogLevel::Info, huge).message().size(), maxLogLineLength + 64);

    log->takeLogs({LogEntry(3, u"2025-01-01T00:00:00.000"_s, u"error"_s, huge),
                   LogEntry(2, u"2025-01-01T00:00:00.000"_s, u"info"_s, u"ok"_s),
                   LogEntry(1, u"2025-01-01T00:00:00.000"_s, u"nonsense"_s, u"?"_s)});
    ASSERT_EQ(log->logs().size(), 3);
    EXPECT_LE(log->logs().first().message().size(), maxLogLineLength + 64);
    EXPECT_EQ(log->logs().at(1).message(), u"ok");
    const QList<LogLevelCount> summary = log->logSummary();
    ASSERT_EQ(summary.size(), 4);
    EXPECT_EQ(summary[static_cast<qsizetype>(LogLevel::Info)].count, 1);
    EXPECT_EQ(summary[static_cast<qsizetype>(LogLevel::Error)].count, 1);
    EXPECT_EQ(summary[static_cast<qsizetype>(LogLevel::Warn)].count, 0);
}
