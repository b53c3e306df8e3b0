// The feedback pane, fed from a controller paired with the stand-in service.

#include "panes_b_support.h"

#include "feedback_pane_parts.h"
#include "ui/kit/pager.h"
#include "ui/kit/skeleton.h"
#include "ui/shell/pull_refresh_area.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tidewick::test {
namespace {

using panes::FeedbackPane;

// Checks the feedback pane's form, history tiles, pager and reloads. Most tests bind the pane to a
// controller's feedback feature through this view, so a submission runs from the form through the
// feature to the server and is read back from snack bars, tabs, tiles and drafts. The others build
// the pane or a tile directly and pass in values by hand. Drafts are shared and outlive a view,
// which lets a test drop the pane and build it again. Feedback submitted before the view is
// created becomes the history the pane starts with.
struct FeedbackView {
    TestUiSeams seams;
    PaneHost host;
    FeedbackPane* pane = nullptr;
    // Without drafts the pane is bound with a null pointer; tests that rebuild the view pass the
    // same drafts to both.
    explicit FeedbackView(ReceiverController& c, std::shared_ptr<PaneDrafts> drafts = nullptr) {
        pane = host.hold(panes::bindFeedbackPane(c, seams, std::move(drafts)));
    }
    QString lastSnack() const {
        return seams.snackBars().isEmpty() ? QString() : seams.snackBars().last().text;
    }
};

TEST(FeedbackPane, TileTextsForContactsAndReplies) {
    // The time is built as local time, so 09:05 is the expected text in whatever zone the test
    // runs.
    const qint64 at = QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toSecsSinceEpoch();
    panes::FeedbackTile noContact(FeedbackItem{QString(), u"建议"_s, u"   "_s, at});
    // With no contact the separator stays, with nothing after it.
    EXPECT_EQ(noContact.metaText(), u"2025-03-07 09:05 · "_s);
    // A reply of only spaces counts as none.
    EXPECT_EQ(noContact.replyText(), u"暂未回复"_s);
    EXPECT_FALSE(noContact.hasReplyLabel());
    // A time of 0 means no time: the tile shows "-" and not a date in 1970.
    panes::FeedbackTile replied(FeedbackItem{u"微信 abc"_s, u"建议"_s, u"已处理"_s, 0});
    EXPECT_EQ(replied.metaText(), u"- · 微信 abc"_s);
    EXPECT_EQ(replied.replyText(), u"已处理"_s);
    EXPECT_TRUE(replied.hasReplyLabel());
}

TEST(FeedbackPane, BlankContentIsRefusedAndTheFormStaysUsable) {
    Service s;
    Receiver r(s.url());
    FeedbackView v(r.c);
    QTest::keyClicks(test::contentField(v.pane), u"   "_s);
    click(test::submitButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), u"请输入意见建议内容"_s);
    // A refused submission must leave the form unlocked, so the user can go on typing.
    EXPECT_TRUE(test::submitButton(v.pane)->isEnabled());
    EXPECT_TRUE(test::contentField(v.pane)->isEnabled());
    // Blank text is stopped before it reaches the service, so nothing is stored there.
    EXPECT_TRUE(s.service.feedback().isEmpty());
}

TEST(FeedbackPane, SubmitSwitchesToTheHistoryOnPageOneWithTheNewItem) {
    Service s;
    Receiver r(s.url());
    // 25 earlier suggestions: two pages; the pane starts on page 2.
    for (int i = 1; i <= 25; ++i) {
        runTask(r.c.feedbackFeature().submitFeedback(u"c"_s, u"旧建议 %1"_s.arg(i)));
    }
    // The page is turned before the view exists, so the pane has to take over page 2 from the
    // feature.
    runTask(r.c.feedbackFeature().nextFeedbackPage());
    ASSERT_EQ(r.c.feedbackFeature().feedbackPage(), 2);
    FeedbackView v(r.c);
    EXPECT_EQ(v.pane->currentTab(), 0);
    EXPECT_EQ(test::pager(v.pane)->pageText(), u"2 / 2"_s);

    // The field may already hold the default contact from the earlier submissions, and typed keys
    // would be added to it.
    test::contactField(v.pane)->clear();
    QTest::keyClicks(test::contactField(v.pane), u"  qq 12345  "_s);
    typeText(test::contentField(v.pane), u"  希望支持深色托盘图标  "_s);
    // The delayed reply leaves time to see the button and the content field disabled while the
    // submission runs.
    s.service.delayNext(u"/api/agent/feedback"_s, 1, 300);
    click(test::submitButton(v.pane));
    EXPECT_FALSE(test::submitButton(v.pane)->isEnabled());
    EXPECT_FALSE(test::contentField(v.pane)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return v.lastSnack() == u"提交成功"_s; }));
    settle();
    EXPECT_EQ(v.pane->currentTab(), 1);
    EXPECT_TRUE(test::contentField(v.pane)->toPlainText().isEmpty());
    // The contact stays in the field exactly as typed, spaces included, while the item sent has
    // "qq 12345". The content field is emptied.
    EXPECT_EQ(test::contactField(v.pane)->text(), u"  qq 12345  "_s);
    EXPECT_TRUE(test::submitButton(v.pane)->isEnabled());
    // The pane was on "2 / 2"; the new item is on the first page, so the pager must go back to 1
    // while the page count stays at 2.
    EXPECT_EQ(test::pager(v.pane)->pageText(), u"1 / 2"_s);
    ASSERT_FALSE(test::tiles(v.pane).isEmpty());
    EXPECT_EQ(test::tiles(v.pane).first()->item().content, u"希望支持深色托盘图标"_s);
    EXPECT_EQ(test::tiles(v.pane).first()->item().contact, u"qq 12345"_s);
    const auto sent = s.service.feedback();
    // 25 earlier items and the new one make 26, so the click stored one item.
    ASSERT_EQ(sent.size(), 26);
}

TEST(FeedbackPane, AFailedSubmitKeepsBothFields) {
    Service s;
    Receiver r(s.url());
    FeedbackView v(r.c);
    s.service.failNext(u"/api/agent/feedback"_s, 1, 400, u"内容过长"_s);
    typeText(test::contentField(v.pane), u"一条建议"_s);
    click(test::submitButton(v.pane));
    ASSERT_TRUE(waitUntil([&] { return !v.seams.snackBars().isEmpty(); }));
    EXPECT_EQ(v.lastSnack(), r.c.errorMessage());
    // Without this check the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(v.lastSnack().isEmpty());
    EXPECT_EQ(test::contentField(v.pane)->toPlainText(), u"一条建议"_s);
    EXPECT_EQ(v.pane->currentTab(), 0);
    EXPECT_TRUE(test::submitButton(v.pane)->isEnabled());
}

TEST(FeedbackPane, AcceptedPostWithAFailedReloadIsSentOnceAndTheFormClears) {
    ScriptedServer server;
    ASSERT_NE(server.start(), 0);
    // The POST succeeds and the GET on the same path fails, which separates the submission from
    // the reload that follows it.
    server.answerJson("POST", u"/api/agent/feedback"_s, 201, R"({"item":{}})");
    server.answerJson("GET", u"/api/agent/feedback"_s, 500, R"({"error":"列表暂不可用"})");
    Receiver r(server.baseUrl());
    auto drafts = std::make_shared<PaneDrafts>();
    auto view = std::make_unique<FeedbackView>(r.c, drafts);
    typeText(test::contactField(view->pane), u"微信 tw"_s);
    typeText(test::contentField(view->pane), u"托盘菜单加一个暂停"_s);

    // Another pane and back: what was typed is there again.
    view = std::make_unique<FeedbackView>(r.c, drafts);
    EXPECT_EQ(test::contactField(view->pane)->text(), u"微信 tw"_s);
    EXPECT_EQ(test::contentField(view->pane)->toPlainText(), u"托盘菜单加一个暂停"_s);

    click(test::submitButton(view->pane));
    ASSERT_TRUE(waitUntil([&] { return !view->seams.snackBars().isEmpty(); }));
    EXPECT_EQ(view->lastSnack(), u"提交成功"_s);
    EXPECT_TRUE(test::contentField(view->pane)->toPlainText().isEmpty());
    // Success clears the content in the drafts as well as in the field, or the sent text would
    // return with the next pane. The contact is kept for the next suggestion.
    EXPECT_TRUE(drafts->feedbackContent.isEmpty());
    EXPECT_EQ(drafts->feedbackContact, u"微信 tw"_s);
    // The reload's failure is told on its own, in the banner.
    EXPECT_EQ(r.c.errorMessage(), u"意见建议已提交，但刷新历史记录失败：列表暂不可用"_s);
    int posts = 0;
    for (const ScriptedRequest& req : server.requestsTo(u"/api/agent/feedback"_s)) {
        // The reload goes to the same path as a GET, so just the POST requests are counted.
        posts += req.method == "POST" ? 1 : 0;
    }
    EXPECT_EQ(posts, 1);
}

TEST(FeedbackPane, ASubmitThatEndsAfterThePaneWasLeftClearsItsDraft) {
    ScriptedServer server;
    ASSERT_NE(server.start(), 0);
    // The server keeps this reply back until releaseHeld(), so the test decides when the
    // submission ends.
    server.answer("POST", u"/api/agent/feedback"_s, {.status = 201, .body = R"({"item":{}})", .hold = true});
    server.answerJson("GET", u"/api/agent/feedback"_s, 200, R"({"items":[],"total":0})");
    Receiver r(server.baseUrl(), true, patientTimings());
    auto drafts = std::make_shared<PaneDrafts>();
    auto view = std::make_unique<FeedbackView>(r.c, drafts);
    typeText(test::contentField(view->pane), u"离开前提交的建议"_s);
    click(test::submitButton(view->pane));
    // The pane may be dropped once the server has the request; sooner, the test might not cover a
    // submission under way.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    view.reset();
    // The result is still unknown here, so the draft must survive in case the submission fails.
    EXPECT_EQ(drafts->feedbackContent, u"离开前提交的建议"_s);
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !r.c.feedbackFeature().feedbackBusy(); }));
    // No pane exists at this point, so clearing the draft cannot depend on a living widget.
    EXPECT_TRUE(drafts->feedbackContent.isEmpty());
    view = std::make_unique<FeedbackView>(r.c, drafts);
    EXPECT_TRUE(test::contentField(view->pane)->toPlainText().isEmpty());
}

TEST(FeedbackPane, DefaultContactFillsOnlyABlankField) {
    TestUiSeams seams;
    panes::FeedbackPaneInputs in;
    FeedbackPane pane(seams, in);
    EXPECT_TRUE(test::contactField(&pane)->text().isEmpty());
    in.defaultContact = u"138****8000"_s;
    pane.setInputs(in);
    EXPECT_EQ(test::contactField(&pane)->text(), u"138****8000"_s);
    // Two spaces count as blank, so passing in the same inputs again fills the field.
    test::contactField(&pane)->setText(u"  "_s);
    pane.setInputs(in);
    EXPECT_EQ(test::contactField(&pane)->text(), u"138****8000"_s);
    test::contactField(&pane)->setText(u"我的邮箱"_s);
    // The default changes as well, to show that even a new default does not replace text the user
    // typed.
    in.defaultContact = u"别的"_s;
    pane.setInputs(in);
    EXPECT_EQ(test::contactField(&pane)->text(), u"我的邮箱"_s);
}

TEST(FeedbackPane, FollowsTheFeedbackOnlyNotEveryChangeOfTheReceiver) {
    Service s;
    Receiver r(s.url());
    // This submission gives the feature its default contact, which the new pane then shows in the
    // empty field.
    runTask(r.c.feedbackFeature().submitFeedback(u"微信 tw"_s, u"第一条"_s));
    FeedbackView v(r.c);
    settle();
    ASSERT_EQ(test::contactField(v.pane)->text(), u"微信 tw"_s);
    // The user empties the field: a run-log line, a status change or a message is none of the
    // pane's business and does not fill it again.
    test::contactField(v.pane)->clear();
    r.c.messageBookFeature().addReceived(9001, u"来自手机"_s, u"text"_s, QString(), QString(), 0, 0);
    r.c.log(LogLevel::Info, u"一行运行日志"_s);
    r.c.clearError();
    settle();
    EXPECT_TRUE(test::contactField(v.pane)->text().isEmpty());
    // The feedback's own change (a reload) does, as a blank field takes the default contact.
    runTask(r.c.feedbackFeature().loadFeedback());
    settle();
    EXPECT_EQ(test::contactField(v.pane)->text(), u"微信 tw"_s);
}

TEST(FeedbackPane, HistoryShowsSkeletonEmptyTextRepliesAndOnePageDisablesThePager) {
    TestUiSeams seams;
    panes::FeedbackPaneInputs in;
    in.busy = true;
    PaneHost host;
    FeedbackPane* pane = host.hold(new FeedbackPane(seams, in));
    // Tab 1 is the history. Widgets on a tab that is not selected report themselves as not
    // visible, so it must be chosen before the visibility checks.
    test::tabBar(pane)->setCurrentIndex(1);
    settle();
    EXPECT_TRUE(test::skeleton(pane)->isVisible());
    EXPECT_TRUE(test::skeleton(pane)->animating());
    EXPECT_FALSE(test::emptyLabel(pane)->isVisible());
    EXPECT_FALSE(test::submitButton(pane)->isEnabled());

    // With loading over and still no items, the empty text takes the place of the skeleton.
    in.busy = false;
    pane->setInputs(in);
    EXPECT_FALSE(test::skeleton(pane)->isVisible());
    EXPECT_TRUE(test::emptyLabel(pane)->isVisible());
    EXPECT_EQ(test::emptyLabel(pane)->text(), u"暂无历史记录"_s);
    // An empty history still counts as one page, so the text is "1 / 1" and both buttons are
    // disabled.
    EXPECT_EQ(test::pager(pane)->pageText(), u"1 / 1"_s);
    EXPECT_FALSE(test::pager(pane)->previousButton()->isEnabled());
    EXPECT_FALSE(test::pager(pane)->nextButton()->isEnabled());

    // Loading with items listed keeps the items (no skeleton) and disables the form.
    pane->setItems({FeedbackItem{u"c"_s, u"内容"_s, u"  "_s, 1741309500}});
    EXPECT_FALSE(test::emptyLabel(pane)->isVisible());
    in.busy = true;
    pane->setInputs(in);
    EXPECT_FALSE(test::skeleton(pane)->isVisible());
    // setInputs() leaves the items alone, so the one tile set before is still there while loading.
    ASSERT_EQ(test::tiles(pane).size(), 1);
    EXPECT_EQ(test::tiles(pane).first()->replyText(), u"暂未回复"_s);
    EXPECT_FALSE(test::contentField(pane)->isEnabled());
}

TEST(FeedbackPane, ReplyFromTheServiceAndPullToRefresh) {
    Service s;
    Receiver r(s.url());
    runTask(r.c.feedbackFeature().submitFeedback(u"c"_s, u"第一条"_s));
    FeedbackView v(r.c);
    test::tabBar(v.pane)->setCurrentIndex(1);
    settle();
    ASSERT_EQ(test::tiles(v.pane).size(), 1);
    EXPECT_EQ(test::tiles(v.pane).first()->replyText(), u"暂未回复"_s);
    // The same page loaded again keeps its tiles (and a selection in them).
    panes::FeedbackTile* const shown = test::tiles(v.pane).first();
    runTask(r.c.feedbackFeature().loadFeedback());
    settle();
    EXPECT_EQ(test::tiles(v.pane), QList<panes::FeedbackTile*>{shown});

    // The reply is stored at the service alone, so the tile cannot show it until the pane loads
    // the page again.
    ASSERT_TRUE(s.service.replyFeedback(s.service.feedback().first().id, u"已加入计划"_s));
    panes::PullRefreshArea* area = test::historyArea(v.pane);
    QWidget* target = area->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(200, 20));
    // The pointer goes from y 20 down to 260 in eight moves, a pull of 240 pixels, before the
    // button is released.
    for (int y = 50; y <= 260; y += 30) {
        QTest::mouseMove(target, QPoint(200, y));
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(200, 260));
    // There is no wait before this check, so the refresh must have begun by the time the release
    // has been handled.
    EXPECT_TRUE(area->refreshing());
    ASSERT_TRUE(waitUntil([&] { return !area->refreshing(); }));
    settle();
    ASSERT_EQ(test::tiles(v.pane).size(), 1);
    EXPECT_EQ(test::tiles(v.pane).first()->replyText(), u"已加入计划"_s);
}

} // namespace
} // namespace tidewick::test
