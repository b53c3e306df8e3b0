// The logs pane against a controller filled with log fixtures.

#include "pages/home_shell_parts/logs_pane.h"
#include "pages/home_shell_parts/pane_widgets.h"
#include "panes_a_support.h"
#include "widgets/empty_state.h"
#include "widgets/filter_segments.h"
#include "widgets/hoverable.h"
#include "widgets/pager.h"

#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

struct LogsScreen {
    FilledController filled;
    ReceiverController& c = filled.c;
    TestUiSeams seams;
    PaneHost host;
    LogsPane* pane = nullptr;

    explicit LogsScreen(const QList<LogEntry>& logs) : filled({}, logs) {
        useTheme(ThemeBrightness::Light);
        pane = host.hold(new LogsPane(c, seams));
    }
};

} // namespace

TEST(LogsPane, TwoHundredFiftyLinesOverThreePages) {
    LogsScreen s(logLines(250));
    ASSERT_EQ(s.c.logs().size(), 250);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 1-100"_s);
    ASSERT_EQ(s.pane->rows().size(), 100);
    EXPECT_EQ(s.pane->rows().first()->entry().id(), 250);
    EXPECT_EQ(s.pane->pager()->pageText(), u"1 / 3"_s);

    clickWidget(s.pane->pager()->nextButton());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 101-200"_s);
    EXPECT_EQ(s.pane->rows().first()->entry().id(), 150);
    clickWidget(s.pane->pager()->nextButton());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 201-250"_s);
    EXPECT_EQ(s.pane->rows().size(), 50);
    EXPECT_FALSE(s.pane->pager()->nextButton()->isEnabled());

    // Counts per level over all lines; the "all" segment counts every line.
    QStringList labels;
    for (int i = 0; i < s.pane->filters()->count(); ++i) {
        labels.append(s.pane->filters()->segment(i)->label());
    }
    EXPECT_EQ(labels, QStringList({u"全部 250"_s, u"信息 62"_s, u"警告 63"_s, u"错误 63"_s, u"调试 62"_s}));

    clickWidget(s.pane->filters()->segmentFor(u"error"_s));
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 63 条 · 当前页范围 1-63"_s);
    EXPECT_EQ(s.pane->filters()->segmentFor(u"error"_s)->label(), u"错误 63"_s);
    for (LogRow* row : s.pane->rows()) {
        EXPECT_EQ(row->levelText(), u"错误"_s);
    }
}

TEST(LogsPane, DeletingTheOnlyLineOfTheLastPageGoesBackAPage) {
    LogsScreen s(logLines(201));
    clickWidget(s.pane->pager()->nextButton());
    clickWidget(s.pane->pager()->nextButton());
    ASSERT_EQ(s.pane->rows().size(), 1);
    LogRow* only = s.pane->rows().first();
    EXPECT_EQ(only->entry().id(), 1);
    EXPECT_EQ(only->deleteButton()->toolTip(), u"删除"_s);
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());

    clickWidget(only->deleteButton());
    EXPECT_EQ(s.c.logs().size(), 200);
    EXPECT_EQ(s.pane->pager()->pageText(), u"2 / 2"_s);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 200 条，筛选后 200 条 · 当前页范围 101-200"_s);
    EXPECT_EQ(s.pane->rows().size(), 100);
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());
}

TEST(LogsPane, LevelWithoutLinesShowsTheFilterEmptyState) {
    LogsScreen s(logLines(12, u"info"_s));
    clickWidget(s.pane->filters()->segmentFor(u"warn"_s));
    ASSERT_NE(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->emptyState()->title(), u"没有该级别的日志"_s);
    EXPECT_EQ(s.pane->emptyState()->subtitle(), u"可以切换到「全部」或其他级别继续查看。"_s);
    EXPECT_EQ(s.pane->emptyState()->color(), QColor::fromRgba(0xFF7C3AED));
    EXPECT_EQ(s.pane->filters()->segmentFor(u"all"_s)->label(), u"全部 12"_s);
    EXPECT_EQ(s.pane->filters()->segmentFor(u"warn"_s)->label(), u"警告 0"_s);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 12 条，筛选后 0 条 · 当前页范围 0-0"_s);
    EXPECT_TRUE(s.pane->clearButton()->isEnabled());
}

TEST(LogsPane, UnknownLevelShownInCapitalsCountedUnderAllOnly) {
    QList<LogEntry> logs = logLines(3, u"info"_s);
    logs.prepend(LogEntry(9, u"2025-03-07T11:00:00.000"_s, u"trace"_s, u"自定义级别"_s));
    LogsScreen s(logs);
    LogRow* row = s.pane->rows().first();
    EXPECT_EQ(row->entry().id(), 9);
    EXPECT_EQ(row->levelText(), u"TRACE"_s);
    EXPECT_EQ(row->levelColor(), TidewickTokens::of(row).accent);
    EXPECT_EQ(s.pane->filters()->segmentFor(u"all"_s)->label(), u"全部 4"_s);
    EXPECT_EQ(s.pane->filters()->segmentFor(u"info"_s)->label(), u"信息 3"_s);
    EXPECT_EQ(row->timeText(), u"03-07 11:00:00"_s);
    EXPECT_EQ(row->messageText(), u"自定义级别"_s);
}

TEST(LogsPane, RowColumnsAndLongMessagesWrap) {
    LogsScreen s({LogEntry(1, u"2025-03-07T11:00:00.000"_s, u"warn"_s,
                           QStringList(30, u"很长的日志内容"_s).join(u' '))});
    LogRow* row = s.pane->rows().first();
    EXPECT_EQ(row->timeRect().width(), 88);
    EXPECT_EQ(row->levelRect().width(), 58);
    EXPECT_LT(row->timeRect().right(), row->levelRect().left());
    EXPECT_LT(row->levelRect().right(), row->messageRect().left());
    EXPECT_LT(row->messageRect().right(), row->deleteButton()->geometry().left());
    EXPECT_EQ(row->levelColor(), QColor::fromRgba(0xFFD97706));
    const QStringList lines = row->messageLines();
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()).remove(u' '), row->messageText().remove(u' '));
    EXPECT_GE(row->messageRect().height(), int(lines.size()) * QFontMetrics(paneFont(13.5)).lineSpacing());
    EXPECT_FALSE(s.pane->rowItems().first()->clickable());
}

TEST(LogsPane, ClearAsksAndLeavesTheEmptyState) {
    LogsScreen s(logLines(5));
    s.seams.queueConfirm(false);
    clickWidget(s.pane->clearButton());
    ASSERT_EQ(s.seams.confirmRequests().size(), 1);
    EXPECT_EQ(s.seams.confirmRequests().first().title, u"清除日志"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().text, u"确定清除本机全部运行日志吗？此操作不可恢复。"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().cancelLabel, u"取消"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().confirmLabel, u"清除"_s);
    PaneHost::settle();
    EXPECT_EQ(s.c.logs().size(), 5);

    s.seams.queueConfirm(true);
    clickWidget(s.pane->clearButton());
    EXPECT_TRUE(waitUntil([&] { return s.c.logs().isEmpty(); }));
    EXPECT_TRUE(s.seams.snackBars().isEmpty());
    ASSERT_NE(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->emptyState()->title(), u"当前还没有日志"_s);
    EXPECT_EQ(s.pane->emptyState()->subtitle(), u"完成绑定并开始连接后，这里会持续追加运行记录。"_s);
    EXPECT_FALSE(s.pane->clearButton()->isEnabled());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 0 条，筛选后 0 条 · 当前页范围 0-0"_s);
}

TEST(LogsPane, NewLinesBuildOneRowEachAndKeepTheOthers) {
    LogsScreen s(logLines(150));
    const QList<LogRow*> before = s.pane->rows();
    const int built = s.pane->rowsBuilt();
    ASSERT_EQ(built, 100);
    for (int i = 0; i < 20; ++i) {
        s.c._log(u"info"_s, u"新的一行 %1"_s.arg(i));
    }
    EXPECT_EQ(s.pane->rowsBuilt(), built + 20);
    const QList<LogRow*> after = s.pane->rows();
    ASSERT_EQ(after.size(), 100);
    EXPECT_EQ(after.first()->messageText(), u"新的一行 19"_s);
    // The first 80 rows of before moved down by 20, untouched.
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(after[i + 20], before[i]) << i;
    }
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 170 条，筛选后 170 条 · 当前页范围 1-100"_s);

    // Changes that do not touch the log leave every row alone.
    s.c._setStatus(QString(), {.stage = u"connecting"_s});
    s.c.selectDay(u"2025-01-01"_s);
    EXPECT_EQ(s.pane->rowsBuilt(), built + 20);
    EXPECT_EQ(s.pane->rows(), after);
}

TEST(LogsPane, IconsFollowAThemeChange) {
    LogsScreen s(logLines(3));
    // The colour of the most opaque pixel of a button's icon.
    const auto iconColor = [](QAbstractButton* button) {
        const QImage image = button->icon().pixmap(QSize(16, 16)).toImage();
        QColor best(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > best.alpha()) {
                    best = c;
                }
            }
        }
        return best;
    };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
               std::abs(a.blue() - b.blue()) < 16;
    };
    LogRow* row = s.pane->rows().first();
    EXPECT_TRUE(near(iconColor(row->deleteButton()), TidewickTokens::light().textSecondary));
    useTheme(ThemeBrightness::Dark);
    PaneHost::settle();
    EXPECT_TRUE(near(iconColor(row->deleteButton()), TidewickTokens::dark().textSecondary));
    EXPECT_TRUE(near(iconColor(s.pane->clearButton()), TidewickTokens::dark().textPrimary));
    useTheme(ThemeBrightness::Light);
}
