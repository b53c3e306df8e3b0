// The logs pane against a controller filled with log fixtures.

#include "controller_test_access.h"
#include "list_pane_parts.h"
#include "panes_a_support.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/labels.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/shell/entry_lists.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::panes;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a logs pane over a controller filled with log lines, clicks through it and checks what it
// then shows. Results are read from several sides: the pane's header and row layouts, the pager
// and filter labels, the controller's own log, and the confirmations that the test seams record.
// An answer to a confirmation is queued in the seams before the click that asks for it. Pending
// events are let run before a check that depends on redrawing or on work that ends later. Model
// signals and row layouts are also counted, to hold the list to touching just the rows that
// changed.
struct LogsScreen {
    FilledController filled;
    // A reference into filled, so filled has to stay declared above it: members are initialised in
    // order of declaration.
    ReceiverController& c = filled.c;
    TestUiSeams seams;
    // Declared after the controller and the seams, so it is destroyed before them and the pane it
    // holds does not outlast what it was given.
    PaneHost host;
    LogsPane* pane = nullptr;

    explicit LogsScreen(const QList<LogEntry>& logs) : filled({}, logs) {
        // The theme is set before the pane is built, so the colours compared later do not depend
        // on which test ran before.
        useTheme(ThemeBrightness::Light);
        pane = host.hold(new LogsPane(c, seams));
    }
    // Ids of the current page only, in display order. Use c.logs() to count the whole log.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const LogEntry& l : pane->shownLogs()) {
            ids.append(l.id());
        }
        return ids;
    }
    // A click with the mouse on the delete button of a row.
    void clickDelete(int row) const {
        // The row's place is read only after pending events have run, because a change to the list
        // may still be waiting to be laid out.
        PaneHost::settle();
        const QRect at = test::list(pane)->deleteRect(row);
        // A failed ASSERT returns from this helper alone and not from the calling test, whose next
        // checks still run. The printed row tells which click went wrong.
        ASSERT_FALSE(at.isEmpty()) << row;
        // The click is sent to a point of the viewport, so a row scrolled out of view could not be
        // hit.
        ASSERT_TRUE(test::list(pane)->viewport()->rect().contains(at.center())) << row;
        clickWidget(test::list(pane)->viewport(), at.center());
    }
};

} // namespace

// With 100 lines to a page, 250 lines make pages of 100, 100 and 50. Ids run down from 250, so
// page one ends at 250 - 99 = 151 and page two starts at 150.
TEST(LogsPane, TwoHundredFiftyLinesOverThreePages) {
    LogsScreen s(logLines(250));
    ASSERT_EQ(s.c.logs().size(), 250);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 1-100"_s);
    ASSERT_EQ(s.pane->shownLogs().size(), 100);
    EXPECT_EQ(s.shownIds().first(), 250);
    EXPECT_EQ(s.shownIds().last(), 151);
    EXPECT_EQ(test::pager(s.pane)->pageText(), u"1 / 3"_s);

    clickWidget(test::pager(s.pane)->nextButton());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 101-200"_s);
    EXPECT_EQ(s.shownIds().first(), 150);
    clickWidget(test::pager(s.pane)->nextButton());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 201-250"_s);
    EXPECT_EQ(s.pane->shownLogs().size(), 50);
    EXPECT_FALSE(test::pager(s.pane)->nextButton()->isEnabled());

    // Counts per level over all lines; the "all" segment counts every line.
    QStringList labels;
    for (int i = 0; i < test::filters(s.pane)->count(); ++i) {
        labels.append(test::filters(s.pane)->segment(i)->label());
    }
    // 250 lines over four levels are 62 each with two left over. Warn and error have one more
    // each, and 62 + 63 + 63 + 62 is 250 again.
    EXPECT_EQ(labels, QStringList({u"全部 250"_s, u"信息 62"_s, u"警告 63"_s, u"错误 63"_s, u"调试 62"_s}));

    // The filter is chosen while page three is showing. Its 63 lines fit on one page, so the range
    // has to return to 1-63 rather than stay at a page that is gone.
    clickWidget(test::filters(s.pane)->segmentFor(u"error"_s));
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 250 条，筛选后 63 条 · 当前页范围 1-63"_s);
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"error"_s)->label(), u"错误 63"_s);
    ASSERT_EQ(s.pane->shownLogs().size(), 63);
    for (int row = 0; row < 63; ++row) {
        EXPECT_EQ(s.pane->rowLayout(row).levelText, u"错误"_s);
    }
}

// 201 lines leave id 1 alone on page three. Deleting it leaves 200 lines on two pages, so the view
// falls back to page two, which holds ids 101 down to 2.
TEST(LogsPane, DeletingTheOnlyLineOfTheLastPageGoesBackAPage) {
    LogsScreen s(logLines(201));
    clickWidget(test::pager(s.pane)->nextButton());
    clickWidget(test::pager(s.pane)->nextButton());
    ASSERT_EQ(s.shownIds(), QList<qint64>({1}));
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());

    s.clickDelete(0);
    EXPECT_EQ(s.c.logs().size(), 200);
    EXPECT_EQ(test::pager(s.pane)->pageText(), u"2 / 2"_s);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 200 条，筛选后 200 条 · 当前页范围 101-200"_s);
    EXPECT_EQ(s.pane->shownLogs().size(), 100);
    EXPECT_EQ(s.shownIds().last(), 2);
    // Deleting a single line asks nothing, unlike clearing the whole log.
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());
}

TEST(LogsPane, FilterAndPageOutliveThePane) {
    // The home shell builds the pane again at every pane change; the view state it is given stays.
    FilledController filled({}, logLines(250));
    TestUiSeams seams;
    // The panes below are built one after the other with this same object, which is what carries
    // the page and the filter from one to the next.
    auto view = std::make_shared<LogViewState>();
    {
        PaneHost host;
        auto* pane = host.hold(new LogsPane(filled.c, seams, view));
        clickWidget(test::pager(pane)->nextButton());
        EXPECT_EQ(view->page(filled.c.logs()), 2);
    }
    {
        PaneHost host;
        auto* pane = host.hold(new LogsPane(filled.c, seams, view));
        EXPECT_EQ(test::pager(pane)->pageText(), u"2 / 3"_s);
        EXPECT_EQ(pane->headerText(), u"当前累计日志 250 条，筛选后 250 条 · 当前页范围 101-200"_s);
        EXPECT_EQ(pane->shownLogs().first().id(), 150);
        clickWidget(test::filters(pane)->segmentFor(u"warn"_s));
        EXPECT_EQ(view->levelFilter(), u"warn"_s);
    }
    PaneHost host;
    auto* pane = host.hold(new LogsPane(filled.c, seams, view));
    EXPECT_EQ(test::filters(pane)->selectedValue(), u"warn"_s);
    // The filter was chosen on page two, but 63 warn lines make one page, so the new pane opens at
    // 1-63.
    EXPECT_EQ(pane->headerText(), u"当前累计日志 250 条，筛选后 63 条 · 当前页范围 1-63"_s);
    ASSERT_EQ(pane->shownLogs().size(), 63);
    EXPECT_EQ(pane->shownLogs().first().level(), u"warn"_s);
}

TEST(LogsPane, LevelWithoutLinesShowsTheFilterEmptyState) {
    LogsScreen s(logLines(12, u"info"_s));
    clickWidget(test::filters(s.pane)->segmentFor(u"warn"_s));
    ASSERT_NE(test::emptyState(s.pane), nullptr);
    EXPECT_EQ(test::emptyState(s.pane)->title(), u"没有该级别的日志"_s);
    EXPECT_EQ(test::emptyState(s.pane)->subtitle(), u"可以切换到「全部」或其他级别继续查看。"_s);
    EXPECT_EQ(test::emptyState(s.pane)->color(), QColor::fromRgba(0xFF7C3AED));
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"all"_s)->label(), u"全部 12"_s);
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"warn"_s)->label(), u"警告 0"_s);
    // An empty result has its own range text, 0-0, with no first line to count from.
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 12 条，筛选后 0 条 · 当前页范围 0-0"_s);
    // Clearing acts on the whole log and not on the filtered rows, so the button stays enabled
    // while 12 lines are hidden by the filter.
    EXPECT_TRUE(test::clearButton(s.pane)->isEnabled());
}

TEST(LogsPane, UnknownLevelShownInCapitalsCountedUnderAllOnly) {
    QList<LogEntry> logs = logLines(3, u"info"_s);
    // Put in front because the list shows the newest line first. No segment exists for its level.
    logs.prepend(LogEntry(9, u"2025-03-07T11:00:00.000"_s, u"trace"_s, u"自定义级别"_s));
    LogsScreen s(logs);
    EXPECT_EQ(s.shownIds().first(), 9);
    const LogRowLayout row = s.pane->rowLayout(0);
    EXPECT_EQ(row.levelText, u"TRACE"_s);
    // A level without a colour of its own falls back to the theme's accent colour.
    EXPECT_EQ(logFilterColor(u"trace"_s, TidewickTokens::of(s.pane)), TidewickTokens::of(s.pane).accent);
    // Three info lines and the trace line make 4, so the level counts need not add up to the "all"
    // count.
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"all"_s)->label(), u"全部 4"_s);
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"info"_s)->label(), u"信息 3"_s);
    EXPECT_EQ(row.timeText, u"03-07 11:00:00"_s);
    EXPECT_EQ(row.message.lines, QStringList({u"自定义级别"_s}));
}

TEST(LogsPane, RowColumnsAndLongMessagesWrap) {
    // 30 copies of 7 characters with 29 spaces between them make 239 characters, which do not fit
    // on one line of the message column.
    LogsScreen s({LogEntry(1, u"2025-03-07T11:00:00.000"_s, u"warn"_s,
                           QStringList(30, u"很长的日志内容"_s).join(u' '))});
    const LogRowLayout row = s.pane->rowLayout(0);
    EXPECT_EQ(row.timeRect.width(), 88);
    EXPECT_EQ(row.levelRect.width(), 58);
    // QRect::right() is the last pixel inside the rectangle, so a strict comparison with the next
    // left edge means that neighbouring columns share no pixel.
    EXPECT_LT(row.timeRect.right(), row.levelRect.left());
    EXPECT_LT(row.levelRect.right(), row.messageRect.left());
    EXPECT_LT(row.messageRect.right(), row.deleteRect.left());
    EXPECT_LE(row.deleteRect.right(), row.width);
    EXPECT_EQ(logFilterColor(u"warn"_s, TidewickTokens::of(s.pane)), QColor::fromRgba(0xFFD97706));
    const QStringList lines = row.message.lines;
    EXPECT_GT(lines.size(), 1);
    // Wrapping may swallow the space at which a line breaks, so both sides are compared without
    // spaces. The other characters must all survive, in order.
    EXPECT_EQ(lines.join(QString()).remove(u' '),
              QString(s.pane->shownLogs().first().message()).remove(u' '));
    EXPECT_GE(row.messageRect.height(), int(lines.size()) * QFontMetrics(ui::paneFont(13.5)).lineSpacing());
    // The row is as tall as its lines, and the list gives it that height.
    EXPECT_EQ(test::list(s.pane)->visualRect(test::pageModel(s.pane)->index(0, 0)).height(), row.height + 8);
}

TEST(LogsPane, ClearAsksAndLeavesTheEmptyState) {
    LogsScreen s(logLines(5));
    s.seams.queueConfirm(false);
    clickWidget(test::clearButton(s.pane));
    ASSERT_EQ(s.seams.confirmRequests().size(), 1);
    EXPECT_EQ(s.seams.confirmRequests().first().title, u"清除日志"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().text, u"确定清除本机全部运行日志吗？此操作不可恢复。"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().cancelLabel, u"取消"_s);
    EXPECT_EQ(s.seams.confirmRequests().first().confirmLabel, u"清除"_s);
    // Gives a clear that was started in spite of the refusal time to run. Without it the count
    // below could pass too early.
    PaneHost::settle();
    EXPECT_EQ(s.c.logs().size(), 5);

    s.seams.queueConfirm(true);
    clickWidget(test::clearButton(s.pane));
    // The clear may still be running when the click returns, so its result is waited for.
    EXPECT_TRUE(waitUntil([&] { return s.c.logs().isEmpty(); }));
    EXPECT_TRUE(s.seams.snackBars().isEmpty());
    ASSERT_NE(test::emptyState(s.pane), nullptr);
    EXPECT_EQ(test::emptyState(s.pane)->title(), u"当前还没有日志"_s);
    EXPECT_EQ(test::emptyState(s.pane)->subtitle(), u"完成绑定并开始连接后，这里会持续追加运行记录。"_s);
    EXPECT_FALSE(test::clearButton(s.pane)->isEnabled());
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 0 条，筛选后 0 条 · 当前页范围 0-0"_s);
}

TEST(LogsPane, NewLinesAreOneRowEachAndOtherChangesTouchNothing) {
    // 150 lines fill the first page of 100 and leave 50 behind it, so a line added on top has to
    // push one off the page.
    LogsScreen s(logLines(150));
    ui::PageProxyModel* page = test::pageModel(s.pane);
    // The tester checks the page model's consistency as its signals arrive, and in Fatal mode a
    // breach ends the run.
    QAbstractItemModelTester tester(page, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(page, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(page, &QAbstractItemModel::modelReset);
    const QList<qint64> before = s.shownIds();
    const int laidOut = test::list(s.pane)->rows()->layoutsMade();
    for (int i = 0; i < 20; ++i) {
        s.c.log(LogLevel::Info, u"新的一行 %1"_s.arg(i));
    }
    PaneHost::settle();
    // Each line: one row on top, one pushed off the end of the page.
    EXPECT_EQ(inserted.size(), 20);
    EXPECT_EQ(removed.size(), 20);
    EXPECT_TRUE(reset.isEmpty());
    const QList<qint64> after = s.shownIds();
    ASSERT_EQ(after.size(), 100);
    EXPECT_EQ(s.pane->shownLogs().first().message(), u"新的一行 19"_s);
    // The 20 new rows take the top, so the old rows 0 to 79 now stand at 20 to 99.
    EXPECT_EQ(after.mid(20), before.mid(0, 80));
    // Lines of the same millisecond stand in the order of the controller's own page.
    QList<qint64> paged;
    for (const LogEntry& l : s.pane->viewState().pagedLogs(s.c.logs())) {
        paged.append(l.id());
    }
    EXPECT_EQ(after, paged);
    PaneHost::settle();
    // Only the new rows were laid out.
    EXPECT_EQ(test::list(s.pane)->rows()->layoutsMade(), laidOut + 20);
    EXPECT_EQ(s.pane->headerText(), u"当前累计日志 170 条，筛选后 170 条 · 当前页范围 1-100"_s);

    // Changes that do not touch the log leave the list alone.
    inserted.clear();
    removed.clear();
    ReceiverControllerTestAccess::setStatus(s.c, QString(), {.stage = SessionStage::Connecting});
    ReceiverControllerTestAccess::pushMessage(s.c, 7, u"unrelated"_s, u"text"_s, {}, {}, 0);
    PaneHost::settle();
    // The reset spy needs no clearing beforehand: it was already found empty above.
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty() && reset.isEmpty());
    EXPECT_EQ(test::list(s.pane)->rows()->layoutsMade(), laidOut + 20);
    EXPECT_EQ(s.shownIds(), after);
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
                // Edge pixels of an icon are blended and partly transparent, so the highest alpha
                // gives the colour the icon was painted with. On a tie the first pixel found is
                // kept.
                if (c.alpha() > best.alpha()) {
                    best = c;
                }
            }
        }
        return best;
    };
    // Allows a difference of up to 15 in each channel, which leaves room for blending at the
    // edges. Alpha is not compared.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
               std::abs(a.blue() - b.blue()) < 16;
    };
    // The colour of the delete button's icon as the list draws it: the pixel of its box that is
    // furthest from the box's corner.
    const auto deleteColor = [&] {
        PaneHost::settle();
        const QRect box = test::list(s.pane)->deleteRect(0);
        const QImage image = test::list(s.pane)->viewport()->grab(box).toImage();
        // The corner stands for the background, which works only while the icon leaves that pixel
        // of its box uncovered.
        const QColor corner = image.pixelColor(0, 0);
        QColor best = corner;
        int furthest = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The distance is the sum of the channel differences: from 255,255,255 to
                // 100,110,120 it is 155 + 145 + 135 = 435.
                const int d = std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green()) +
                              std::abs(c.blue() - corner.blue());
                if (d > furthest) {
                    furthest = d;
                    best = c;
                }
            }
        }
        return best;
    };
    EXPECT_TRUE(near(iconColor(test::clearButton(s.pane)), TidewickTokens::light().textPrimary));
    EXPECT_TRUE(near(deleteColor(), TidewickTokens::light().textSecondary))
        << deleteColor().name().toStdString();
    useTheme(ThemeBrightness::Dark);
    PaneHost::settle();
    EXPECT_TRUE(near(iconColor(test::clearButton(s.pane)), TidewickTokens::dark().textPrimary));
    EXPECT_TRUE(near(deleteColor(), TidewickTokens::dark().textSecondary))
        << deleteColor().name().toStdString();
    // The theme is not part of the screen and would outlive it, so light is put back for the tests
    // that follow.
    useTheme(ThemeBrightness::Light);
}
