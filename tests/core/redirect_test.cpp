// Redirects: a request that carries the terminal credential (in its Authorization header or, for the
// enrollment, in its body) follows one only to the same scheme, host and port; the session handshake
// follows none. Another port and another name of the same loopback host count as another origin.
#include "scripted_server.h"
#include "service_fixture.h"

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

const QString inboxPath = u"/api/agent/mobile-inbox"_s;
const QString registerPath = u"/api/terminals/register"_s;

ScriptedReply redirectTo(int status, const QString& location) {
    return {.status = status, .contentType = {}, .headers = {{"Location", location.toUtf8()}}};
}

class Redirects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_NE(elsewhere.start(), 0);
        // Whatever a followed redirect would reach answers as the service would.
        for (ScriptedServer* s : {&server, &elsewhere}) {
            s->answerJson("POST", u"/moved/inbox"_s, 201, R"({"item":{"id":1}})");
            s->answerJson("POST", u"/moved/register"_s, 201, "{}");
        }
    }

    // The other origins a redirect may point at: another port, and the same port under another name
    // of the loopback host.
    QList<QPair<QString, QString>> otherOrigins() const {
        return {{u"another port"_s, u"http://127.0.0.1:%1"_s.arg(elsewhere.port())},
                {u"another host name"_s, u"http://localhost:%1"_s.arg(server.port())}};
    }

    // Requests that reached a redirect's target, on either server.
    qsizetype followed(const QString& path) const {
        return server.requestsTo(path).size() + elsewhere.requestsTo(path).size();
    }

    ScriptedServer server;
    ScriptedServer elsewhere;
    ServiceFixture f;
};

} // namespace

TEST_F(Redirects, CredentialNeverFollowsARedirectToAnotherOrigin) {
    f.pairWith(server.baseUrl());
    for (const int status : {307, 308}) {
        for (const auto& [what, origin] : otherOrigins()) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(status).arg(what).toStdString());
            server.answer("POST", inboxPath, redirectTo(status, origin + u"/moved/inbox"_s));
            server.clearRequests();
            elsewhere.clearRequests();

            EXPECT_EQ(
                f.failureOf(f.controller->downlinkFeature().sendMobileInboxText(u"你好"_s)),
                u"(other error) 服务端要求跳转到 %1，为保护终端凭据已拒绝，请检查服务端地址"_s.arg(origin));
            EXPECT_EQ(f.controller->errorMessage(),
                      u"服务端要求跳转到 %1，为保护终端凭据已拒绝，请检查服务端地址"_s.arg(origin));
            EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());
            EXPECT_EQ(server.requestsTo(inboxPath).size(), 1);
            EXPECT_EQ(followed(u"/moved/inbox"_s), 0) << "the credential went to the redirect's target";
        }
    }
}

TEST_F(Redirects, EnrollmentSecretNeverFollowsARedirectToAnotherOrigin) {
    f.unpairedWith(server.baseUrl());
    for (const int status : {307, 308}) {
        for (const auto& [what, origin] : otherOrigins()) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(status).arg(what).toStdString());
            server.answer("POST", registerPath, redirectTo(status, origin + u"/moved/register"_s));
            server.clearRequests();
            elsewhere.clearRequests();

            f.failureOf(f.controller->enroll(u"123456"_s, server.baseUrl()));
            EXPECT_EQ(f.controller->errorMessage(),
                      u"服务端要求跳转到 %1，为保护终端凭据已拒绝，请检查服务端地址"_s.arg(origin));
            EXPECT_FALSE(f.controller->config().registered);
            EXPECT_FALSE(f.controller->enrolling());
            EXPECT_EQ(server.requestsTo(registerPath).size(), 1);
            EXPECT_EQ(followed(u"/moved/register"_s), 0)
                << "the pairing secret went to the redirect's target";
        }
    }
}

TEST_F(Redirects, SameOriginRedirectIsFollowedWithTheCredential) {
    f.pairWith(server.baseUrl());
    server.answer("POST", inboxPath, redirectTo(307, u"/moved/inbox"_s));
    f.run(f.controller->downlinkFeature().sendMobileInboxText(u"你好"_s));
    const auto moved = server.requestsTo(u"/moved/inbox"_s);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().header("authorization"), "Bearer " + testSecret.toUtf8());
    EXPECT_EQ(f.controller->errorMessage(), u"");

    ServiceFixture unpaired;
    unpaired.unpairedWith(server.baseUrl());
    server.answer("POST", registerPath, redirectTo(308, server.baseUrl() + u"/moved/register"_s));
    unpaired.run(unpaired.controller->enroll(u"123456"_s, server.baseUrl()));
    EXPECT_TRUE(unpaired.controller->config().registered);
    const auto registered = server.requestsTo(u"/moved/register"_s);
    ASSERT_EQ(registered.size(), 1);
    EXPECT_TRUE(registered.first().body.contains(unpaired.controller->config().secret.toUtf8()));
}

TEST_F(Redirects, SessionHandshakeFollowsNoRedirect) {
    server.answer("GET", u"/api/agent/ws"_s, redirectTo(307, u"/moved/ws"_s));
    f.pairWith(server.baseUrl());
    ASSERT_TRUE(f.waitUntil([&] {
        for (const LogEntry& l : f.controller->logs()) {
            if (l.message().startsWith(u"连接失败：")) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_GE(server.requestsTo(u"/api/agent/ws"_s).size(), 1);
    EXPECT_EQ(server.requestsTo(u"/moved/ws"_s).size(), 0);
    EXPECT_NE(f.controller->status().stage, SessionStage::Connected);
}
