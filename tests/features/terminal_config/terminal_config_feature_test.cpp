// The terminal configuration alone: the configuration and the home context of a paired terminal,
// the AI settings only while the membership grants them, and what an unpaired receiver or a bad
// answer leaves. The membership is a real feature on the same fake context.

#include "core/errors.h"
#include "fake_context.h"
#include "features/membership/membership_feature.h"
#include "features/terminal_config/terminal_config_feature.h"
#include "scripted_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString configPath = u"/api/agent/terminal-config"_s;
const QString providersPath = u"/api/agent/ai-providers"_s;

struct Terminal {
    FakeReceiverContext ctx;
    ScriptedServer server;
    MembershipFeature* membership = new MembershipFeature(ctx);
    TerminalConfigFeature* terminal = new TerminalConfigFeature(ctx, *membership);

    Terminal() {
        server.start();
        ctx.pairWith(server.baseUrl());
        server.answerJson("GET", configPath, 200,
                          R"({"terminal":{"display_name":"书房","ai_provider_id":2}})");
    }
    void grantAI(bool grant) {
        server.answerJson("GET", u"/api/membership/plans"_s, 200, R"({"plans":[]})");
        server.answerJson("GET", u"/api/agent/membership"_s, 200,
                          grant ? R"({"membership":{"plan_code":"medium","ai_optimize_char_limit":1000}})"
                                : R"({"membership":{"plan_code":"free"}})");
        runTask(membership->load());
    }
};

} // namespace

TEST(TerminalConfigFeature, LoadsTheConfigurationAndTheHomeContext) {
    Terminal t;
    QSignalSpy changed(t.terminal, &TerminalConfigFeature::terminalConfigChanged);
    t.server.answerJson(
        "GET", u"/api/agent/home-context"_s, 200,
        R"({"sender_phone":"138****0000","terminal_name":"书房","membership_name":"进阶版"})");
    runTask(t.terminal->loadTerminalConfig());
    runTask(t.terminal->loadHomeContext());
    ASSERT_TRUE(t.terminal->terminalConfig().has_value());
    EXPECT_EQ(t.terminal->terminalConfig()->displayName, u"书房");
    ASSERT_TRUE(t.terminal->homeContext().has_value());
    EXPECT_EQ(t.terminal->homeContext()->membershipName, u"进阶版");
    EXPECT_GE(changed.count(), 2);
    EXPECT_GE(t.ctx.changeNotices, 2);

    t.terminal->forgetPairing();
    EXPECT_FALSE(t.terminal->terminalConfig().has_value());
    EXPECT_FALSE(t.terminal->homeContext().has_value());
}

TEST(TerminalConfigFeature, TheAISettingsFollowTheMembership) {
    Terminal t;
    t.server.answerJson("GET", providersPath, 200, R"({"providers":[{"id":2,"provider_name":"通义"}]})");

    // Not granted: nothing is asked, and a save is refused.
    t.grantAI(false);
    runTask(t.terminal->loadAIConfig());
    EXPECT_TRUE(t.server.requestsTo(providersPath).isEmpty());
    EXPECT_FALSE(t.terminal->aiConfig().has_value());
    try {
        runTask(t.terminal->saveAIConfig(u"key"_s, true, 2, false));
        ADD_FAILURE() << "a save went through without the membership";
    } catch (const ReceiverException& e) {
        EXPECT_EQ(e.message(), u"当前会员不支持 AI 文字优化校正");
    }
    EXPECT_TRUE(t.server.requestsTo(configPath).isEmpty());

    // Granted: the providers and the settings load, and a save sends the trimmed key.
    t.grantAI(true);
    runTask(t.terminal->loadAIConfig());
    ASSERT_EQ(t.terminal->aiProviders().size(), 1);
    EXPECT_EQ(t.terminal->aiProviders().first().providerName, u"通义");
    EXPECT_TRUE(t.terminal->aiConfig().has_value());
    EXPECT_FALSE(t.terminal->aiConfigError().has_value());

    t.server.answerJson("PATCH", configPath, 200, R"({"ok":true})");
    runTask(t.terminal->saveAIConfig(u"  sk-1 "_s, true, 2, true));
    const QList<ScriptedRequest> sent = t.server.requestsTo(configPath);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().method, "PATCH");
    EXPECT_EQ(
        sent.last().body,
        R"({"ai_optimize_enabled":true,"ai_provider_id":2,"ai_api_key":"sk-1","ai_semantic_friendly":true})");
}

TEST(TerminalConfigFeature, UnpairedOrBadAnswersLeaveNoConfiguration) {
    Terminal unpaired;
    unpaired.ctx.configValue = AgentConfig::empty();
    runTask(unpaired.terminal->loadTerminalConfig());
    runTask(unpaired.terminal->loadHomeContext());
    EXPECT_FALSE(unpaired.terminal->terminalConfig().has_value());
    EXPECT_TRUE(unpaired.server.requests().isEmpty());

    // The AI settings are edited from what their load read: a load that could not read them says so.
    Terminal bad;
    bad.grantAI(true);
    bad.server.answerJson("GET", providersPath, 200, R"({"providers":[]})");
    bad.server.answerJson("GET", configPath, 500, R"({"error":"服务不可用"})");
    runTask(bad.terminal->loadAIConfig());
    EXPECT_EQ(bad.terminal->aiConfigError(), u"服务不可用"_s);
    EXPECT_FALSE(bad.terminal->aiConfigBusy());
    // The plain configuration load keeps quiet about it.
    runTask(bad.terminal->loadTerminalConfig());
    EXPECT_FALSE(bad.terminal->terminalConfig().has_value());
    EXPECT_TRUE(bad.ctx.errors().isEmpty());
}
