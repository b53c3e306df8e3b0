// The messages pane and the message detail page against a controller filled with fixtures, and one
// message flow from the stand-in service.

#if TIDEWICK_IN_PROCESS_SERVICE
#include "dev_service.h"
#endif
#include "controller_test_access.h"
#include "core/util/formatters.h"
#include "core/util/text_preview.h"
#include "list_pane_parts.h"
#include "panes_a_support.h"
#include "ui/kit/chip.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/filter_segments.h"
#include "ui/kit/page_proxy_model.h"
#include "ui/kit/pager.h"
#include "ui/panes/messages/messages_pane.h"
#include "ui/shell/entry_lists.h"
#include "ui/shell/message_detail_page.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::detail;
using namespace tidewick::panes;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Records the addresses that the system opener would have opened.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    // The handler is given by the name of its slot, which Qt looks up at run time. Renaming open()
    // without changing these strings would still compile, but no address would arrive.
    UrlRecorder() {
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
    }
    // The registration holds for the whole process, so it is taken back here and later tests get
    // the usual handling of http and https.
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }
    // Only http and https addresses arrive here. An empty list therefore says nothing about an
    // attempt to open text that has no such scheme.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// A messages pane with its controller, seams and window, for one test. The members stand in an
// order that matters: c refers into filled, and host comes last of the objects so that it is
// destroyed first, before the controller and the seams that its pane was given.
struct MessagesScreen {
    FilledController filled;
    ReceiverController& c = filled.c;
    TestUiSeams seams;
    PaneHost host;
    MessagesPane* pane = nullptr;

    // The layout is chosen by wide and not worked out from width, so a test of the narrow layout
    // has to pass both.
    explicit MessagesScreen(const QList<MessageEntry>& messages, bool wide = true, int width = 1100,
                            int height = 760)
        : filled(messages), host(width, height) {
        useTheme(ThemeBrightness::Light);
        // The host's window is also where the pane opens detail pages, which is why tests look for
        // them among its children.
        pane = host.hold(new MessagesPane(c, seams, wide, &host.window));
    }
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const MessageEntry& m : pane->shownMessages()) {
            ids.append(m.id());
        }
        return ids;
    }
    // Gives -1 for a message that is not on the current page, even when the controller still has
    // it.
    int rowOf(qint64 id) const { return static_cast<int>(shownIds().indexOf(id)); }
    // The card of a message as it is drawn (none when the message is not on the page).
    std::optional<MessageCardLayout> cardFor(qint64 id) const {
        const int row = rowOf(id);
        return row < 0 ? std::nullopt : std::optional(pane->cardLayout(row));
    }
    // A missing card and a missing button both give "(none)", so a comparison with a real label
    // fails with readable text instead of following a null pointer.
    QString buttonLabel(qint64 id, MessageAction action) const {
        const auto card = cardFor(id);
        // The pointer leads into the local card, so the label is copied out before the card goes
        // away.
        const MessageCardLayout::Button* b = card ? card->button(action) : nullptr;
        return b ? b->label : u"(none)"_s;
    }
    // A click with the mouse where the card of the message draws the action.
    void click(qint64 id, MessageAction action) const {
        // The card's geometry is valid only once pending changes have been laid out, so events run
        // first.
        PaneHost::settle();
        const QRect at = test::list(pane)->actionRect(rowOf(id), action);
        // As these ASSERTs stand in a helper, a failure leaves just the helper and the calling
        // test goes on. The printed id names the message.
        ASSERT_FALSE(at.isEmpty()) << id;
        // A card can be on the page and still be scrolled out of view, where a click on the
        // viewport would miss it.
        ASSERT_TRUE(test::list(pane)->viewport()->rect().contains(at.center())) << id;
        clickWidget(test::list(pane)->viewport(), at.center());
    }
};

QStringList segmentLabels(ui::FilterSegments* filters) {
    QStringList out;
    for (int i = 0; i < filters->count(); ++i) {
        out.append(filters->segment(i)->label());
    }
    return out;
}

} // namespace

// With no messages there are no day tiles, the clear button is off, and the empty state takes the
// place of the list. The pager still counts one page, with both of its buttons disabled.
TEST(MessagesPane, NoMessagesAtAll) {
    MessagesScreen s({});
    EXPECT_TRUE(test::dayPicker(s.pane)->showsNoDays());
    EXPECT_TRUE(test::dayPicker(s.pane)->tiles().isEmpty());
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
    EXPECT_FALSE(test::clearButton(s.pane)->isEnabled());
    ASSERT_NE(test::emptyState(s.pane), nullptr);
    EXPECT_EQ(test::emptyState(s.pane)->title(), u"当前日期下还没有消息"_s);
    EXPECT_EQ(test::emptyState(s.pane)->subtitle(), u"保持桌面端在线，等待发送端投递即可。"_s);
    EXPECT_TRUE(test::emptyState(s.pane)->isVisible());
    EXPECT_EQ(test::pager(s.pane)->pageText(), u"1 / 1"_s);
    EXPECT_FALSE(test::pager(s.pane)->previousButton()->isEnabled());
    EXPECT_FALSE(test::pager(s.pane)->nextButton()->isEnabled());
    EXPECT_EQ(segmentLabels(test::filters(s.pane)), QStringList({u"全部 0"_s, u"已收到 0"_s, u"处理中 0"_s,
                                                                 u"已完成 0"_s, u"已复制 0"_s, u"失败 0"_s}));
    EXPECT_TRUE(s.pane->shownMessages().isEmpty());
    EXPECT_FALSE(test::list(s.pane)->isVisible());
}

TEST(MessagesPane, FortyFiveMessagesOnADayPageThroughWithRangeLabels) {
    // Day, number of messages and first id: this gives ids 100 to 144, and the next line adds ids
    // 1 to 3 on the day before.
    QList<MessageEntry> messages = messagesOnDay(u"2025-03-07"_s, 45, 100);
    messages += messagesOnDay(u"2025-03-06"_s, 3, 1, u"done"_s);
    MessagesScreen s(messages);

    const auto tiles = test::dayPicker(s.pane)->tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->label(), u"2025年3月7日"_s);
    EXPECT_EQ(tiles[0]->countText(), u"45 条"_s);
    EXPECT_TRUE(tiles[0]->selected());
    EXPECT_EQ(tiles[1]->countText(), u"3 条"_s);
    EXPECT_FALSE(tiles[1]->selected());

    // The total counts the selected day alone, so it is 45 and not the 48 messages that the
    // controller holds.
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 1-20"_s);
    ASSERT_EQ(s.pane->shownMessages().size(), 20);
    // Newest first.
    EXPECT_EQ(s.shownIds().first(), 144);
    // A page has 20 cards, so the first runs from 144 to 125 and the second from 124 to 105, which
    // leaves 104 to 100 for the third.
    EXPECT_EQ(s.shownIds().last(), 125);
    // A screen reader reads each card's body.
    EXPECT_EQ(test::pageModel(s.pane)->index(0, 0).data(Qt::AccessibleTextRole).toString(), u"body 144"_s);
    EXPECT_EQ(test::pager(s.pane)->pageText(), u"1 / 3"_s);
    EXPECT_FALSE(test::pager(s.pane)->previousButton()->isEnabled());

    clickWidget(test::pager(s.pane)->nextButton());
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 21-40"_s);
    clickWidget(test::pager(s.pane)->nextButton());
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 41-45"_s);
    EXPECT_EQ(s.shownIds(), QList<qint64>({104, 103, 102, 101, 100}));
    EXPECT_EQ(test::pager(s.pane)->pageText(), u"3 / 3"_s);
    EXPECT_FALSE(test::pager(s.pane)->nextButton()->isEnabled());
    EXPECT_TRUE(test::pager(s.pane)->previousButton()->isEnabled());

    // Another day: back to page 1 of that day.
    clickWidget(tiles[1]);
    EXPECT_EQ(s.pane->viewState().selectedDay(), u"2025-03-06"_s);
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：全部 · 2025年3月6日 · 共 3 条 · 本页 1-3"_s);
    // The tiles are fetched again, so this check does not depend on the earlier tile widgets
    // outliving the change of day.
    EXPECT_TRUE(test::dayPicker(s.pane)->tiles()[1]->selected());
    // The counts on the segments follow the selected day too: the 45 received messages of the
    // other day are missing from them.
    EXPECT_EQ(segmentLabels(test::filters(s.pane)), QStringList({u"全部 3"_s, u"已收到 0"_s, u"处理中 0"_s,
                                                                 u"已完成 3"_s, u"已复制 0"_s, u"失败 0"_s}));
}

TEST(MessagesPane, DayFilterAndPageOutliveThePane) {
    // The home shell builds the pane again at every pane change; the view state it is given stays.
    QList<MessageEntry> messages = messagesOnDay(u"2025-03-07"_s, 45, 100);
    messages += messagesOnDay(u"2025-03-06"_s, 3, 1, u"done"_s);
    FilledController filled(messages);
    TestUiSeams seams;
    // The panes are built one after the other on this object. It holds the day, the status filter
    // and the page, while the widgets go with their hosts.
    auto view = std::make_shared<MessageViewState>();
    {
        PaneHost host;
        auto* pane = host.hold(new MessagesPane(filled.c, seams, true, &host.window, view));
        clickWidget(test::pager(pane)->nextButton());
        EXPECT_EQ(view->page(filled.c.messages()), 2);
    }
    {
        PaneHost host;
        auto* pane = host.hold(new MessagesPane(filled.c, seams, true, &host.window, view));
        EXPECT_EQ(test::pager(pane)->pageText(), u"2 / 3"_s);
        EXPECT_EQ(pane->summaryText(), u"当前筛选：全部 · 2025年3月7日 · 共 45 条 · 本页 21-40"_s);
        // Page two starts 20 messages after 144, at 124.
        EXPECT_EQ(pane->shownMessages().first().id(), 124);
        // The day is changed first and the filter second, and the third pane must find both
        // choices again.
        clickWidget(test::dayPicker(pane)->tiles()[1]);
        clickWidget(test::filters(pane)->segmentFor(u"done"_s));
        EXPECT_EQ(view->selectedDay(), u"2025-03-06"_s);
        EXPECT_EQ(view->statusFilter(), u"done"_s);
    }
    PaneHost host;
    auto* pane = host.hold(new MessagesPane(filled.c, seams, true, &host.window, view));
    EXPECT_EQ(test::filters(pane)->selectedValue(), u"done"_s);
    EXPECT_TRUE(test::dayPicker(pane)->tiles()[1]->selected());
    // The page was 2 under the first day. The three done messages of this day fill a single page,
    // so the range starts at 1 again.
    EXPECT_EQ(pane->summaryText(), u"当前筛选：已完成 · 2025年3月6日 · 共 3 条 · 本页 1-3"_s);
    EXPECT_EQ(pane->shownMessages().size(), 3);
}

TEST(MessagesPane, FailedFilterOnADayWithoutFailures) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 45, 100));
    ui::FilterSegment* failed = test::filters(s.pane)->segmentFor(u"failed"_s);
    ASSERT_NE(failed, nullptr);
    clickWidget(failed);
    EXPECT_EQ(s.pane->viewState().statusFilter(), u"failed"_s);
    EXPECT_EQ(test::filters(s.pane)->selectedValue(), u"failed"_s);
    ASSERT_NE(test::emptyState(s.pane), nullptr);
    EXPECT_EQ(test::emptyState(s.pane)->title(), u"没有匹配的消息"_s);
    EXPECT_EQ(test::emptyState(s.pane)->subtitle(), u"可以切换状态筛选或回到「全部」。"_s);
    EXPECT_TRUE(s.pane->shownMessages().isEmpty());
    // The segment counts ignore the chosen filter: "all" stays at 45 while the filtered list is
    // empty.
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"all"_s)->label(), u"全部 45"_s);
    EXPECT_EQ(test::filters(s.pane)->segmentFor(u"failed"_s)->label(), u"失败 0"_s);
    EXPECT_EQ(s.pane->summaryText(), u"当前筛选：失败 · 2025年3月7日 · 共 0 条 · 本页 0-0"_s);

    // A message that fails now joins the list at once; the empty state goes.
    ReceiverControllerTestAccess::setMessageStatus(s.c, 120, MessageStatus::Failed, u"粘贴失败"_s);
    // No events are run before this check, so the pane has to take up the status change during the
    // call itself.
    EXPECT_EQ(s.shownIds(), QList<qint64>({120}));
    EXPECT_EQ(test::emptyState(s.pane), nullptr);
    // Message 120 no longer matches the filter and leaves the list again, which brings back the
    // case of an empty result.
    ReceiverControllerTestAccess::setMessageStatus(s.c, 120, MessageStatus::Done, QString());
    EXPECT_TRUE(s.pane->shownMessages().isEmpty());
    // The rows are gone at once, but the empty state is looked for only after pending events have
    // run.
    PaneHost::settle();
    ASSERT_NE(test::emptyState(s.pane), nullptr);

    // Back to "all": the cards come back, the inbox empty state goes.
    clickWidget(test::filters(s.pane)->segmentFor(u"all"_s));
    EXPECT_EQ(test::emptyState(s.pane), nullptr);
    // All 45 messages match again, and the first page shows 20 of them.
    EXPECT_EQ(s.pane->shownMessages().size(), 20);
}

TEST(MessagesPane, FileMessageWithoutDownloadAddressTriesTheBody) {
    // Has to exist before the clicks, or a valid address would go to the system's real browser.
    UrlRecorder opener;
    // Three cases in one list: a body but no download address, a download address with spaces
    // around it, and neither of the two.
    MessagesScreen s(
        {fileMessage(3, u"2025-03-07T09:00:00"_s, u"报价单.pdf"_s, u"[文件] 报价单.pdf"_s, QString(), 2048),
         fileMessage(2, u"2025-03-07T08:00:00"_s, u"图.png"_s, u"见附件"_s,
                     u"  https://files.example/a.png  "_s),
         fileMessage(1, u"2025-03-07T07:00:00"_s, u"空.txt"_s, QString(), QString())});
    const auto card = s.cardFor(3);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(s.buttonLabel(3, MessageAction::Open), u"打开下载"_s);
    EXPECT_EQ(s.buttonLabel(3, MessageAction::CopyLink), u"复制链接"_s);
    // A file card offers its link in place of the body, so there is no button to copy the body.
    EXPECT_EQ(card->button(MessageAction::CopyBody), nullptr);
    EXPECT_NE(card->button(MessageAction::Delete), nullptr);
    // The body is just "[文件] " and the name: not repeated under the file.
    EXPECT_TRUE(card->body.lines.isEmpty());
    EXPECT_EQ(card->fileNameText, u"报价单.pdf"_s);
    // 2048 bytes / 1024 = 2.0KB.
    EXPECT_EQ(card->fileSizeText, u"2.0KB"_s);

    s.click(3, MessageAction::Open);
    // Without a download address the body is tried in its place. "[文件] 报价单.pdf" cannot be opened
    // as an address, so the user is told and the opener is not reached.
    EXPECT_EQ(s.seams.snackBarTexts(), QStringList({u"无法打开下载链接"_s}));
    EXPECT_TRUE(opener.opened.isEmpty());

    s.click(3, MessageAction::CopyLink);
    // Copying takes the same fallback text but does not ask whether it can be opened, so it
    // succeeds where opening failed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"[文件] 报价单.pdf"_s);
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"下载链接已复制"_s);

    // With a download address: that address, trimmed, goes to the system opener.
    EXPECT_EQ(s.cardFor(2)->body.lines, QStringList({u"见附件"_s}));
    // Snack bars pile up over the whole test, so the count is taken now to show that an open that
    // succeeds adds none.
    const int snacks = static_cast<int>(s.seams.snackBars().size());
    s.click(2, MessageAction::Open);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(u"https://files.example/a.png"_s));
    EXPECT_EQ(s.seams.snackBars().size(), snacks);

    // Nothing to open or copy at all.
    QGuiApplication::clipboard()->setText(u"before"_s);
    s.click(1, MessageAction::Open);
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"没有可用的下载链接"_s);
    s.click(1, MessageAction::CopyLink);
    // The clipboard was filled with a known text beforehand, so this shows that copying nothing
    // leaves it alone instead of emptying it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_EQ(s.seams.snackBarTexts().last(), u"没有可用的下载链接"_s);
    // No click reached the detail page on the way.
    EXPECT_EQ(s.host.window.findChild<MessageDetailPage*>(), nullptr);
}

// The copied mark belongs to one message id in the view state. The button of message 2 changes its
// label while that of message 1 keeps its own, and the mark goes by itself after a while.
TEST(MessagesPane, CopyBodyShowsCopiedUntilTheFeedbackEnds) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 2, 1));
    EXPECT_EQ(s.buttonLabel(2, MessageAction::CopyBody), u"复制正文"_s);
    s.click(2, MessageAction::CopyBody);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"body 2"_s);
    EXPECT_EQ(s.pane->viewState().copiedId(), 2);
    EXPECT_EQ(s.buttonLabel(2, MessageAction::CopyBody), u"已复制"_s);
    EXPECT_EQ(s.buttonLabel(1, MessageAction::CopyBody), u"复制正文"_s);
    EXPECT_EQ(s.host.window.findChild<MessageDetailPage*>(), nullptr);
    // The card's layout is asked for anew at each try, so the wait ends when the label is back to
    // normal. The limit only bounds a failing run.
    EXPECT_TRUE(waitUntil([&] { return s.buttonLabel(2, MessageAction::CopyBody) == u"复制正文"_s; },
                          tidewick::test::kPatienceMs));
}

// The two ways of removing messages differ: one card is deleted by the click itself, while
// clearing waits for an answer and does nothing when it is refused.
TEST(MessagesPane, DeleteRemovesAtOnceAndClearAsksFirst) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 3, 1));
    s.click(3, MessageAction::Delete);
    EXPECT_EQ(s.c.messages().size(), 2);
    EXPECT_EQ(s.shownIds(), QList<qint64>({2, 1}));
    // The fixtures give message 3 the delivery id 1003. Deleting the card also records that id as
    // hidden.
    EXPECT_TRUE(s.c.messageBookFeature().hiddenDeliveryIds().contains(1003));
    EXPECT_TRUE(s.seams.confirmRequests().isEmpty());

    s.seams.queueConfirm(false);
    clickWidget(test::clearButton(s.pane));
    ASSERT_EQ(s.seams.confirmRequests().size(), 1);
    // A reference into the recorded requests, so it is read only before the second clear below
    // adds another one.
    const ConfirmRequest& asked = s.seams.confirmRequests().first();
    EXPECT_EQ(asked.title, u"清除本机消息记录"_s);
    EXPECT_EQ(asked.text, u"将清空本机消息列表与筛选状态，不会删除服务端上的投递历史。"
                          u"清除后这些记录不会再次从服务端同步到本机列表。"_s);
    EXPECT_EQ(asked.cancelLabel, u"取消"_s);
    EXPECT_EQ(asked.confirmLabel, u"确认清除"_s);
    // Lets a clear that ignored the refusal come to light before the messages are counted.
    PaneHost::settle();
    EXPECT_EQ(s.c.messages().size(), 2);
    EXPECT_TRUE(s.seams.snackBars().isEmpty());

    s.seams.queueConfirm(true);
    clickWidget(test::clearButton(s.pane));
    EXPECT_TRUE(waitUntil([&] { return s.c.messages().isEmpty(); }));
    // The list has exactly one entry, so neither the deleted card nor the refused clear announced
    // anything.
    EXPECT_EQ(s.seams.snackBarTexts(), QStringList({u"本机消息记录已清除"_s}));
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
    EXPECT_FALSE(test::clearButton(s.pane)->isEnabled());
    EXPECT_TRUE(test::dayPicker(s.pane)->showsNoDays());
}

// Clears the list while one message is still in processing, then lets that delivery end. The late
// status must not bring the message back or disturb the empty pane.
TEST(MessagesPane, ClearingFromANarrowWindowWhileADeliveryRuns) {
    MessagesScreen s({}, false, 720, 900);
    ReceiverControllerTestAccess::pushMessage(s.c, 87, u"已经投递"_s, u"text"_s, QString(), QString(), 0);
    // The id is kept because the message is addressed by it again after the list has been cleared.
    const qint64 running =
        ReceiverControllerTestAccess::pushMessage(s.c, 88, u"正在投递"_s, u"text"_s, QString(), QString(), 0);
    ReceiverControllerTestAccess::setMessageStatus(s.c, running, MessageStatus::Processing, QString());
    // Makes sure that the running message was on screen, or the clear would not test the case.
    ASSERT_TRUE(s.cardFor(running).has_value());
    s.seams.queueConfirm(true);
    clickWidget(test::clearButton(s.pane));
    ASSERT_TRUE(waitUntil([&] { return s.c.messages().isEmpty(); }));
    EXPECT_TRUE(s.pane->shownMessages().isEmpty());
    // The delivery ends later: its status change finds nothing to update.
    ReceiverControllerTestAccess::setMessageStatus(s.c, running, MessageStatus::Done, u"已粘贴"_s);
    // Checked in the controller as well as in the pane, as a revived message could be hidden by
    // the filter.
    EXPECT_TRUE(s.c.messages().isEmpty());
    EXPECT_TRUE(s.pane->shownMessages().isEmpty());
    ASSERT_NE(test::emptyState(s.pane), nullptr);
    EXPECT_EQ(s.pane->summaryText(), u"等待消息进入"_s);
}

TEST(MessagesPane, AnswerArrivingAfterThePaneIsGoneTouchesNothing) {
    FilledController filled(messagesOnDay(u"2025-03-07"_s, 2, 1));
    TestUiSeams seams;
    // On the heap, so that the window and its pane can be destroyed while the question is still
    // open. The controller and the seams stay on the stack and outlive it.
    auto* host = new PaneHost;
    host->hold(new MessagesPane(filled.c, seams, true, &host->window));
    auto* pane = static_cast<MessagesPane*>(host->pane);
    clickWidget(test::clearButton(pane));
    // No answer was queued, so the request stays open until answerConfirm is called.
    ASSERT_EQ(seams.pendingConfirms(), 1);
    delete host;
    // The answer is yes on purpose: a refusal would leave the messages alone even if the pane's
    // code still ran.
    ASSERT_TRUE(seams.answerConfirm(true));
    PaneHost::settle();
    // A further 20 ms for work that is resumed late. The test expects nothing to happen, so there
    // is no condition to wait for.
    QTest::qWait(20);
    EXPECT_EQ(filled.c.messages().size(), 2);
    EXPECT_TRUE(seams.snackBars().isEmpty());
}

TEST(MessagesPane, ChangesReachTheListRowByRow) {
    // 25 messages of today, early in the morning, so that a message received now is the newest.
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = dayKeyOf(now);
    QList<MessageEntry> fixtures;
    // Runs downwards so that the newest comes first: i = 24 gives id 25 at 00:00:24, and i = 0
    // gives id 1 at 00:00:00.
    for (int i = 24; i >= 0; --i) {
        fixtures.append(message(i + 1, u"%1T00:00:%2.000"_s.arg(today).arg(i, 2, 10, QChar(u'0'))));
    }
    MessagesScreen s(fixtures);
    ui::PageProxyModel* page = test::pageModel(s.pane);
    // Checks the page model while rows come and go, and ends the run at once if it contradicts
    // itself.
    QAbstractItemModelTester tester(page, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(page, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(page, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(page, &QAbstractItemModel::modelReset);
    // rowsInserted and rowsRemoved carry the parent, the first row and the last row, so arguments
    // 1 and 2 are the range.
    const auto rows = [](const QSignalSpy& spy, int i) {
        return std::pair(spy.at(i).at(1).toInt(), spy.at(i).at(2).toInt());
    };
    const QList<qint64> before = s.shownIds();
    ASSERT_EQ(before.size(), 20);
    ASSERT_EQ(before.first(), 25);
    const MessageCardDelegate* cards = test::list(s.pane)->cards();
    // Layouts are counted from here on, after the first page has been drawn.
    const int laidOut = cards->layoutsMade();

    // A burst of log lines and status changes elsewhere: the list hears nothing.
    for (int i = 0; i < 50; ++i) {
        s.c.log(LogLevel::Info, u"line %1"_s.arg(i));
    }
    ReceiverControllerTestAccess::setStatus(s.c, u"已连接"_s,
                                            {.wsConnected = true, .stage = SessionStage::Connected});
    // Page one holds ids 25 to 6, so message 2 is on page two and its change must not reach the
    // page model.
    ReceiverControllerTestAccess::setMessageStatus(s.c, 2, MessageStatus::Done, u"off page"_s);
    PaneHost::settle();
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty() && changed.isEmpty() && reset.isEmpty());
    EXPECT_EQ(cards->layoutsMade(), laidOut);
    EXPECT_EQ(s.shownIds(), before);

    // One shown message changes: one changed row, in its place, laid out again alone.
    ReceiverControllerTestAccess::setMessageStatus(s.c, 20, MessageStatus::Failed, u"粘贴失败"_s);
    PaneHost::settle();
    ASSERT_EQ(changed.size(), 1);
    // Ids fall by one per row from 25, so message 20 is in row 5. dataChanged gives the top and
    // bottom index, and both must name this row.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 5);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 5);
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty() && reset.isEmpty());
    // Events run once more before the count is read, so that a redraw still due after the change
    // is included.
    PaneHost::settle();
    EXPECT_EQ(cards->layoutsMade(), laidOut + 1);
    const MessageCardLayout failed = s.pane->cardLayout(5);
    EXPECT_EQ(failed.chipText, u"失败"_s);
    EXPECT_EQ(failed.chipMark, ui::Chip::Mark::Error);
    EXPECT_EQ(failed.detail.lines, QStringList({u"粘贴失败"_s}));
    EXPECT_TRUE(failed.detailBold);
    EXPECT_EQ(s.shownIds(), before);

    // A new message: one row inserted on top, the last one pushed off the page.
    const qint64 id =
        ReceiverControllerTestAccess::pushMessage(s.c, 77, u"新消息"_s, u"text"_s, QString(), QString(), 0);
    // The clock can spoil the order: at 00:00:10 a new message is older than the fixture of
    // 00:00:24 and would not come out on top. The test is skipped in that case, before any check
    // on the new row.
    if (s.c.messages().first().day() != today ||
        s.c.messages().first().receivedAt() < fixtures.first().receivedAt()) {
        GTEST_SKIP() << "the day changed while the test ran";
    }
    PaneHost::settle();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(rows(inserted, 0), std::pair(0, 0));
    ASSERT_EQ(removed.size(), 1);
    // The insertion comes first and makes the page 21 rows long for a moment, so the row pushed
    // off is row 20 and not 19.
    EXPECT_EQ(rows(removed, 0), std::pair(20, 20));
    EXPECT_TRUE(reset.isEmpty());
    QList<qint64> pushed = before.mid(0, 19);
    pushed.prepend(id);
    EXPECT_EQ(s.shownIds(), pushed);
    PaneHost::settle();
    // Only the new card was laid out; the others moved.
    EXPECT_EQ(cards->layoutsMade(), laidOut + 2);

    // Removing a shown message: its row goes, the first of the next page moves up.
    inserted.clear();
    removed.clear();
    s.c.messageBookFeature().deleteMessage(22);
    PaneHost::settle();
    ASSERT_EQ(removed.size(), 1);
    // The page now reads new, 25, 24, 23, 22, which puts message 22 in row 4.
    EXPECT_EQ(rows(removed, 0), std::pair(4, 4));
    ASSERT_EQ(inserted.size(), 1);
    // The removal leaves 19 rows, 0 to 18, so the message that moves up is added as row 19.
    EXPECT_EQ(rows(inserted, 0), std::pair(19, 19));
    pushed.removeOne(22);
    // Message 6 was pushed off by the new message and is now the first of page two, so it is the
    // one that returns.
    pushed.append(6);
    EXPECT_EQ(s.shownIds(), pushed);
    QList<qint64> paged;
    for (const MessageEntry& m : s.pane->viewState().pagedMessages(s.c.messages())) {
        paged.append(m.id());
    }
    // The list was changed step by step, and it must end up the same as a page worked out afresh
    // from the view state.
    EXPECT_EQ(s.shownIds(), paged);
    EXPECT_TRUE(reset.isEmpty());
}

TEST(MessagesPane, LongBodiesAreCutAtSixLines) {
    MessageEntry::Fields f;
    f.id = 1;
    f.body = QStringList(12, u"一行比较长的正文内容"_s).join(u'\n');
    f.receivedAt = u"2025-03-07T09:00:00"_s;
    f.day = u"2025-03-07"_s;
    MessagesScreen s({MessageEntry(f)});
    const MessageCardLayout card = s.cardFor(1).value();
    // The 12 lines are short, so it is their number and not their width that causes the cut: six
    // are kept and the last one ends in an ellipsis.
    EXPECT_EQ(card.body.lines.size(), 6);
    EXPECT_TRUE(card.body.cut);
    EXPECT_TRUE(card.body.lines.last().endsWith(u"…"_s));
    EXPECT_EQ(card.body.lines.first(), u"一行比较长的正文内容"_s);
}

TEST(MessagesPane, TappingACardOpensItsDetailPageAndBackCloses) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 2, 1));
    // A tap on the card's text, away from its buttons.
    s.click(2, MessageAction::Detail);
    auto* page = s.host.window.findChild<MessageDetailPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // The page covers the whole window and not just the pane's area.
    EXPECT_EQ(page->geometry(), s.host.window.rect());
    EXPECT_EQ(page->title(), u"delivery_id=1002"_s);
    ASSERT_NE(page->bodyView(), nullptr);
    EXPECT_EQ(page->bodyView()->toPlainText(), u"body 2"_s);
    EXPECT_TRUE(page->bodyView()->isReadOnly());
    EXPECT_TRUE(page->bodyView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The pager is there but hidden, because a short body has a single page.
    EXPECT_FALSE(page->bodyPager()->isVisible());
    // A text message has no link, so the button to open one is not made at all.
    EXPECT_EQ(page->openButton(), nullptr);

    // The page keeps the message as it was when it was opened.
    ReceiverControllerTestAccess::setMessageStatus(s.c, 2, MessageStatus::Failed, u"x"_s);
    EXPECT_EQ(page->message().status(), u"received"_s);

    // A QPointer turns null when its object is deleted, so it can be asked afterwards while the
    // plain pointer cannot.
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
    // No pane is held here, so the window is shown explicitly before the page is put over it.
    host.window.show();
    MessageDetailPage* page = MessageDetailPage::push(&host.window, file, seams);
    PaneHost::settle();
    EXPECT_EQ(page->title(), u"报价单.pdf"_s);
    // The body is just the marker and the file name, so it is left out here as it is on the card.
    EXPECT_EQ(page->bodyView(), nullptr);
    auto* size = page->findChild<QLabel*>(u"messageDetailFileSize"_s);
    ASSERT_NE(size, nullptr);
    // 1572864 / (1024 * 1024) = 1.5, shown with one decimal.
    EXPECT_EQ(size->text(), u"1.5MB"_s);
    ASSERT_NE(page->openButton(), nullptr);
    EXPECT_EQ(page->openButton()->text(), u"打开下载链接"_s);
    EXPECT_EQ(page->copyButton()->text(), u"复制下载链接"_s);
    clickWidget(page->openButton());
    // The page uses the same fallback as the card: with no download address it tries the body,
    // which cannot be opened.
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
    ASSERT_NE(second->bodyView(), nullptr);
    EXPECT_EQ(second->bodyView()->toPlainText(), u"截图见附件"_s);
    clickWidget(second->openButton());
    // One address in all, so the failed attempt on the first page did not reach the opener either.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(u"https://x.example/a"_s));
}

TEST(MessagesPane, WideAndNarrowLayouts) {
    MessagesScreen s(messagesOnDay(u"2025-03-07"_s, 3, 1), true, 1100, 760);
    QWidget* day = test::dayPickerCard(s.pane);
    QWidget* toolbar = test::toolbarCard(s.pane);
    QWidget* list = test::listCard(s.pane);
    EXPECT_EQ(day->width(), MessagesPane::kDayPickerWidth);
    // The cards' geometries are relative to their parent, so comparing them makes sense only while
    // the three share one.
    EXPECT_LT(day->geometry().right(), toolbar->geometry().left());
    EXPECT_LT(toolbar->geometry().bottom(), list->geometry().top());

    s.host.window.resize(720, 900);
    // Resizing the window does not switch the layout by itself in this test; the pane is told
    // separately, as its owner would do.
    s.pane->setWideLayout(false);
    PaneHost::settle();
    EXPECT_EQ(day->width(), toolbar->width());
    // In the narrow layout the three cards are stacked: the toolbar, then the days, then the list.
    EXPECT_LT(toolbar->geometry().bottom(), day->geometry().top());
    EXPECT_LT(day->geometry().bottom(), list->geometry().top());
    const double ratio = double(day->height()) / double(list->height());
    // The days and the list share the height as 2 to 5. The tolerance of 0.03 takes up rounding to
    // whole pixels: 203 / 500 = 0.406 passes, 220 / 500 = 0.44 does not.
    EXPECT_NEAR(ratio, 2.0 / 5.0, 0.03);

    s.pane->setWideLayout(true);
    PaneHost::settle();
    // Going back must restore the fixed width, so nothing set for the narrow layout may be left
    // behind.
    EXPECT_EQ(day->width(), MessagesPane::kDayPickerWidth);
}

#if TIDEWICK_IN_PROCESS_SERVICE
TEST(MessagesPane, AMessageFromTheServiceAppearsAsACard) {
    // Port 0 leaves the choice of a free port to the system, so the address is read from the
    // service after it has started.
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
    // The connection comes up some time after the enrolment has returned, so it is waited for
    // before a message is queued.
    ASSERT_TRUE(waitUntil([&] { return c.status().wsConnected; }));

    // The terminal id is known only after the enrolment, which is why the message cannot be queued
    // earlier.
    service.queueText(c.config().terminalId, u"来自手机的一段话"_s);
    // Waits for the final status and not for the card alone, because the chip checked below
    // changes while the message is being handled.
    ASSERT_TRUE(waitUntil([&] {
        return !pane->shownMessages().isEmpty() && pane->shownMessages().first().status() == u"done"_s;
    }));
    const MessageCardLayout card = pane->cardLayout(0);
    EXPECT_EQ(card.body.lines, QStringList({u"来自手机的一段话"_s}));
    EXPECT_EQ(card.chipText, u"已完成"_s);
    // Only the end of the summary is compared, since its date is the day on which the test runs.
    EXPECT_TRUE(pane->summaryText().contains(u"共 1 条 · 本页 1-1"_s));
    ASSERT_EQ(test::dayPicker(pane)->tiles().size(), 1);
    EXPECT_TRUE(test::dayPicker(pane)->tiles().first()->selected());
    EXPECT_EQ(test::emptyState(pane), nullptr);
}
#endif

#include "panes_a_messages_test.moc"

// Cards of a 2,000,000-character and a 16 MiB text lay out a bounded beginning and state the
// full length; the detail page shows the whole text one page at a time in its text view.
TEST(MessagesPane, LongTextsInCardsAndTheDetailPage) {
    const QString twoMillion = longText(2'000'000);
    // One line of 16777216 characters without a break, so there is no line end or space at which
    // to cut it.
    const QString sixteenMiB(16 * 1024 * 1024, u'x');
    MessagesScreen s({textMessage(3, u"短消息"_s), textMessage(2, twoMillion), textMessage(1, sixteenMiB)});
    ASSERT_TRUE(eventLoopAnswers());
    // The 32 extra characters make room for the note on the length. The longer of the two below,
    // for the 16 MiB text, has 16 characters.
    EXPECT_LE(longestShownText(&s.host.window), kPreviewChars + 32);
    for (const auto& [id, note] : {std::pair<qint64, QString>{2, u"…（全文 2000000 字）"_s},
                                   std::pair<qint64, QString>{1, u"…（全文 16777216 字）"_s}}) {
        const auto card = s.cardFor(id);
        ASSERT_TRUE(card.has_value()) << id;
        // The note has to fit within the six lines and does not get a seventh.
        EXPECT_EQ(card->body.lines.size(), 6) << id;
        EXPECT_TRUE(card->body.lines.last().endsWith(note)) << card->body.lines.last().toStdString();
    }
    EXPECT_EQ(s.cardFor(3)->body.lines, QStringList({u"短消息"_s}));

    // "复制正文" copies the whole text.
    s.click(1, MessageAction::CopyBody);
    // Compared by length, so a failure does not print 16 MiB of text.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), sixteenMiB.size());

    // The detail page: one page in the view at a time, together the whole text.
    s.click(2, MessageAction::Detail);
    auto* page = s.host.window.findChild<MessageDetailPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(eventLoopAnswers());
    ASSERT_NE(page->bodyView(), nullptr);
    EXPECT_TRUE(page->bodyView()->isReadOnly());
    EXPECT_TRUE(page->bodyPager()->isVisible());
    ASSERT_GT(page->bodyPageCount(), 1);
    EXPECT_EQ(page->bodyPager()->pageText(), u"1 / %1"_s.arg(page->bodyPageCount()));
    QString whole;
    // Pages are counted from 1 and the first is already showing, so the next button is pressed
    // only from the second one on.
    for (qsizetype p = 1; p <= page->bodyPageCount(); ++p) {
        if (p > 1) {
            clickWidget(page->bodyPager()->nextButton());
        }
        EXPECT_EQ(page->bodyPage(), p);
        const QString part = page->bodyView()->toPlainText();
        EXPECT_LE(part.size(), kTextPageChars);
        whole += part;
    }
    EXPECT_FALSE(page->bodyPager()->nextButton()->isEnabled());
    // Joined in order, the pages give the exact text, so no character is lost or repeated at a
    // page bound.
    EXPECT_EQ(whole, twoMillion);
    // The page is closed and events are run, so that the search below finds the new page and not
    // this one.
    page->goBack();
    PaneHost::settle();

    // The 16 MiB text on one line opens at once too, cut into pages at character bounds.
    s.click(1, MessageAction::Detail);
    page = s.host.window.findChild<MessageDetailPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(eventLoopAnswers());
    // Division rounded up: 10 characters at 4 to a page would give (10 + 3) / 4 = 3 pages.
    EXPECT_EQ(page->bodyPageCount(), (sixteenMiB.size() + kTextPageChars - 1) / kTextPageChars);
    EXPECT_EQ(page->bodyView()->toPlainText().size(), kTextPageChars);
    page->showBodyPage(page->bodyPageCount());
    // The last page holds the remainder. This holds only while the text is not an exact multiple
    // of the page size, as the remainder would then be 0 and the page full.
    EXPECT_EQ(page->bodyView()->toPlainText().size(), sixteenMiB.size() % kTextPageChars);
    // The note belongs to texts that were stored cut short. This one was kept whole, however long
    // it is.
    EXPECT_EQ(page->findChild<QLabel*>(u"messageDetailKeptNote"_s), nullptr);
}

// A text of 48 MiB in the file is over the history's budget: only its beginning is kept, and both
// its card and its detail page say how long the whole was.
TEST(MessagesPane, ATextKeptOnlyAtItsBeginningSaysSo) {
    // The character takes 3 bytes in UTF-8, so 16 Mi characters come to 48 MiB, while the Latin
    // text of the same length in the test above takes 16 MiB.
    const QString keptOnlyAtItsBeginning(16 * 1024 * 1024, u'长');
    MessagesScreen s({textMessage(0, keptOnlyAtItsBeginning)});
    ASSERT_TRUE(eventLoopAnswers());
    const auto card = s.cardFor(0);
    ASSERT_TRUE(card.has_value());
    // The number is the length of the original text and not of the part that was kept.
    EXPECT_TRUE(card->body.lines.last().endsWith(u"…（全文 16777216 字，仅保留开头）"_s))
        << card->body.lines.last().toStdString();
    s.click(0, MessageAction::Detail);
    auto* page = s.host.window.findChild<MessageDetailPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(eventLoopAnswers());
    // The kept length is not fixed here. It is enough that what the page shows is a true beginning
    // of the text.
    EXPECT_TRUE(keptOnlyAtItsBeginning.startsWith(page->bodyView()->toPlainText()));
    const auto* kept = page->findChild<QLabel*>(u"messageDetailKeptNote"_s);
    ASSERT_NE(kept, nullptr);
    // The label stands alone, so it has the words of the card's note without the ellipsis and the
    // brackets.
    EXPECT_EQ(kept->text(), u"全文 16777216 字，仅保留开头"_s);
}
