// The downlink alone: the phone's inbox page by page, sending a text (which reloads the first
// page) and deleting an entry, and blank, unpaired and refused sends.

#include "core/errors.h"
#include "fake_context.h"
#include "features/downlink/downlink_feature.h"
#include "scripted_server.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString inboxPath = u"/api/agent/mobile-inbox"_s;

struct Downlink {
    FakeReceiverContext ctx;
    ScriptedServer server;
    DownlinkFeature* downlink = new DownlinkFeature(ctx);

    Downlink() {
        server.start();
        ctx.pairWith(server.baseUrl());
        server.answerJson("GET", inboxPath, 200,
                          R"({"items":[{"id":3,"body":"会议改到四点","created_at":1700000000}],"total":45})");
    }
};

} // namespace

TEST(DownlinkFeature, LoadsTheInboxSendsATextAndDeletesAnEntry) {
    Downlink d;
    QSignalSpy changed(d.downlink, &DownlinkFeature::downlinksChanged);
    runTask(d.downlink->loadDownlinks());
    ASSERT_EQ(d.downlink->downlinks().size(), 1);
    EXPECT_EQ(d.downlink->downlinks().first().body, u"会议改到四点");
    EXPECT_EQ(d.downlink->downlinkTotalPages(), 3);
    EXPECT_EQ(changed.count(), 1);
    runTask(d.downlink->nextDownlinkPage());
    EXPECT_EQ(d.downlink->downlinkPage(), 2);
    EXPECT_TRUE(d.server.requestsTo(inboxPath).last().query.startsWith(u"limit=20&offset=20"_s));

    d.server.answerJson("POST", inboxPath, 201, R"({"id":4})");
    runTask(d.downlink->sendMobileInboxText(u"  带上电脑 "_s));
    EXPECT_TRUE(d.ctx.logged(u"已下发文本到手机"_s));
    EXPECT_EQ(d.downlink->downlinkPage(), 1);
    QList<ScriptedRequest> posts;
    for (const ScriptedRequest& r : d.server.requestsTo(inboxPath)) {
        if (r.method == "POST") {
            posts.append(r);
        }
    }
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().body, R"({"body":"带上电脑"})");
    // The reload of the first page runs without being waited for.
    EXPECT_EQ(d.ctx.detachedStarts, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 3; }, 5000));

    d.server.answerJson("DELETE", inboxPath + u"/3"_s, 200, R"({"ok":true})");
    runTask(d.downlink->deleteDownlink(3));
    EXPECT_EQ(d.server.requestsTo(inboxPath + u"/3"_s).size(), 1);
    EXPECT_FALSE(d.downlink->downlinkBusy());
}

TEST(DownlinkFeature, BlankUnpairedAndRefusedSendsFailWithTheirText) {
    Downlink blank;
    EXPECT_THROW(runTask(blank.downlink->sendMobileInboxText(u" \n "_s)), ReceiverException);
    EXPECT_TRUE(blank.server.requests().isEmpty());

    Downlink unpaired;
    unpaired.ctx.configValue = AgentConfig::empty();
    try {
        runTask(unpaired.downlink->sendMobileInboxText(u"x"_s));
        ADD_FAILURE() << "an unpaired send went through";
    } catch (const ReceiverException& e) {
        EXPECT_EQ(e.message(), unpaired.ctx.notPaired);
    }
    runTask(unpaired.downlink->loadDownlinks());
    EXPECT_TRUE(unpaired.server.requests().isEmpty());

    Downlink refused;
    refused.server.answerJson("POST", inboxPath, 403, R"({"error":"当前会员不支持下发"})");
    EXPECT_THROW(runTask(refused.downlink->sendMobileInboxText(u"x"_s)), ReceiverException);
    EXPECT_EQ(refused.ctx.errors().text(), u"当前会员不支持下发");
    EXPECT_FALSE(refused.downlink->downlinkBusy());
    EXPECT_FALSE(refused.ctx.logged(u"已下发文本到手机"_s));
}
