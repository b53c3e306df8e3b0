// Membership and usage alone: the plans and the account's membership, the usage of a period, and
// what an unpaired receiver or a bad answer leaves.

#include "fake_context.h"
#include "features/membership/membership_feature.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

struct Membership {
    FakeReceiverContext ctx;
    ScriptedServer server;
    MembershipFeature* membership = new MembershipFeature(ctx);

    Membership() {
        server.start();
        ctx.pairWith(server.baseUrl());
    }
};

} // namespace

TEST(MembershipFeature, LoadsThePlansTheMembershipAndTheUsage) {
    Membership m;
    m.server.answerJson("GET", u"/api/membership/plans"_s, 200,
                        R"({"plans":[{"code":"free"},{"code":"medium"}]})");
    m.server.answerJson("GET", u"/api/agent/membership"_s, 200,
                        R"({"membership":{"plan_code":"medium","ai_optimize_char_limit":1000}})");
    m.server.answerJson("GET", u"/api/agent/usage/stats"_s, 200, R"({"stats":{"uplink_count":12}})");

    runTask(m.membership->load());
    ASSERT_EQ(m.membership->plans().size(), 2);
    EXPECT_EQ(m.membership->plans()[1].code, u"medium");
    ASSERT_TRUE(m.membership->status().has_value());
    EXPECT_EQ(m.membership->status()->code, u"medium");
    EXPECT_TRUE(m.membership->grantsAIOptimize());
    EXPECT_FALSE(m.membership->error().has_value());
    // The plans are public: no credential goes with them.
    EXPECT_FALSE(m.server.requestsTo(u"/api/membership/plans"_s).first().hasHeader("authorization"));

    runTask(m.membership->loadUsage());
    ASSERT_TRUE(m.membership->usage().has_value());
    EXPECT_EQ(m.membership->usage()->uplinkCount, 12);
    EXPECT_TRUE(m.server.requestsTo(u"/api/agent/usage/stats"_s).first().query.startsWith(u"period="_s));
    EXPECT_GE(m.ctx.changeNotices, 4);

    m.membership->forgetAccount();
    EXPECT_FALSE(m.membership->grantsAIOptimize());
}

TEST(MembershipFeature, UnpairedOrRefusedLoadsSayWhy) {
    Membership unpaired;
    unpaired.ctx.configValue = AgentConfig::empty();
    unpaired.ctx.notPaired = u"终端凭据暂不可用，请解锁系统密钥环后重试"_s;
    runTask(unpaired.membership->load());
    runTask(unpaired.membership->loadUsage());
    EXPECT_EQ(unpaired.membership->error(), unpaired.ctx.notPaired);
    EXPECT_EQ(unpaired.membership->usageError(), unpaired.ctx.notPaired);
    EXPECT_TRUE(unpaired.server.requests().isEmpty());

    Membership refused;
    refused.server.answerJson("GET", u"/api/membership/plans"_s, 503, R"({"error":"维护中"})");
    refused.server.answerJson("GET", u"/api/agent/usage/stats"_s, 200, R"([1])");
    EXPECT_NO_THROW(runTask(refused.membership->load()));
    EXPECT_EQ(refused.membership->error(), u"维护中"_s);
    EXPECT_FALSE(refused.membership->loading());
    EXPECT_TRUE(refused.server.requestsTo(u"/api/agent/membership"_s).isEmpty());
    runTask(refused.membership->loadUsage());
    EXPECT_EQ(refused.membership->usageError(), u"数据统计响应无效"_s);
}
