// The feedback alone: the history page by page, sending a suggestion (which reloads the first
// page), and blank, unpaired and refused sends.

#include "core/errors.h"
#include "fake_context.h"
#include "features/feedback/feedback_feature.h"
#include "scripted_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString feedbackPath = u"/api/agent/feedback"_s;

struct Feedback {
    FakeReceiverContext ctx;
    ScriptedServer server;
    FeedbackFeature* feedback = new FeedbackFeature(ctx);

    Feedback() {
        server.start();
        ctx.pairWith(server.baseUrl());
    }
};

} // namespace

TEST(FeedbackFeature, LoadsTheHistoryAndSendsASuggestion) {
    Feedback f;
    f.server.answerJson(
        "GET", feedbackPath, 200,
        R"({"items":[{"id":1,"contact":"a@b.c","content":"很好用","reply":"谢谢","created_at":1700000000}],
                            "total":41,"default_contact":"a@b.c"})");
    runTask(f.feedback->loadFeedback());
    ASSERT_EQ(f.feedback->feedbackItems().size(), 1);
    EXPECT_EQ(f.feedback->feedbackItems().first().reply, u"谢谢");
    EXPECT_EQ(f.feedback->feedbackTotalPages(), 3);
    EXPECT_EQ(f.feedback->feedbackDefaultContact(), u"a@b.c");

    runTask(f.feedback->nextFeedbackPage());
    EXPECT_EQ(f.feedback->feedbackPage(), 2);

    f.server.answerJson("POST", feedbackPath, 201, R"({"ok":true})");
    runTask(f.feedback->submitFeedback(u"  a@b.c "_s, u"  希望支持多台电脑 "_s));
    const QList<ScriptedRequest> posts = [&] {
        QList<ScriptedRequest> list;
        for (const ScriptedRequest& r : f.server.requestsTo(feedbackPath)) {
            if (r.method == "POST") {
                list.append(r);
            }
        }
        return list;
    }();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().body, R"({"contact":"a@b.c","content":"希望支持多台电脑"})");
    // After a send the first page is shown again.
    EXPECT_EQ(f.feedback->feedbackPage(), 1);
    EXPECT_TRUE(f.server.requestsTo(feedbackPath).last().query.startsWith(u"limit=20&offset=0"_s));
    EXPECT_FALSE(f.feedback->feedbackBusy());
    EXPECT_TRUE(f.ctx.errors().isEmpty());
}

TEST(FeedbackFeature, BlankUnpairedAndRefusedSendsFailWithTheirText) {
    Feedback blank;
    EXPECT_THROW(runTask(blank.feedback->submitFeedback(u"x"_s, u"   "_s)), ReceiverException);
    EXPECT_TRUE(blank.server.requests().isEmpty());

    Feedback unpaired;
    unpaired.ctx.configValue = AgentConfig::empty();
    try {
        runTask(unpaired.feedback->submitFeedback({}, u"内容"_s));
        ADD_FAILURE() << "an unpaired send went through";
    } catch (const ReceiverException& e) {
        EXPECT_EQ(e.message(), unpaired.ctx.notPaired);
    }
    EXPECT_TRUE(unpaired.server.requests().isEmpty());

    Feedback refused;
    refused.server.answerJson("POST", feedbackPath, 429, R"({"error":"提交过于频繁"})");
    EXPECT_THROW(runTask(refused.feedback->submitFeedback({}, u"内容"_s)), ReceiverException);
    EXPECT_EQ(refused.ctx.errors().text(), u"提交过于频繁");
    EXPECT_FALSE(refused.feedback->feedbackBusy());

    // A history answer that is not an object keeps the page shown and says so.
    Feedback bad;
    bad.server.answerJson("GET", feedbackPath, 200, R"([1,2])");
    EXPECT_THROW(runTask(bad.feedback->loadFeedback()), ReceiverException);
    EXPECT_EQ(bad.ctx.errors().text(), u"反馈历史响应无效");
}
