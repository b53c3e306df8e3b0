// The messages pane and the message detail page against a controller filled with fixtures, and one
// message flow from the stand-in service.

#if TIDEWICK_IN_PROCESS_SERVICE
#include "dev_service.h"
#endif
#include "pages/home_shell_parts/messages_pane.h"
#include "pages/home_shell_parts/pane_widgets.h"
#include "pages/message_detail_page.h"
#include "panes_a_support.h"
#include "util/formatters.h"
#include "widgets/empty_state.h"
#include "widgets/filter_segments.h"
#include "widgets/hoverable.h"
#include "widgets/pager.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Records the addresses that the system opener would have opened.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
    }
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

struct MessagesScreen {
    FilledController filled;
    ReceiverController& c = filled.c;
    TestUiSeams seams;
    PaneHost host;
    MessagesPane* pane = nullptr;

    explicit MessagesScreen(const QList<MessageEntry>& messages, bool wide = true, int width = 1100,
                            int height = 760)
        : filled(messages), host(width, height) {
        useTheme(ThemeBrightness::Light);
        pane = host.hold(new MessagesPane(c, seams, wide, &host.window));
    }
    MessageCard* cardFor(qint64 id) const {
        for (MessageCard* card : pane->cards()) {
            if (card->message().id() == id) {
                return card;
            }
        }
        return nullptr;
    }
};

QStringList segmentLabels(widgets::FilterSegments* filters) {
    QStringList out;
    for (int i = 0; i < filters->count(); ++i) {
        out.append(filters->segment(i)->label());
    }
    return out;
}

} // namespace

TEST(MessagesPane, NoMessagesAtAll) {
    MessagesScreen s({});
    EXPECT_TRUE(s.pane->dayPicker()->showsNoDays());
    EXPECT_TRUE(s.pane->dayPicker()->tiles().isEmpty());
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
    EXPECT_FALSE(s.pane->clearButton()->isEnabled());
    ASSERT_NE(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->emptyState()->title(), u"当前日期下还没有消息"_s);
    EXPECT_EQ(s.pane->emptyState()->subtitle(), u"保持桌面端在线，等待发送端投递即可。"_s);
    EXPECT_TRUE(s.pane->emptyState()->isVisible());
    EXPECT_EQ(s.pane->pager()->pageText(), u"1 / 1"_s);
    EXPECT_FALSE(s.pane->pager()->previousButton()->isEnabled());
    EXPECT_FALSE(s.pane->pager()->nextButton()->isEnabled());
    EXPECT_EQ(segmentLabels(s.pane->filters()), QStringList({u"全部 0"_s, u"已收到 0"_s, u"处理中 0"_s,
                                                             u"已完成 0"_s, u"已复制 0"_s, u"失败 0"_s}));
    EXPECT_TRUE(s.pane->cards().isEmpty());
}

TEST(MessagesPane, FortyFiveMessagesOnADayPageThroughWithRangeLabels) {
    QList<MessageEntry> messages = messagesOnDay(u"2025-03-07"_s, 45, 100);
    messages += messagesOnDay(u"2025-03-06"_s, 3, 1, u"done"_s);
    MessagesScreen s(messages);

    const auto tiles = s.pane->dayPicker()->tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->label(), u"2025年3月7日"_s);
    EXPECT_EQ(tiles[0]->countText(), u"45 条"_s);
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_EQ(tiles[1]->countText(), u"3 条"_s);
    EXPECT_FALSE(tiles[1]->selected());

    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 1-20"_s);
    ASSERT_EQ(s.pane->cards().size(), 20);
    // Newest first.
    EXPECT_EQ(s.pane->cards().first()->message().id(), 144);
    EXPECT_EQ(s.pane->pager()->pageText(), u"1 / 3"_s);
    EXPECT_FALSE(s.pane->pager()->previousButton()->isEnabled());

    clickWidget(s.pane->pager()->nextButton());
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 21-40"_s);
    clickWidget(s.pane->pager()->nextButton());
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 41-45"_s);
    EXPECT_EQ(s.pane->cards().size(), 5);
    EXPECT_EQ(s.pane->pager()->pageText(), u"3 / 3"_s);
    EXPECT_FALSE(s.pane->pager()->nextButton()->isEnabled());
    EXPECT_TRUE(s.pane->pager()->previousButton()->isEnabled());

    // Another day: back to page 1 of that day.
    clickWidget(tiles[1]);
    EXPECT_EQ(s.c.selectedDay(), u"2025-03-06"_s);
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月6日 · 共 3 条 · 本页 1-3"_s);
    EXPECT_TRUE(s.pane->dayPicker()->tiles()[1]->selected());
    EXPECT_EQ(segmentLabels(s.pane->filters()), QStringList({u"全部 3"_s, u"已收到 0"_s, u"处理中 0"_s,
                                                             u"已完成 3"_s, u"已复制 0"_s, u"失败 0"_s}));
}

TEST(MessagesPane, FailedFilterOnADayWithoutFailures) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 45, 100));
    widgets::FilterSegment* failed = s.pane->filters()->segmentFor(u"failed"_s);
    ASSERT_NE(failed, nullptr);
    clickWidget(failed);
    EXPECT_EQ(s.c.messageStatusFilter(), u"failed"_s);
    EXPECT_EQ(s.pane->filters()->selectedValue(), u"failed"_s);
    ASSERT_NE(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->emptyState()->title(), u"没有匹配的消息"_s);
    EXPECT_EQ(s.pane->emptyState()->subtitle(), u"可以切换状态筛选或回到「全部」。"_s);
    EXPECT_TRUE(s.pane->cards().isEmpty());
    EXPECT_EQ(s.pane->filters()->segmentFor(u"all"_s)->label(), u"全部 45"_s);
    EXPECT_EQ(s.pane->filters()->segmentFor(u"failed"_s)->label(), u"失败 0"_s);
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：失败 · 2025年3月7日 · 共 0 条 · 本页 0-0"_s);

    // Back to "all": the cards come back, the inbox empty state goes.
    clickWidget(s.pane->filters()->segmentFor(u"all"_s));
    EXPECT_EQ(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->cards().size(), 20);
}

TEST(MessagesPane, FileMessageWithoutDownloadAddressTriesTheBody) {
    UrlRecorder opener;
    MessagesScreen s(
        {fileMessage(3, u"2025-03-07T09:00:00"_s, u"报价单.pdf"_s, u"[文件] 报价单.pdf"_s, QString(), 2048),
         fileMessage(2, u"2025-03-07T08:00:00"_s, u"图.png"_s, u"见附件"_s,
                     u"  https://files.example/a.png  "_s),
         fileMessage(1, u"2025-03-07T07:00:00"_s, u"空.txt"_s, QString(), QString())});
    MessageCard* card = s.cardFor(3);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->openButton(), nullptr);
    ASSERT_NE(card->copyLinkButton(), nullptr);
    EXPECT_EQ(card->copyBodyButton(), nullptr);
    EXPECT_EQ(card->openButton()->text(), u"打开下载"_s);
    EXPECT_EQ(card->copyLinkButton()->text(), u"复制链接"_s);
    // The body is just "[文件] " and the name: not repeated under the file.
    EXPECT_EQ(card->bodyText(), nullptr);
    auto* size = card->findChild<PaneText*>(u"messageFileSize"_s);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text(), u"2.0KB"_s);

    clickWidget(card->openButton());
    EXPECT_EQ(s.seams.snackBarTexts(), QStringList({u"无法打开下载链接"_s}));
    EXPECT_TRUE(opener.opened.isEmpty());

    clickWidget(card->copyLinkButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"[文件] 报价单.pdf"_s);
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"下载链接已复制"_s);

    // With a download address: that address, trimmed, goes to the system opener.
    MessageCard* linked = s.cardFor(2);
    ASSERT_NE(linked->bodyText(), nullptr);
    EXPECT_EQ(linked->bodyText()->text(), u"见附件"_s);
    const int snacks = static_cast<int>(s.seams.snackBars().size());
    clickWidget(linked->openButton());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(u"https://files.example/a.png"_s));
    EXPECT_EQ(s.seams.snackBars().size(), snacks);

    // Nothing to open or copy at all.
    QGuiApplication::clipboard()->setText(u"before"_s);
    MessageCard* bare = s.cardFor(1);
    clickWidget(bare->openButton());
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"没有可用的下载链接"_s);
    clickWidget(bare->copyLinkButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"没有可用的下载链接"_s);
}

TEST(MessagesPane, CopyBodyShowsCopiedUntilTheFeedbackEnds) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 2, 1));
    MessageCard* card = s.cardFor(2);
    ASSERT_NE(card->copyBodyButton(), nullptr);
    EXPECT_EQ(card->copyBodyButton()->text(), u"复制正文"_s);
    clickWidget(card->copyBodyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"body 2"_s);
    EXPECT_EQ(s.c.copiedMessageId(), 2);
    EXPECT_EQ(s.cardFor(2)->copyBodyButton()->text(), u"已复制"_s);
    EXPECT_EQ(s.cardFor(1)->copyBodyButton()->text(), u"复制正文"_s);
    // The status is not changed, so the card is the same one.
    EXPECT_EQ(s.cardFor(2), card);
    EXPECT_TRUE(waitUntil([&] { return s.cardFor(2)->copyBodyButton()->text() == u"复制正文"_s; }, tidewick::test::kPatienceMs));
}

TEST(MessagesPane, DeleteRemovesAtOnceAndClearAsksFirst) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 3, 1));
    clickWidget(s.cardFor(3)->deleteButton());
    EXPECT_EQ(s.c.messages().size(), 2);
    EXPECT_EQ(s.pane->cards().size(), 2);
    EXPECT_EQ(s.cardFor(3), nullptr);
    EXPECT_TRUE(s.c.hiddenDeliveryIds().contains(1003));
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());

    s.seams.queueConfirm(false);
    clickWidget(s.pane->clearButton());
    ASSERT_EQ(s.seams.confirmRequests().size(), 1);
    const ConfirmRequest& asked = s.seams.confirmRequests().first();
    EXPECT_EQ(asked.title, u"清除本机消息记录"_s);
    EXPECT_EQ(asked.text, u"将清空本机消息列表与筛选状态，不会删除服务端上的投递历史。"
                          u"清除后这些记录不会再次从服务端同步到本机列表。"_s);
    EXPECT_EQ(asked.cancelLabel, u"取消"_s);
    EXPECT_EQ(asked.confirmLabel, u"确认清除"_s);
    PaneHost::settle();
    EXPECT_EQ(s.c.messages().size(), 2);
    EXPECT_TRUE(s.seams.snackBars().isEmpty());

    s.seams.queueConfirm(true);
    clickWidget(s.pane->clearButton());
    EXPECT_TRUE(waitUntil([&] { return s.c.messages().isEmpty(); }));
    EXPECT_EQ(s.seams.snackBarTexts(), QStringList({u"本机消息记录已清除"_s}));
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
    EXPECT_FALSE(s.pane->clearButton()->isEnabled());
    EXPECT_TRUE(s.pane->dayPicker()->showsNoDays());
}

TEST(MessagesPane, ClearingFromANarrowWindowWhileADeliveryRuns) {
    MessagesScreen s({}, false, 720, 900);
    s.c._pushMessage(87, u"已经投递"_s, u"text"_s, QString(), QString(), 0);
    const qint64 running = s.c._pushMessage(88, u"正在投递"_s, u"text"_s, QString(), QString(), 0);
    s.c._setMessageStatus(running, u"processing"_s, QString());
    ASSERT_NE(s.cardFor(running), nullptr);
    s.seams.queueConfirm(true);
    clickWidget(s.pane->clearButton());
    ASSERT_TRUE(waitUntil([&] { return s.c.messages().isEmpty(); }));
    EXPECT_TRUE(s.pane->cards().isEmpty());
    // The delivery ends later: its status change finds nothing to update.
    s.c._setMessageStatus(running, u"done"_s, u"已粘贴"_s);
    EXPECT_TRUE(s.c.messages().isEmpty());
    EXPECT_TRUE(s.pane->cards().isEmpty());
    ASSERT_NE(s.pane->emptyState(), nullptr);
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
}

TEST(MessagesPane, AnswerArrivingAfterThePaneIsGoneTouchesNothing) {
    FilledController filled(messagesOnDay(u"2025-03-07"_s, 2, 1));
    TestUiSeams seams;
    auto* host = new PaneHost;
    host->hold(new MessagesPane(filled.c, seams, true, &host->window));
    auto* pane = static_cast<MessagesPane*>(host->pane);
    clickWidget(pane->clearButton());
    ASSERT_EQ(seams.pendingConfirms(), 1);
    delete host;
    ASSERT_TRUE(seams.answerConfirm(true));
    PaneHost::settle();
    QTest::qWait(20);
    EXPECT_EQ(filled.c.messages().size(), 2);
    EXPECT_TRUE(seams.snackBars().isEmpty());
}

TEST(MessagesPane, CardsAreRebuiltOnlyWhenTheirMessageChanges) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 25, 1));
    const QList<MessageCard*> before = s.pane->cards();
    const int built = s.pane->cardsBuilt();
    ASSERT_EQ(built, 20);

    // A burst of log lines and status changes elsewhere: nothing in the list is rebuilt.
    for (int i = 0; i < 50; ++i) {
        s.c._log(u"info"_s, u"line %1"_s.arg(i));
    }
    s.c._setStatus(u"已连接"_s, {.wsConnected = true, .stage = u"connected"_s});
    s.c._setMessageStatus(2, u"done"_s, u"off page"_s);
    EXPECT_EQ(s.pane->cardsBuilt(), built);
    EXPECT_EQ(s.pane->cards(), before);

    // One shown message changes: only its card is built again, in the same place.
    s.c._setMessageStatus(20, u"failed"_s, u"粘贴失败"_s);
    EXPECT_EQ(s.pane->cardsBuilt(), built + 1);
    const QList<MessageCard*> after = s.pane->cards();
    ASSERT_EQ(after.size(), 20);
    EXPECT_NE(after[5], before[5]);
    EXPECT_EQ(after[5]->message().status(), u"failed"_s);
    EXPECT_EQ(after[5]->statusChip()->text(), u"失败"_s);
    EXPECT_EQ(after[5]->statusChip()->mark(), Chip::Mark::Error);
    ASSERT_NE(after[5]->detailText(), nullptr);
    EXPECT_EQ(after[5]->detailText()->text(), u"粘贴失败"_s);
    EXPECT_EQ(after[5]->detailText()->textFont().weight(), QFont::Bold);
    for (int i = 0; i < 20; ++i) {
        if (i != 5) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }

    // A new message on the day: one new card on top, the rest moves down.
    const qint64 id = s.c._pushMessage(77, u"新消息"_s, u"text"_s, QString(), QString(), 0);
    const QList<MessageCard*> pushed = s.pane->cards();
    if (s.c.messages().first().day() == u"2025-03-07"_s) {
        EXPECT_EQ(pushed.first()->message().id(), id);
        EXPECT_EQ(s.pane->cardsBuilt(), built + 2);
        EXPECT_EQ(pushed[1], after[0]);
    }
}

TEST(MessagesPane, LongBodiesAreCutAtSixLines) {
    MessageEntry::Fields f;
    f.id = 1;
    f.body = QStringList(12, u"一行比较长的正文内容"_s).join(u'\n');
    f.receivedAt = u"2025-03-07T09:00:00"_s;
    f.day = u"2025-03-07"_s;
    MessagesScreen s({MessageEntry(f)});
    PaneText* body = s.cardFor(1)->bodyText();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->shownLines().size(), 6);
    EXPECT_TRUE(body->cut());
    EXPECT_TRUE(body->shownLines().last().endsWith(u"…"_s));
}

TEST(MessagesPane, TappingACardOpensItsDetailPageAndBackCloses) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 2, 1));
    widgets::Hoverable* item = s.pane->cardItems().first();
    ASSERT_TRUE(item->clickable());
    // A tap on the card's text, away from its buttons.
    auto* time = s.pane->cards().first()->findChild<PaneText*>(u"messageTime"_s);
    clickWidget(time, QPoint(5, 5));
    auto* page = s.host.window.findChild<MessageDetailPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), s.host.window.rect());
    EXPECT_EQ(page->title(), u"delivery_id=1002"_s);
    ASSERT_NE(page->bodyLabel(), nullptr);
    EXPECT_EQ(page->bodyLabel()->text(), u"body 2"_s);
    EXPECT_TRUE(page->bodyLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(page->openButton(), nullptr);

    // The page keeps the message as it was when it was opened.
    s.c._setMessageStatus(2, u"failed"_s, u"x"_s);
    EXPECT_EQ(page->message().status(), u"received"_s);

    QPointer<MessageDetailPage> guard(page);
    clickWidget(page->backButton());
    EXPECT_TRUE(guard.isNull());
}

TEST(MessageDetailPage, FileMessageShowsNameSizeAndLinkActions) {
    UrlRecorder opener;
    TestUiSeams seams;
    useTheme(ThemeBrightness::Light);
    PaneHost host;
    const MessageEntry file =
        fileMessage(7, u"2025-03-07T09:00:00"_s, u"报价单.pdf"_s, u"[文件] 报价单.pdf"_s, QString(), 1572864);
    host.window.show();
    MessageDetailPage* page = MessageDetailPage::push(&host.window, file, seams);
    PaneHost::settle();
    EXPECT_EQ(page->title(), u"报价单.pdf"_s);
    EXPECT_EQ(page->bodyLabel(), nullptr);
    auto* size = page->findChild<QLabel*>(u"messageDetailFileSize"_s);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->text(), u"1.5MB"_s);
    ASSERT_NE(page->openButton(), nullptr);
    EXPECT_EQ(page->openButton()->text(), u"打开下载链接"_s);
    EXPECT_EQ(page->copyButton()->text(), u"复制下载链接"_s);
    clickWidget(page->openButton());
    EXPECT_EQ(seams.snackBarTexts(), QStringList({u"无法打开下载链接"_s}));
    clickWidget(page->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"[文件] 报价单.pdf"_s);
    EXPECT_EQ(seams.snackBarTexts().last(), u"下载链接已复制"_s);

    // Escape goes back as well.
    QPointer<MessageDetailPage> guard(page);
    QTest::keyClick(page, Qt::Key_Escape);
    PaneHost::settle();
    EXPECT_TRUE(guard.isNull());

    // A body that says more than the file name is shown under the card.
    MessageDetailPage* second = MessageDetailPage::push(
        &host.window,
        fileMessage(8, u"2025-03-07T09:00:00"_s, u"a.png"_s, u"截图见附件"_s, u"https://x.example/a"_s),
        seams);
    ASSERT_NE(second->bodyLabel(), nullptr);
    EXPECT_EQ(second->bodyLabel()->text(), u"截图见附件"_s);
    clickWidget(second->openButton());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(u"https://x.example/a"_s));
}

TEST(MessagesPane, WideAndNarrowLayouts) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 3, 1), true, 1100, 760);
    QWidget* day = s.pane->dayPickerCard();
    QWidget* toolbar = s.pane->toolbarCard();
    QWidget* list = s.pane->listCard();
    EXPECT_EQ(day->width(), MessagesPane::kDayPickerWidth);
    EXPECT_LT(day->geometry().right(), toolbar->geometry().left());
    EXPECT_LT(toolbar->geometry().bottom(), list->geometry().top());

    s.host.window.resize(720, 900);
    s.pane->setWideLayout(false);
    PaneHost::settle();
    EXPECT_EQ(day->width(), toolbar->width());
    EXPECT_LT(toolbar->geometry().bottom(), day->geometry().top());
    EXPECT_LT(day->geometry().bottom(), list->geometry().top());
    const double ratio = double(day->height()) / double(list->height());
    EXPECT_NEAR(ratio, 2.0 / 5.0, 0.03);

    s.pane->setWideLayout(true);
    PaneHost::settle();
    EXPECT_EQ(day->width(), MessagesPane::kDayPickerWidth);
}

#if TIDEWICK_IN_PROCESS_SERVICE
TEST(MessagesPane, AMessageFromTheServiceAppearsAsACard) {
    devservice::DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    f.load();
    TestUiSeams seams;
    useTheme(ThemeBrightness::Light);
    PaneHost host;
    auto* pane = host.hold(new MessagesPane(c, seams, true, &host.window));
    runTask(c.enroll(service.createPairingCode(), service.baseUrl().toString()));
    ASSERT_TRUE(waitUntil([&] { return c.status().wsConnected(); }));

    service.queueText(c.config().terminalId(), u"来自手机的一段话"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return !pane->cards().isEmpty() && pane->cards().first()->message().status() == u"done"_s; }));
    MessageCard* card = pane->cards().first();
    EXPECT_EQ(card->bodyText()->text(), u"来自手机的一段话"_s);
    EXPECT_EQ(card->statusChip()->text(), u"已完成"_s);
    EXPECT_TRUE(pane->summaryText().contains(u"共 1 条 · 本页 1-1"_s));
    ASSERT_EQ(pane->dayPicker()->tiles().size(), 1);
    EXPECT_TRUE(pane->dayPicker()->tiles().first()->selected());
    EXPECT_EQ(pane->emptyState(), nullptr);
}
#endif

#include "panes_a_messages_test.moc"
