// The pairing alone: enrolling against a scripted server, its refusals and blank input, and the
// reset; what it starts and ends besides itself goes through its links, which the test records.

#include "core/errors.h"
#include "fake_context.h"
#include "features/pairing/pairing_feature.h"
#include "scripted_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

const QString registerPath = u"/api/terminals/register"_s;

struct Pairing {
    FakeReceiverContext ctx;
    ScriptedServer server;
    QStringList linked;
    PairingFeature* pairing =
        new PairingFeature(ctx, {.stopSession = [this] { linked.append(u"stop"_s); },
                                 .startPairedWork = [this] { linked.append(u"paired"_s); },
                                 .forgetServiceData = [this] { linked.append(u"forget"_s); }});

    Pairing() { server.start(); }
};

} // namespace

TEST(PairingFeature, EnrollingPairsKeepsTheAddressAndStartsThePairedWork) {
    Pairing p;
    p.ctx.configValue = AgentConfig{.serverUrl = u"http://old.invalid"_s,
                                    .deliveryMode = DeliveryMode::TypeText,
                                    .keepInClipboardHistory = true};
    p.server.answerJson("POST", registerPath, 201, R"({"ok":true})");
    QSignalSpy paired(p.pairing, &PairingFeature::pairingChanged);
    QSignalSpy enrolling(p.pairing, &PairingFeature::enrollingChanged);

    runTask(p.pairing->enroll(u"  123456 "_s, p.server.baseUrl() + u"/"_s));

    const AgentConfig& config = p.ctx.config();
    EXPECT_TRUE(config.registered);
    EXPECT_EQ(config.serverUrl, p.server.baseUrl());
    EXPECT_EQ(config.terminalId.size(), 18);
    EXPECT_EQ(config.secret.size(), 48);
    EXPECT_EQ(config.deliveryMode, DeliveryMode::AutoPaste);
    EXPECT_TRUE(config.keepInClipboardHistory);
    ASSERT_EQ(p.server.requestsTo(registerPath).size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(p.server.requestsTo(registerPath).first().body).object();
    EXPECT_EQ(sent.value("code"_L1).toString(), u"123456");
    EXPECT_EQ(sent.value("terminal_id"_L1).toString(), config.terminalId);
    EXPECT_EQ(sent.value("secret"_L1).toString(), config.secret);

    EXPECT_EQ(p.linked, QStringList({u"paired"_s}));
    EXPECT_EQ(p.ctx.status.stage, SessionStage::Registered);
    EXPECT_TRUE(p.ctx.logged(u"终端登记成功"_s));
    EXPECT_EQ(paired.count(), 1);
    EXPECT_EQ(enrolling.count(), 2);
    EXPECT_FALSE(p.pairing->enrolling());
    // The configuration went to the store.
    EXPECT_TRUE(runTask(p.ctx.store().loadConfig()).registered);
}

TEST(PairingFeature, BlankInputAndRefusalsAreShownAndPassedOn) {
    struct Case {
        const char* what;
        QString code;
        bool blankAddress;
        int status;
        QByteArray body;
        QString shown;
    };
    for (const Case& c :
         {Case{"blank code", u"  "_s, false, 201, "", u"匹配码不能为空"_s},
          Case{"blank address", u"1"_s, true, 201, "", u"服务端地址不能为空"_s},
          Case{"refused", u"999"_s, false, 400, R"({"error":"匹配码无效"})", u"匹配码无效"_s}}) {
        Pairing p;
        p.server.answerJson("POST", registerPath, c.status, c.body);
        EXPECT_THROW(runTask(p.pairing->enroll(c.code, c.blankAddress ? u" "_s : p.server.baseUrl())),
                     ReceiverException)
            << c.what;
        EXPECT_EQ(p.ctx.errors().text(), c.shown) << c.what;
        EXPECT_FALSE(p.ctx.config().registered) << c.what;
        EXPECT_TRUE(p.linked.isEmpty()) << c.what;
        EXPECT_FALSE(p.pairing->enrolling()) << c.what;
    }
}

TEST(PairingFeature, ResetEndsTheSessionFirstAndForgetsThePairing) {
    Pairing p;
    p.ctx.pairWith(p.server.baseUrl());
    p.ctx.configValue =
        AgentConfig{p.server.baseUrl(), fakeTerminalId, fakeSecret, true, DeliveryMode::ManualCopy};
    QSignalSpy paired(p.pairing, &PairingFeature::pairingChanged);

    runTask(p.pairing->resetEnrollment());

    EXPECT_EQ(p.linked, QStringList({u"stop"_s, u"forget"_s}));
    EXPECT_FALSE(p.ctx.config().registered);
    EXPECT_TRUE(p.ctx.config().secret.isEmpty());
    EXPECT_EQ(p.ctx.config().serverUrl, p.server.baseUrl());
    EXPECT_EQ(p.ctx.config().deliveryMode, DeliveryMode::ManualCopy);
    EXPECT_EQ(p.ctx.status.stage, SessionStage::Unbound);
    EXPECT_TRUE(p.ctx.logged(u"已解除终端绑定"_s));
    ASSERT_EQ(paired.count(), 1);
    EXPECT_FALSE(paired.first().first().toBool());
}
