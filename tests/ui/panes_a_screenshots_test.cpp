// The help pane's content, and screenshots of the home, message, detail, log and help panes in the
// light and the dark theme (written to the screenshots folder).

#if TIDEWICK_IN_PROCESS_SERVICE
#include "dev_service.h"
#endif
#include "list_pane_parts.h"
#include "panes_a_support.h"
#include "ui/kit/filter_segments.h"
#include "ui/panes/help/help_pane.h"
#include "ui/panes/home/home_pane.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/panes/messages/messages_pane.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/message_detail_page.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::panes;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Renders home-shell panes inside a themed host window, saves each picture through shoot(), and
// checks the help pane's labels one by one. The sample builders supply fixed messages and log
// lines, so a picture differs between runs only through the code that draws it or the timing.
// EveryPane runs once per theme, and the theme name ends each file name, which keeps the light and
// dark sets apart. Its blocks each build their own controller and host, so filters, pointer
// position or deleted logs do not leak from one block into the next.
QString themeName(ThemeBrightness b) {
    return b == ThemeBrightness::Dark ? u"dark"_s : u"light"_s;
}

// The ASSERT returns from this helper only: after a failed save the calling test carries on with
// its next picture. The size check fails for files of 2000 bytes or less.
void shoot(QWidget* widget, const QString& name) {
    PaneHost::settle();
    // Let the filter segments' 150-ms transitions finish.
    QTest::qWait(200);
    const QString path = saveScreenshot(widget, name);
    ASSERT_FALSE(path.isEmpty()) << name.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 2000) << name.toStdString();
}

// Newest first, ids 6 down to 1, with statuses that vary so the cards look different. EveryPane
// picks entries by position, at(1) for the file and at(3) for the long text, and filters by status
// and day, so reordering or restyling entries changes what it shoots.
QList<MessageEntry> sampleMessages() {
    QList<MessageEntry> out;
    const auto text = [](qint64 id, const QString& at, const QString& status, const QString& body,
                         const QString& detail) {
        MessageEntry::Fields f;
        f.id = id;
        // Message 6 gets delivery id 9006, the same number that the sample debug log line quotes.
        f.deliveryId = 9000 + id;
        f.body = body;
        f.receivedAt = at;
        // The day is the first ten characters of the timestamp, "2025-03-07" for message 6, and
        // has the form that selectDay() is given later.
        f.day = at.left(10);
        f.status = status;
        f.statusDetail = detail;
        return MessageEntry(f);
    };
    out.append(text(6, u"2025-03-07T10:42:10.000"_s, u"done"_s,
                    u"明天上午十点在三楼会议室开周会，记得带上季度报表。"_s, u"已粘贴到当前窗口"_s));
    // 1572864 bytes are 1.5 × 1024 × 1024. fileMessage() sets the status to "done" itself.
    out.append(fileMessage(5, u"2025-03-07T10:30:00.000"_s, u"季度报表-终版.xlsx"_s,
                           u"[文件] 季度报表-终版.xlsx"_s, u"https://files.example/q.xlsx"_s, 1572864));
    out.append(text(4, u"2025-03-07T10:12:45.000"_s, u"failed"_s, u"验证码 482913，五分钟内有效。"_s,
                    u"粘贴失败：当前焦点不是可编辑的输入框"_s));
    out.append(text(3, u"2025-03-07T09:58:01.000"_s, u"copied"_s,
                    u"The quick brown fox jumps over the lazy dog. "
                    u"这是一段很长的中英文混排正文，用来看看六行之后的截断效果是否正确，"
                    u"以及换行是否自然。\n第二段\n第三段\n第四段\n第五段\n第六段\n第七段"_s,
                    u"手动粘贴模式"_s));
    out.append(text(2, u"2025-03-07T09:40:00.000"_s, u"processing"_s, u"git push origin main"_s, QString()));
    // The only entry on 2025-03-06. Its status must not be "failed", because the filtered-empty
    // picture combines that day with the failed filter.
    out.append(text(1, u"2025-03-06T18:00:00.000"_s, u"received"_s, u"昨天的消息"_s, QString()));
    return out;
}

QList<LogEntry> sampleLogs() {
    QList<LogEntry> logs;
    const QStringList levels = {u"info"_s, u"warn"_s, u"error"_s, u"debug"_s, u"trace"_s};
    const QStringList texts = {u"WebSocket 已连接"_s, u"心跳超时，准备重连"_s, u"投递失败：剪贴板被占用"_s,
                               u"收到 paste 帧 delivery_id=9006"_s, u"自定义级别的日志"_s};
    for (int i = 24; i >= 1; --i) {
        logs.append(
            LogEntry(i, u"2025-03-07T10:%1:00.000"_s.arg(i, 2, 10, QChar(u'0')), levels.at(i % 5),
                     texts.at(i % 5) + (i == 7 ? u"，这一行特别长，用来看看日志内容在窄列里如何换行显示，"
                                                 u"以及删除按钮是否仍然对齐在右侧。"_s
                                               : QString())));
    }
    return logs;
}

class PanesScreenshots : public ::testing::TestWithParam<ThemeBrightness> {};

} // namespace

TEST(HelpPane, SectionsAndNumberedItems) {
    useTheme(ThemeBrightness::Light);
    PaneHost host;
    auto* pane = host.hold(new HelpPane);
    EXPECT_EQ(pane->findChild<QLabel*>(u"helpTitle"_s)->text(), u"潮汐灯芯是什么？"_s);
    QStringList titles;
    for (QLabel* l : pane->findChildren<QLabel*>(u"helpSectionTitle"_s)) {
        titles.append(l->text());
    }
    EXPECT_EQ(titles,
              QStringList({u"手机端（发送端）怎么用"_s, u"桌面版（本软件）怎么用"_s, u"命令行版怎么用"_s}));
    const auto numbers = pane->findChildren<QLabel*>(u"helpItemNumber"_s);
    const auto items = pane->findChildren<QLabel*>(u"helpItemText"_s);
    ASSERT_EQ(numbers.size(), 15);
    ASSERT_EQ(items.size(), 15);
    for (int i = 0; i < 15; ++i) {
        // Numbering restarts in each section of five: index 4 reads "5.", index 5 reads "1."
        // again, and index 14 reads "5.".
        EXPECT_EQ(numbers[i]->text(), u"%1."_s.arg(i % 5 + 1));
    }
    // The accessible name carries the plain wording, so whole items are compared there rather than
    // through the rich text of the label.
    EXPECT_EQ(items[0]->accessibleName(), u"安装发送端 App 并登录。"_s);
    EXPECT_EQ(items[9]->accessibleName(), u"关闭窗口会最小化到系统托盘，右键托盘可退出程序。"_s);
    EXPECT_EQ(items[14]->accessibleName(), u"Windows / macOS / Linux 均提供构建版本。"_s);
    // Rich text only for the line height: the text itself is escaped.
    EXPECT_TRUE(items[14]->text().contains(u"Windows / macOS / Linux"_s));
    EXPECT_TRUE(pane->findChildren<QAbstractButton*>().isEmpty());
}

TEST_P(PanesScreenshots, EveryPane) {
    const ThemeBrightness brightness = GetParam();
    const QString theme = themeName(brightness);
    useTheme(brightness);

#if TIDEWICK_IN_PROCESS_SERVICE
    {
        devservice::DevService service({.port = 0});
        ASSERT_NE(service.start(), 0);
        FilledController filled(sampleMessages(), sampleLogs());
        runTask(filled.c.enroll(service.createPairingCode(), service.baseUrl().toString()));
        ASSERT_TRUE(waitUntil([&] {
            return filled.c.status().wsConnected && filled.c.terminalConfigFeature().homeContext() &&
                   filled.c.terminalConfigFeature().terminalConfig() &&
                   !filled.c.terminalConfigFeature().terminalConfigBusy();
        }));
        PaneHost host(1100, 860);
        host.hold(new HomePane(filled.c, {}));
        shoot(&host.window, u"panes_a_home_"_s + theme);
        host.window.resize(720, 1000);
        shoot(&host.window, u"panes_a_home_narrow_"_s + theme);
    }
#endif
    {
        FilledController filled;
        PaneHost host(1100, 860);
        host.hold(new HomePane(filled.c, {}));
        shoot(&host.window, u"panes_a_home_empty_"_s + theme);
    }
    {
        FilledController filled(sampleMessages());
        TestUiSeams seams;
        PaneHost host(1100, 760);
        auto view = std::make_shared<MessageViewState>();
        auto* pane = host.hold(new MessagesPane(filled.c, seams, true, &host.window, view));
        view->markCopied(6, filled.c.timings().copyFeedback);
        shoot(&host.window, u"panes_a_messages_"_s + theme);
        // The pointer over the second card's first action: the card's hover shadow and the button's tint.
        PaneHost::settle();
        QTest::mouseMove(test::list(pane)->viewport(),
                         test::list(pane)->actionRect(1, MessageAction::Open).center());
        shoot(&host.window, u"panes_a_messages_hover_"_s + theme);
        QTest::mouseMove(&host.window, QPoint(2, 2));
        host.window.resize(720, 1000);
        pane->setWideLayout(false);
        shoot(&host.window, u"panes_a_messages_narrow_"_s + theme);
        host.window.resize(1100, 760);
        pane->setWideLayout(true);
        view->setStatusFilter(u"failed"_s);
        view->selectDay(u"2025-03-06"_s);
        shoot(&host.window, u"panes_a_messages_filtered_empty_"_s + theme);

        auto* text = MessageDetailPage::push(&host.window, sampleMessages().at(3), seams);
        shoot(&host.window, u"panes_a_detail_text_"_s + theme);
        text->goBack();
        MessageDetailPage::push(&host.window, sampleMessages().at(1), seams);
        shoot(&host.window, u"panes_a_detail_file_"_s + theme);
    }
    {
        FilledController filled;
        TestUiSeams seams;
        PaneHost host(1100, 760);
        host.hold(new MessagesPane(filled.c, seams, true, &host.window));
        shoot(&host.window, u"panes_a_messages_empty_"_s + theme);
    }
    {
        // Long texts: the beginning with the full length, and the detail page's pages.
        const QString pasted = longText(2'000'000);
        FilledController filled({textMessage(2, pasted), textMessage(1, QString(16 * 1024 * 1024, u'长'))});
        TestUiSeams seams;
        PaneHost host(1100, 760);
        host.hold(new HomePane(filled.c, {}));
        for (QScrollArea* area : host.window.findChildren<QScrollArea*>()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
        shoot(&host.window, u"panes_a_home_long_text_"_s + theme);
        PaneHost messages(1100, 760);
        messages.hold(new MessagesPane(filled.c, seams, true, &messages.window));
        shoot(&messages.window, u"panes_a_messages_long_text_"_s + theme);
        MessageDetailPage::push(&messages.window, filled.c.messages().at(0), seams);
        shoot(&messages.window, u"panes_a_detail_long_text_"_s + theme);
    }
    {
        FilledController filled({}, sampleLogs());
        TestUiSeams seams;
        PaneHost host(1100, 760);
        auto* pane = host.hold(new LogsPane(filled.c, seams));
        shoot(&host.window, u"panes_a_logs_"_s + theme);
        clickWidget(test::filters(pane)->segmentFor(u"warn"_s));
        filled.c.runLogFeature().deleteLog(1);
        clickWidget(test::filters(pane)->segmentFor(u"debug"_s));
        shoot(&host.window, u"panes_a_logs_debug_"_s + theme);
        filled.c.runLogFeature().clearLogs();
        shoot(&host.window, u"panes_a_logs_empty_"_s + theme);
    }
    {
        PaneHost host(1100, 900);
        host.hold(new HelpPane);
        shoot(&host.window, u"panes_a_help_"_s + theme);
    }
}

// The generator names the cases "light" and "dark". GoogleTest needs such names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, PanesScreenshots,
                         ::testing::Values(ThemeBrightness::Light, ThemeBrightness::Dark),
                         [](const auto& info) { return themeName(info.param).toStdString(); });
