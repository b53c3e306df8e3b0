// The service features against answers the stand-in service never gives: malformed bodies, odd
// statuses, object-store replies, answers that never come.
#include "scripted_server.h"
#include "service_fixture.h"

#include <QFile>
#include <QTimer>
#include <QUrlQuery>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// A test scripts an answer for a method and path, runs a feature's task to its end, then checks
// the feature's state, the error banner and the requests the server recorded. A scripted answer
// stays in force until another one for the same method and path replaces it, so one answer can
// serve several loads and a leftover one can affect a later step.
class MobileAnswers : public ::testing::Test {
protected:
    // Pairing starts two background loads. They must be over before a test scripts its own
    // answers, or a late request would be counted as the test's own. A fatal failure in here keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        // The home loads of load() meet empty objects: nothing is set yet.
        server.answerJson("GET", u"/api/agent/home-context"_s, 404, "");
        server.answerJson("GET", u"/api/agent/terminal-config"_s, 404, "");
        f.pairWith(server.baseUrl());
        // A recorded request only shows that the server has seen it. The busy flag must also be
        // down, because the configuration's answer is handled after its request is recorded.
        ASSERT_TRUE(ServiceFixture::waitUntil([&] {
            return server.requestsTo(u"/api/agent/terminal-config"_s).size() == 1 &&
                   server.requestsTo(u"/api/agent/home-context"_s).size() == 1 &&
                   !f.controller->terminalConfigFeature().terminalConfigBusy();
        }));
        // From here on the request record and the notification count hold only what the test
        // itself causes.
        server.clearRequests();
        f.notifications = 0;
    }

    // The call inside needs its full namespace, because this member hides the free function of the
    // same name. EXPECT is used since ASSERT can't stand in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = f.dir.path() + u'/' + name;
        EXPECT_TRUE(tidewick::test::writeFile(path, content));
        return path;
    }

    // Builds the prepare answer with an upload URL that leads back to this same server, so the PUT
    // is recorded too. The extra text goes in just before the closing brace and must therefore
    // start with a comma, as in ,"headers":{...}. Call it only after the server has started, since
    // it needs the base URL.
    QByteArray ticket(const QByteArray& extra = {}) const {
        return R"({"upload_token":"tok-1","upload_url":")" + server.baseUrl().toUtf8() +
               R"(/store/put/obj-1")" + extra + "}";
    }

    // A membership with AI quota, so that the AI settings may be loaded.
    void giveMembershipWithAI() {
        server.answerJson("GET", u"/api/membership/plans"_s, 200, R"({"plans":[]})");
        server.answerJson("GET", u"/api/agent/membership"_s, 200,
                          R"({"membership":{"plan_code":"medium","ai_optimize_char_limit":1000}})");
        // load() reads the plan list as well as the membership, so both are scripted above. The
        // requests are dropped afterwards so that the calling test counts only its own.
        f.run(f.controller->membershipFeature().load());
        ASSERT_TRUE(f.controller->canUseAIOptimize());
        server.clearRequests();
    }

    // The server is declared first and so destroyed last: the controller in the fixture goes away
    // while the server it talks to still exists.
    ScriptedServer server;
    ServiceFixture f;
};

} // namespace

// ---- Terminal configuration and home context ----

TEST_F(MobileAnswers, TerminalConfigAnswers) {
    // An empty object is a usable answer. Its missing fields take their defaults, and the same
    // answer fills both the terminal configuration and the AI part of it.
    server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, R"({"terminal":{}})");
    f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
    ASSERT_TRUE(f.controller->terminalConfigFeature().terminalConfig().has_value());
    EXPECT_EQ(*f.controller->terminalConfigFeature().terminalConfig(), TwTerminalConfig::empty());
    EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfig(), (TwAgentTerminalConfig{false, 0, false}));

    server.answerJson(
        "GET", u"/api/agent/terminal-config"_s, 200,
        R"({"terminal":{"display_name":"客厅","ai_provider_id":3.9,"ai_optimize_enabled":true}})");
    f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
    // A copy, not a reference: the loads below must be compared with the values as they were now.
    // The provider id 3.9 is cut to 3, not rounded to 4.
    const TwTerminalConfig good = *f.controller->terminalConfigFeature().terminalConfig();
    EXPECT_EQ(good.displayName, u"客厅");
    EXPECT_EQ(f.controller->terminalConfigFeature().aiConfig()->aiProviderId, 3);

    // Unusable answers change nothing, and the busy flag comes back down every time.
    const char* unusable[] = {R"({"terminal":"x"})", R"({"terminal":null})", R"([{"terminal":{}}])",
                              R"({"terminal":{"auto_enter":"yes"}})", "not json"};
    // The fourth body is an object with one field of the wrong type. It is refused as a whole
    // rather than read with a default for auto_enter, so the display name from the good answer
    // also stays.
    for (const char* body : unusable) {
        server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, body);
        f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
        EXPECT_EQ(*f.controller->terminalConfigFeature().terminalConfig(), good) << body;
        EXPECT_FALSE(f.controller->terminalConfigFeature().terminalConfigBusy());
    }
}

TEST_F(MobileAnswers, HomeContextReadsUtf8WithoutCharsetAndIgnoresOtherBodies) {
    // The content type names no charset, so the Chinese name comes out right only if the body is
    // decoded as UTF-8.
    server.answer(
        "GET", u"/api/agent/home-context"_s,
        {.contentType = "application/json",
         .body = R"({"sender_phone":"","sender_ip":"","terminal_name":"书房","membership_code":"free"})"});
    f.run(f.controller->terminalConfigFeature().loadHomeContext());
    ASSERT_TRUE(f.controller->terminalConfigFeature().homeContext().has_value());
    EXPECT_EQ(f.controller->terminalConfigFeature().homeContext()->terminalName, u"书房");
    // The answer holds only the code "free"; the readable name is derived from it. The empty phone
    // and address each show as a dash on a line of their own.
    EXPECT_EQ(f.controller->terminalConfigFeature().homeContext()->membershipName, u"免费版");
    EXPECT_EQ(f.controller->terminalConfigFeature().homeContext()->senderSummary(), u"—\n—");

    const AgentHomeContext good = *f.controller->terminalConfigFeature().homeContext();
    // Taken after the good load, which may notify. The three refused bodies below must add nothing
    // to this count.
    const int before = f.notifications;
    for (const char* body : {R"(["x"])", R"({"membership_code":3})", "42"}) {
        server.answerJson("GET", u"/api/agent/home-context"_s, 200, body);
        f.run(f.controller->terminalConfigFeature().loadHomeContext());
        EXPECT_EQ(*f.controller->terminalConfigFeature().homeContext(), good) << body;
    }
    EXPECT_EQ(f.notifications, before); // the context load notifies only when it stores
}

TEST_F(MobileAnswers, AIProvidersSkipNonObjectsAndFailuresSkipTheConfiguration) {
    giveMembershipWithAI();
    // Of the four entries, 7 and "x" are not objects and are passed over. The other two stay in
    // their order, with id 2.5 cut to 2.
    server.answerJson(
        "GET", u"/api/agent/ai-providers"_s, 200,
        R"({"providers":[{"id":1,"provider_name":"甲"},7,"x",{"id":2.5,"provider_name":"乙"}]})");
    server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, R"({"terminal":{"ai_provider_id":2}})");
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_EQ(f.controller->terminalConfigFeature().aiProviders(),
              (QList<TwAIProviderOption>{TwAIProviderOption{1, u"甲"_s}, TwAIProviderOption{2, u"乙"_s}}));
    EXPECT_EQ(f.controller->terminalConfigFeature().aiConfig()->aiProviderId, 2);

    // "providers" not a list: an empty list.
    server.answerJson("GET", u"/api/agent/ai-providers"_s, 200, R"({"providers":{"id":1}})");
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_TRUE(f.controller->terminalConfigFeature().aiProviders().isEmpty());

    // A provider of the wrong type fails the sequence: the configuration is not requested.
    server.answerJson("GET", u"/api/agent/ai-providers"_s, 200, R"({"providers":[{"id":"1"}]})");
    // The two loads above did request the configuration, so the record must be emptied before the
    // check that this load does not.
    server.clearRequests();
    // An object with a string id is not skipped as 7 and "x" were: it ends the load before its
    // second request. The busy flag must come down on this early way out too.
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_TRUE(server.requestsTo(u"/api/agent/terminal-config"_s).isEmpty());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
}

TEST_F(MobileAnswers, AISettingsLoadSaysWhyItCouldNotReadThem) {
    giveMembershipWithAI();
    server.answerJson("GET", u"/api/agent/ai-providers"_s, 200, R"({"providers":[]})");
    server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, R"({"terminal":{"ai_provider_id":2}})");
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigError().has_value());
    // The settings with provider 2 are the reference for the rows below, none of which may change
    // them.
    const TwAgentTerminalConfig good = *f.controller->terminalConfigFeature().aiConfig();

    // Every load that reads no settings names its reason; the settings read before stay.
    const struct {
        const char* providers;
        int status;
        const char* terminal;
        QString error;
    } cases[] = {
        {R"({"providers":[]})", 500, R"({"error":"配置暂不可用"})", u"配置暂不可用"_s},
        {R"({"providers":[]})", 200, R"({"ok":true})", u"终端配置响应无效"_s},
        {R"({"providers":[]})", 200, R"({"terminal":"x"})", u"终端配置响应无效"_s},
        {R"({"providers":[{"id":"1"}]})", 200, R"({"terminal":{}})", QString()},
    };
    for (const auto& c : cases) {
        server.answerJson("GET", u"/api/agent/ai-providers"_s, 200, c.providers);
        server.answerJson("GET", u"/api/agent/terminal-config"_s, c.status, c.terminal);
        f.run(f.controller->terminalConfigFeature().loadAIConfig());
        ASSERT_TRUE(f.controller->terminalConfigFeature().aiConfigError().has_value()) << c.terminal;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfigError(), c.error);
        }
        EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfig(), good) << c.terminal;
        EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
        EXPECT_EQ(f.controller->errorMessage(), u""); // a background load: no banner
    }

    // No answer in time: the time-out text. A good answer clears the error again.
    server.answer("GET", u"/api/agent/terminal-config"_s, {.hang = true});
    // The last row above left a provider list that fails. Without this good list the load would
    // end there and never reach the request that hangs.
    server.answerJson("GET", u"/api/agent/ai-providers"_s, 200, R"({"providers":[]})");
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_EQ(f.controller->terminalConfigFeature().aiConfigError(), u"AI 配置请求超时，请检查网络"_s);
    server.answerJson("GET", u"/api/agent/terminal-config"_s, 200, R"({"terminal":{}})");
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigError().has_value());
    // The empty terminal object replaces the old settings with defaults, so provider 2 gives way
    // to 0. A usable answer overwrites; only an unusable one leaves the settings alone.
    EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfig(), (TwAgentTerminalConfig{false, 0, false}));
}

TEST_F(MobileAnswers, SavedConfigurationIsTakenFromTheAnswerWhenPresent) {
    giveMembershipWithAI();
    server.answerJson("PATCH", u"/api/agent/terminal-config"_s, 200, R"({"ok":true})");
    // The save succeeds, but its answer carries no terminal object, so no settings are stored: the
    // values just sent are not taken over locally. The same body is an error when it answers a
    // load.
    f.run(f.controller->terminalConfigFeature().saveAIConfig(std::nullopt, true, 0, false));
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfig().has_value());

    server.answerJson("PATCH", u"/api/agent/terminal-config"_s, 200,
                      R"({"terminal":{"ai_optimize_enabled":true,"ai_provider_id":4}})");
    // Now the answer does hold a terminal object, and the settings appear without a separate load.
    f.run(f.controller->terminalConfigFeature().saveAIConfig(std::nullopt, true, 4, false));
    EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfig(), (TwAgentTerminalConfig{true, 4, false}));

    // A refusal with an empty body reads "登记失败", like every endpoint.
    server.answerJson("PATCH", u"/api/agent/terminal-config"_s, 400, "");
    EXPECT_EQ(f.failureOf(f.controller->terminalConfigFeature().saveAIConfig(std::nullopt, true, 4, false)),
              u"登记失败");
}

// ---- Downlink history ----

TEST_F(MobileAnswers, DownlinkHistoryAnswers) {
    server.answerJson(
        "GET", u"/api/agent/mobile-inbox"_s, 200,
        R"({"items":[{"id":1,"body":"a"},5,{"id":2,"content_type":"image/png","file_name":"p.png"}],
                          "total":41.7})");
    // The number 5 in the list is skipped, which leaves two items, and the total of 41.7 is cut to
    // 41. The second item counts as a file through its content type and file name.
    f.run(f.controller->downlinkFeature().loadDownlinks());
    ASSERT_EQ(f.controller->downlinkFeature().downlinks().size(), 2);
    EXPECT_TRUE(f.controller->downlinkFeature().downlinks()[1].isFile());
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotal(), 41);

    // An item of the wrong type, or a wrong total, changes nothing at all.
    for (const char* body : {R"({"items":[{"id":"7"}],"total":1})", R"({"items":[],"total":"3"})"}) {
        server.answerJson("GET", u"/api/agent/mobile-inbox"_s, 200, body);
        f.run(f.controller->downlinkFeature().loadDownlinks());
        EXPECT_EQ(f.controller->downlinkFeature().downlinks().size(), 2) << body;
        EXPECT_EQ(f.controller->downlinkFeature().downlinkTotal(), 41) << body;
        EXPECT_EQ(f.controller->errorMessage(), u"") << body;
    }

    // "items" not a list and no total: an empty page of 0 items.
    server.answerJson("GET", u"/api/agent/mobile-inbox"_s, 200, R"({"items":"none"})");
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_TRUE(f.controller->downlinkFeature().downlinks().isEmpty());
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotal(), 0);
    // Even with no items there is one page, so the page number keeps a valid range starting at 1.
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotalPages(), 1);
}

TEST_F(MobileAnswers, DownlinkPageIsClampedWhenTheTotalShrinks) {
    // With 20 items to a page, 120 items make 6 pages, so four steps forward from page 1 reach
    // page 5 without meeting the end.
    server.answerJson("GET", u"/api/agent/mobile-inbox"_s, 200, R"({"items":[],"total":120})");
    f.run(f.controller->downlinkFeature().loadDownlinks());
    for (int i = 0; i < 4; ++i) {
        f.run(f.controller->downlinkFeature().nextDownlinkPage());
    }
    EXPECT_EQ(f.controller->downlinkFeature().downlinkPage(), 5);
    // 41 items fill two pages and put one item on a third. Page 5 no longer exists, so the load
    // lowers the page number to 3.
    server.answerJson("GET", u"/api/agent/mobile-inbox"_s, 200, R"({"items":[],"total":41})");
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotalPages(), 3);
    EXPECT_EQ(f.controller->downlinkFeature().downlinkPage(), 3);
    // Emptied so that first() below is the request of the next load. Page 3 begins at offset (3 -
    // 1) * 20 = 40, which shows that the lowered page is really used for requests.
    server.clearRequests();
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_EQ(QUrlQuery(server.requests().first().query).queryItemValue(u"offset"_s), u"40");
}

// ---- Uploads ----

TEST_F(MobileAnswers, UploadSendsTheTicketsTextHeadersAndNoCredentials) {
    // The ticket decides which headers the PUT carries. Of its three values only the two strings
    // are sent; the number 42 is left out rather than turned into text.
    server.answerJson(
        "POST", u"/api/agent/oss/uploads/prepare"_s, 200,
        ticket(R"(,"headers":{"Content-Type":"image/jpeg","x-oss-meta-size":42,"x-oss-tag":"t"})"));
    // The store answers 204 without type or body, which counts as success just as 200 does in the
    // tests below.
    server.answer("PUT", u"/store/put/obj-1"_s, {.status = 204, .contentType = {}, .body = {}});
    server.answerJson("POST", u"/api/agent/oss/uploads/complete"_s, 201, R"({"item":{}})");
    const QString path = writeFile(u"photo.JPG"_s, QByteArray(1000, 'j'));
    f.run(f.controller->downlinkFeature().uploadMobileInboxFile(u"photo.JPG"_s, path));

    // Requests for the downlink list are left out, since only the order of the three upload steps
    // matters: get the ticket, store the bytes, then report completion.
    QStringList order;
    for (const auto& r : server.requests()) {
        if (r.path != u"/api/agent/mobile-inbox") {
            order.append(QString::fromLatin1(r.method) + u' ' + r.path);
        }
    }
    EXPECT_EQ(order, (QStringList{u"POST /api/agent/oss/uploads/prepare"_s, u"PUT /store/put/obj-1"_s,
                                  u"POST /api/agent/oss/uploads/complete"_s}));
    const ScriptedRequest put = server.requestsTo(u"/store/put/obj-1"_s).first();
    EXPECT_EQ(put.body, QByteArray(1000, 'j'));
    EXPECT_EQ(put.header("content-length"), "1000");
    EXPECT_EQ(put.header("content-type"), "image/jpeg");
    EXPECT_EQ(put.header("x-oss-tag"), "t");
    EXPECT_FALSE(put.hasHeader("x-oss-meta-size"));
    // The pairing credential is meant for the service. The store gets only what the ticket grants,
    // and nothing is added to the query of the ticket's URL.
    EXPECT_FALSE(put.hasHeader("authorization"));
    EXPECT_TRUE(put.query.isEmpty());
    // The body is compared byte for byte, so the order of the keys and the compact form count as
    // well. The size is that of the file on disk, and the type is guessed from the name despite
    // its upper-case ending.
    EXPECT_EQ(
        server.requestsTo(u"/api/agent/oss/uploads/prepare"_s).first().body,
        R"({"purpose":"mobile_inbox_file","file_name":"photo.JPG","file_size":1000,"mime_type":"image/jpeg"})");
    EXPECT_EQ(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).first().body,
              R"({"upload_token":"tok-1"})");
    EXPECT_EQ(f.controller->logs().first().message(), u"已上传文件并下发到手机: photo.JPG");
}

TEST_F(MobileAnswers, UploadFailuresStopBeforeTheCompletion) {
    const QString path = writeFile(u"a.bin"_s, "abc");
    // A row gives the prepare answer, the store's reply, the error text expected and whether the
    // PUT may go out at all. An empty put means that the store's reply plays no part in that row.
    struct Case {
        const char* name;
        QByteArray prepareBody;
        int prepareStatus;
        ScriptedReply put;
        QString expected;
        bool putSent;
    };
    // The first five rows fail before anything is stored. Prepare must answer exactly 200: a
    // complete ticket under 201 is refused, and as it holds no "error" field, its whole body
    // becomes the message. In the last two rows the PUT is sent but not accepted; a redirect is
    // reported as a failure and not followed.
    const Case cases[] = {
        {"no upload_url", R"({"upload_token":"tok-1"})", 200, {}, u"无效上传凭证"_s, false},
        {"empty token",
         R"({"upload_token":"","upload_url":"http://127.0.0.1:1/x"})",
         200,
         {},
         u"无效上传凭证"_s,
         false},
        {"ticket not an object", R"(["tok-1"])", 200, {}, u"无效上传凭证"_s, false},
        {"prepare refused", R"({"error":"文件过大"})", 413, {}, u"文件过大"_s, false},
        {"prepare answered 201", ticket(), 201, {}, QString::fromUtf8(ticket()), false},
        {"store refuses", ticket(), 200, {.status = 403, .body = "denied"}, u"OSS 上传失败（403）"_s, true},
        {"store redirects", ticket(), 200, {.status = 302, .body = ""}, u"OSS 上传失败（302）"_s, true},
    };
    for (const Case& c : cases) {
        // Each row clears the record and scripts all three endpoints again, so the counts and
        // replies of one row can't leak into the next.
        server.clearRequests();
        server.answerJson("POST", u"/api/agent/oss/uploads/prepare"_s, c.prepareStatus, c.prepareBody);
        server.answer("PUT", u"/store/put/obj-1"_s, c.put);
        // The completion would be accepted if it were sent. Its absence from the record below
        // therefore shows that the client stopped by itself.
        server.answerJson("POST", u"/api/agent/oss/uploads/complete"_s, 201, "{}");
        EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.bin"_s, path)),
                  c.expected)
            << c.name;
        // The failure reaches the user in two ways with the same text: through the failed task,
        // and through the banner. The busy flag must come down as well, whichever step failed.
        EXPECT_EQ(f.controller->errorMessage(), c.expected) << c.name;
        EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy()) << c.name;
        EXPECT_EQ(server.requestsTo(u"/store/put/obj-1"_s).size(), c.putSent ? 1 : 0) << c.name;
        EXPECT_TRUE(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).isEmpty()) << c.name;
    }
}

TEST_F(MobileAnswers, UnreachableObjectStore) {
    const QString path = writeFile(u"a.bin"_s, "abc");
    // The ticket itself is complete, so the upload gets as far as the PUT. Its URL names a local
    // port where the connection can't be made, which gives a network error and not a store status.
    server.answerJson("POST", u"/api/agent/oss/uploads/prepare"_s, 200,
                      QByteArray(R"({"upload_token":"t","upload_url":"http://127.0.0.1:)") +
                          QByteArray::number(closedPort()) + R"(/x"})");
    const QString text = f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.bin"_s, path));
    EXPECT_TRUE(text.startsWith(u"网络错误：无法连接 OSS（"_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"）"_s));
    // The reason between the brackets comes from below and may vary by platform, so its wording
    // isn't compared. A text longer than its two fixed parts together proves that some reason is
    // there.
    EXPECT_GT(text.size(), QString(u"网络错误：无法连接 OSS（）"_s).size());
    EXPECT_TRUE(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).isEmpty());
}

TEST_F(MobileAnswers, PutLongerThanTheUploadLimitTimesOut) {
    const QString path = writeFile(u"a.bin"_s, "abc");
    server.answerJson("POST", u"/api/agent/oss/uploads/prepare"_s, 200, ticket());
    // The ticket is granted normally and only the PUT gets no answer, so it is the upload's own
    // limit that ends the task.
    server.answer("PUT", u"/store/put/obj-1"_s, {.hang = true});
    server.answerJson("POST", u"/api/agent/oss/uploads/complete"_s, 201, "{}");
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.bin"_s, path)),
              u"上传超时（>60s），请检查网络或稍后重试");
    EXPECT_EQ(f.controller->errorMessage(), u"上传超时（>60s），请检查网络或稍后重试");
    EXPECT_TRUE(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).isEmpty());

    // The ticket and completion requests have the downlink's own time-out text.
    server.answer("POST", u"/api/agent/oss/uploads/prepare"_s, {.hang = true});
    // This time the first step hangs. The exception type is checked as well as the banner, whose
    // text differs from that of a PUT that takes too long.
    EXPECT_THROW(f.run(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.bin"_s, path)),
                 TimeoutError);
    EXPECT_EQ(f.controller->errorMessage(), u"下发请求超时，请检查网络");
}

TEST_F(MobileAnswers, StreamedPutThatTimesOutIsAbortedAndItsFileOutlivesTheReply) {
    // The request is aborted at its limit; the file being streamed lives as long as the reply does,
    // whatever the reply still does with it until it is gone.
    const QString path = f.dir.path() + u"/big.bin"_s;
    {
        // Resizing gives a file of the wanted length without writing 32 MiB by hand. One byte over
        // the limit is enough to have it streamed from disk. The inner block closes the file
        // before the upload opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(DownlinkFeature::uploadMemoryLimit + 1));
    }
    // The server counts the bytes of a body but doesn't keep them, which saves memory with a file
    // this large.
    server.setBodyKeepLimit(0);
    server.answerJson("POST", u"/api/agent/oss/uploads/prepare"_s, 200, ticket());
    // The server stops reading the body, so the client can't hand over the rest of the file and is
    // still in the middle of it when the limit ends the request.
    server.answer("PUT", u"/store/put/obj-1"_s, {.stallBody = true});
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"big.bin"_s, path)),
              u"上传超时（>60s），请检查网络或稍后重试");
    // The request is on record although its body never arrived whole. The byte count below the
    // limit confirms that the upload was cut off part of the way through.
    ASSERT_EQ(server.requestsTo(u"/store/put/obj-1"_s).size(), 1);
    EXPECT_LT(server.requestsTo(u"/store/put/obj-1"_s).first().bodyLength,
              DownlinkFeature::uploadMemoryLimit);
    // The store reads again: it gets at most what was already on its way, and the upload is never
    // completed.
    server.resumeStalled();
    // Leaves a second for late bytes, or a completion sent by mistake, to reach the server before
    // the checks.
    QTest::qWait(1000);
    EXPECT_LE(server.requestsTo(u"/store/put/obj-1"_s).first().bodyLength,
              DownlinkFeature::uploadMemoryLimit + 1);
    EXPECT_TRUE(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).isEmpty());
    // Destroys the controller with the aborted upload behind it, then lets the event loop run so
    // that deferred deletions happen within the test. A file released before its reply would show
    // up here at the latest.
    f.controller.reset();
    QTest::qWait(100);
}

TEST_F(MobileAnswers, FileThatDisappearsBeforeThePutGivesAClearError) {
    const QString path = writeFile(u"vanishing.pdf"_s, "%PDF-1.7");
    // The order rests on these times. The size is read at once, the file goes away after 100 ms,
    // and the ticket arrives after 300 ms, so the PUT is the first step to miss the file. Keep the
    // delay well above the timer.
    server.answer("POST", u"/api/agent/oss/uploads/prepare"_s, {.body = ticket(), .delayMs = 300});
    server.answer("PUT", u"/store/put/obj-1"_s, {.status = 200});
    server.answerJson("POST", u"/api/agent/oss/uploads/complete"_s, 201, "{}");
    // The file goes away while the ticket is being prepared.
    QTimer::singleShot(100, [path] { QFile::remove(path); });
    const QString text =
        f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"vanishing.pdf"_s, path));
    EXPECT_TRUE(text.startsWith(u"无法读取所选文件："_s)) << text.toStdString();
    // The size of 8, the length of "%PDF-1.7", shows that prepare was sent while the file still
    // existed. The error therefore comes from the later read and not from the first look at the
    // file.
    EXPECT_EQ(
        server.requestsTo(u"/api/agent/oss/uploads/prepare"_s).first().body,
        R"({"purpose":"mobile_inbox_file","file_name":"vanishing.pdf","file_size":8,"mime_type":"application/pdf"})");
    EXPECT_TRUE(server.requestsTo(u"/store/put/obj-1"_s).isEmpty());
    EXPECT_TRUE(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).isEmpty());
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());
}

// The limit is inclusive: 32 * 1024 * 1024 = 33,554,432 bytes still go from memory, and one byte
// more is streamed. An empty file counts as small.
TEST(UploadSize, UpTo32MiBFromMemoryLargerStreamed) {
    EXPECT_TRUE(DownlinkFeature::uploadsFromMemory(0));
    EXPECT_TRUE(DownlinkFeature::uploadsFromMemory(33'554'432));
    EXPECT_FALSE(DownlinkFeature::uploadsFromMemory(33'554'433));
}

TEST_F(MobileAnswers, FilesAroundTheMemoryLimitArriveWholeWithTheirLength) {
    // A second fixture is needed because the timings are handed over when it is built. The lambda
    // takes the usual fast timings and changes just the upload limit, as tens of MiB may take
    // longer than the short limit allows.
    ServiceFixture big([] {
        ControllerTimings t = ServiceFixture::fastTimings();
        t.uploadLimit = std::chrono::milliseconds(120000); // about lengths, not speed
        return t;
    }());
    big.pairWith(server.baseUrl());
    server.answerJson("POST", u"/api/agent/oss/uploads/prepare"_s, 200, ticket());
    server.answer("PUT", u"/store/put/obj-1"_s, {.status = 200});
    server.answerJson("POST", u"/api/agent/oss/uploads/complete"_s, 201, "{}");
    server.setBodyKeepLimit(0); // count the bytes only

    // The two sizes lie on either side of the limit, so the first round sends from memory and the
    // second streams. On the wire both must look alike.
    for (const qint64 size : {DownlinkFeature::uploadMemoryLimit, DownlinkFeature::uploadMemoryLimit + 1}) {
        const QString path = big.dir.path() + u"/big.bin"_s;
        {
            // Both rounds use the same path. Opening for writing empties the file of the round
            // before, and closing it at the end of the block comes before the upload.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(size));
        }
        server.clearRequests();
        big.run(big.controller->downlinkFeature().uploadMobileInboxFile(u"big.bin"_s, path));
        const auto puts = server.requestsTo(u"/store/put/obj-1"_s);
        // Fatal, because the checks below index the first entry and would read past an empty list.
        ASSERT_EQ(puts.size(), 1);
        EXPECT_EQ(puts[0].bodyLength, size);
        // The length is announced up front in both cases. Chunked transfer would take the place of
        // that header, so its absence is checked too.
        EXPECT_EQ(puts[0].header("content-length"), QByteArray::number(size));
        EXPECT_FALSE(puts[0].hasHeader("transfer-encoding"));
        // A ticket without headers: the PUT carries none of ours either.
        EXPECT_FALSE(puts[0].hasHeader("content-type"));
        EXPECT_FALSE(puts[0].hasHeader("authorization"));
        EXPECT_EQ(server.requestsTo(u"/api/agent/oss/uploads/complete"_s).size(), 1);
    }
}

// Case doesn't matter, and only the last ending counts: backup.tar.gz is judged by "gz", which has
// no type of its own here. A name without a dot has no ending, so plain "jpg" gets the general
// type like any unknown one.
TEST(ContentType, GuessedFromTheNameEnding) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpg", "image/jpeg"},
        {"PHOTO.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"a.HEIC", "image/heic"},
        {"clip.mp4", "video/mp4"},
        {"CLIP.MOV", "video/quicktime"},
        {"doc.pdf", "application/pdf"},
        {"notes.txt", "text/plain"},
        {"d.json", "application/json"},
        {"t.csv", "text/csv"},
        {"backup.tar.gz", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {"jpg", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(DownlinkFeature::guessContentType(QString::fromUtf8(name)), QString::fromUtf8(type))
            << name;
    }
}

// ---- Membership and usage ----

TEST_F(MobileAnswers, PlanCatalogueAnswers) {
    // load() reads the membership too. A good answer to it keeps the error empty, so the checks
    // below speak for the plan list alone.
    server.answerJson("GET", u"/api/agent/membership"_s, 200, R"({"membership":{"plan_code":"basic"}})");
    const std::pair<const char*, int> cases[] = {
        {R"({"plans":null})", 0},
        {R"({"plans":"free"})", 0},
        {R"({"plans":{"code":"free"}})", 0},
        {R"({"plans":[{"code":"free"},3,"basic",{"code":"advanced"}]})", 2},
    };
    // A plans value that isn't a list is an empty catalogue and no error. In the last row 3 and
    // "basic" are skipped, which leaves two plans. Keep that row last: the checks after the loop
    // rely on those two.
    for (const auto& [body, count] : cases) {
        server.answerJson("GET", u"/api/membership/plans"_s, 200, body);
        f.run(f.controller->membershipFeature().load());
        EXPECT_EQ(f.controller->membershipFeature().plans().size(), count) << body;
        EXPECT_FALSE(f.controller->membershipFeature().error().has_value()) << body;
    }
    EXPECT_EQ(f.controller->membershipFeature().plans()[1].code, u"advanced");

    // Here the body itself isn't an object. That is an error, and unlike "plans":null it leaves
    // the two plans in place.
    server.answerJson("GET", u"/api/membership/plans"_s, 200, R"([1,2])");
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(f.controller->membershipFeature().error(), std::optional<QString>(u"会员方案响应无效"_s));
    EXPECT_EQ(f.controller->membershipFeature().plans().size(), 2);
}

TEST_F(MobileAnswers, MembershipAnswers) {
    server.answerJson("GET", u"/api/membership/plans"_s, 200, R"({"plans":[]})");
    server.answerJson(
        "GET", u"/api/agent/membership"_s, 200,
        R"({"membership":{"plan_code":"medium","monthly_traffic_bytes":2.9,"message_used_today":7}})");
    f.run(f.controller->membershipFeature().load());
    ASSERT_TRUE(f.controller->membershipFeature().status().has_value());
    // Reference copy for the refused answers below. The traffic of 2.9 bytes is cut to 2, and the
    // count of 7 is read from message_used_today.
    const TwMembershipStatus good = *f.controller->membershipFeature().status();
    EXPECT_EQ(good.rights.monthlyTrafficBytes, 2);
    EXPECT_EQ(good.messageUplinkToday, 7);

    // A field of the wrong type: the reader's own text, the membership stays.
    server.answerJson("GET", u"/api/agent/membership"_s, 200,
                      R"({"membership":{"daily_message_limit":"100"}})");
    f.run(f.controller->membershipFeature().load());
    ASSERT_TRUE(f.controller->membershipFeature().error().has_value());
    EXPECT_FALSE(f.controller->membershipFeature().error()->isEmpty());
    // The wording belongs to the field reader, so the test asks only that the message names the
    // field at fault.
    EXPECT_TRUE(f.controller->membershipFeature().error()->contains(u"daily_message_limit"_s));
    EXPECT_EQ(*f.controller->membershipFeature().status(), good);

    // A bare string is valid JSON, so parsing succeeds; the answer is refused because it is not an
    // object.
    server.answerJson("GET", u"/api/agent/membership"_s, 200, R"("medium")");
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(f.controller->membershipFeature().error(), std::optional<QString>(u"会员状态响应无效"_s));

    // A refusal whose body is not JSON gives the whole body.
    server.answer("GET", u"/api/agent/membership"_s,
                  {.status = 502, .contentType = "text/plain", .body = "Bad Gateway"});
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(f.controller->membershipFeature().error(), std::optional<QString>(u"Bad Gateway"_s));
    EXPECT_EQ(*f.controller->membershipFeature().status(), good);

    // An explicit null is a valid answer meaning no membership: it clears the status and the
    // error. In the terminal configuration, by contrast, null counts as unusable and changes
    // nothing.
    server.answerJson("GET", u"/api/agent/membership"_s, 200, R"({"membership":null})");
    f.run(f.controller->membershipFeature().load());
    EXPECT_FALSE(f.controller->membershipFeature().status().has_value());
    EXPECT_FALSE(f.controller->membershipFeature().error().has_value());
}

TEST_F(MobileAnswers, UsageStatsAnswers) {
    server.answerJson("GET", u"/api/agent/usage/stats"_s, 200,
                      R"({"stats":{"uplink_count":3,"downlink_count":1,"period":"day","label":"今天"}})");
    f.run(f.controller->membershipFeature().loadUsage());
    ASSERT_TRUE(f.controller->membershipFeature().usage().has_value());
    EXPECT_EQ(f.controller->membershipFeature().usage()->uplinkCount, 3);
    const TwUsageStats good = *f.controller->membershipFeature().usage();

    // A null text marks a row whose message comes from a reader and isn't fixed here; the test
    // then asks only that an error is set. The last body is sent as JSON but doesn't parse.
    const std::pair<const char*, const char*> failing[] = {
        {R"([])", "数据统计响应无效"},
        {R"({"stats":{"total_count":"9"}})", nullptr},
        {"<html>", nullptr},
    };
    for (const auto& [body, text] : failing) {
        server.answerJson("GET", u"/api/agent/usage/stats"_s, 200, body);
        f.run(f.controller->membershipFeature().loadUsage());
        ASSERT_TRUE(f.controller->membershipFeature().usageError().has_value()) << body;
        if (text) {
            EXPECT_EQ(*f.controller->membershipFeature().usageError(), QString::fromUtf8(text));
        }
        // The figures read first stay visible beside the error, and the loading flag is down again
        // after each failure.
        EXPECT_EQ(*f.controller->membershipFeature().usage(), good) << body;
        EXPECT_FALSE(f.controller->membershipFeature().usageLoading());
    }
    // As with the membership, null is an answer and not a failure: it removes the figures and also
    // ends the error left by the last row.
    server.answerJson("GET", u"/api/agent/usage/stats"_s, 200, R"({"stats":null})");
    f.run(f.controller->membershipFeature().loadUsage());
    EXPECT_FALSE(f.controller->membershipFeature().usage().has_value());
    EXPECT_FALSE(f.controller->membershipFeature().usageError().has_value());
}

// ---- Update check ----

TEST_F(MobileAnswers, UpdateCheckComparesBuildNumbersOnly) {
    // The text splits at the plus sign: 1.0.12 is the version shown and 15 the build number that
    // is compared.
    f.controller->releasesFeature().setVersionReader(std::make_shared<FixedVersionReader>(u"1.0.12+15"_s));
    f.run(f.controller->releasesFeature().loadDesktopVersionInfo());
    EXPECT_EQ(f.controller->releasesFeature().desktopVersion(), u"1.0.12");
    EXPECT_EQ(f.controller->releasesFeature().desktopBuildNumber(), 15);
    EXPECT_FALSE(f.controller->releasesFeature().desktopUpdateAvailable()); // no feed yet

    server.answerJson("GET", u"/api/app/releases"_s, 200, R"({"items":[]})");
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    ASSERT_TRUE(f.controller->releasesFeature().releaseFeed().has_value());
    // An answer without "latest" still makes a feed, with an empty release in it, and that must
    // not be offered as an update.
    EXPECT_EQ(f.controller->releasesFeature().releaseFeed()->latest.version, u"");
    EXPECT_FALSE(f.controller->releasesFeature().desktopUpdateAvailable());

    // The running build is 15, so only 16 is newer; an equal build is no update. The version 9.9.9
    // is the same in each row and would always win if it were compared. Keep 14 last, since the
    // checks below expect it as the stored feed.
    const std::pair<int, bool> cases[] = {{16, true}, {15, false}, {14, false}};
    for (const auto& [build, available] : cases) {
        server.answerJson(
            "GET", u"/api/app/releases"_s, 200,
            QByteArray(R"({"latest":{"version":"9.9.9","build_number":)") + QByteArray::number(build) +
                R"(,"notes":[3,"修复"],"released_at":"2025-03-07T10:00:00+08:00","force_update":false}})");
        f.run(f.controller->releasesFeature().checkDesktopUpdate());
        EXPECT_EQ(f.controller->releasesFeature().desktopUpdateAvailable(), available) << build;
    }
    // The number 3 among the notes is kept as the text "3", not skipped as a stray entry of the
    // wrong type.
    EXPECT_EQ(f.controller->releasesFeature().releaseFeed()->latest.notes,
              (QList<QString>{u"3"_s, u"修复"_s}));

    EXPECT_FALSE(f.controller->releasesFeature().updateCheckFailed());

    // A listed release with a string build number fails the check silently; the old feed stays,
    // and the check is known to have failed. So does a refused one, and a good one ends that.
    server.answerJson("GET", u"/api/app/releases"_s, 200,
                      R"({"latest":{"build_number":99},"items":[{"build_number":"99"}]})");
    // The latest release in this answer is fine with build 99, but one bad list entry refuses the
    // answer as a whole. The feed therefore still says 14.
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    EXPECT_EQ(f.controller->releasesFeature().releaseFeed()->latest.buildNumber, 14);
    EXPECT_FALSE(f.controller->releasesFeature().appReleaseBusy());
    EXPECT_TRUE(f.controller->releasesFeature().updateCheckFailed());
    server.answerJson("GET", u"/api/app/releases"_s, 200, R"({"latest":{"build_number":14}})");
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    EXPECT_FALSE(f.controller->releasesFeature().updateCheckFailed());
    server.answerJson("GET", u"/api/app/releases"_s, 503, "");
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    EXPECT_TRUE(f.controller->releasesFeature().updateCheckFailed());
    EXPECT_EQ(f.controller->releasesFeature().releaseFeed()->latest.buildNumber, 14);

    // An unreadable running build (0) sees every positive build as an update.
    f.controller->releasesFeature().setVersionReader(std::make_shared<FixedVersionReader>(u"dev"_s));
    // No new check is made. The stored feed with build 14 is compared with the new running build,
    // so the result turns from false to true just by 14 > 0.
    f.run(f.controller->releasesFeature().loadDesktopVersionInfo());
    EXPECT_EQ(f.controller->releasesFeature().desktopBuildNumber(), 0);
    EXPECT_TRUE(f.controller->releasesFeature().desktopUpdateAvailable());
}

// ---- Feedback ----

TEST_F(MobileAnswers, FeedbackHistoryAnswersAndPaging) {
    server.answerJson(
        "GET", u"/api/agent/feedback"_s, 200,
        R"({"items":[{"content":"a","reply":"已修复"},"x"],"total":100,"default_contact":"微信 tw"})");
    f.run(f.controller->feedbackFeature().loadFeedback());
    EXPECT_EQ(f.controller->feedbackFeature().feedbackItems().size(), 1);
    EXPECT_EQ(f.controller->feedbackFeature().feedbackDefaultContact(), u"微信 tw");
    // 100 entries at 20 to a page make exactly 5 pages, so four steps from page 1 end on the last
    // one.
    for (int i = 0; i < 4; ++i) {
        f.run(f.controller->feedbackFeature().nextFeedbackPage());
    }
    EXPECT_EQ(f.controller->feedbackFeature().feedbackPage(), 5);

    // The total shrinks to 30: page 5 reads as 2, and the next request asks for offset 20.
    server.answerJson("GET", u"/api/agent/feedback"_s, 200, R"({"items":[],"total":30})");
    f.run(f.controller->feedbackFeature().loadFeedback());
    EXPECT_EQ(f.controller->feedbackFeature().feedbackTotalPages(), 2);
    EXPECT_EQ(f.controller->feedbackFeature().feedbackPage(), 2);
    // The contact belongs to the newest answer. One without the field clears it, so the earlier
    // text doesn't stay.
    EXPECT_EQ(f.controller->feedbackFeature().feedbackDefaultContact(), u"");
    server.clearRequests();
    f.run(f.controller->feedbackFeature().nextFeedbackPage()); // the last page reloads itself
    EXPECT_EQ(QUrlQuery(server.requests().first().query).queryItemValue(u"offset"_s), u"20");

    // A body that is not an object, or a bad field: the previous page stays.
    server.answerJson("GET", u"/api/agent/feedback"_s, 200, R"([])");
    // Unlike the downlink history, a feedback history that can't be read fails its task and raises
    // the banner.
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().loadFeedback()), u"反馈历史响应无效");
    EXPECT_EQ(f.controller->errorMessage(), u"反馈历史响应无效");
    server.answerJson("GET", u"/api/agent/feedback"_s, 200, R"({"items":[],"total":0,"default_contact":5})");
    EXPECT_TRUE(f.failureOf(f.controller->feedbackFeature().loadFeedback()).startsWith(u"(other error)"_s));
    // The refused answer did carry a valid total of 0, yet 30 stays: nothing is taken over from an
    // answer with a bad field.
    EXPECT_EQ(f.controller->feedbackFeature().feedbackTotal(), 30);
    EXPECT_FALSE(f.controller->feedbackFeature().feedbackBusy());
}

TEST_F(MobileAnswers, SubmitNeedsStatus201) {
    server.answerJson("POST", u"/api/agent/feedback"_s, 200, R"({"error":"请使用新版接口"})");
    // Only 201 means that the text was stored. A 200 is treated as a refusal, and the message
    // comes from the body's "error" field.
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().submitFeedback(u""_s, u"内容"_s)),
              u"请使用新版接口");
    EXPECT_EQ(f.controller->errorMessage(), u"请使用新版接口");
    EXPECT_FALSE(f.controller->feedbackFeature().feedbackBusy());
    EXPECT_TRUE(server.requestsTo(u"/api/agent/feedback"_s).size() == 1); // no reload after a refusal

    // Stored by the service, but the reload fails: the submit succeeds (a second press would send
    // the same text again), and the banner tells of the reload on its own.
    server.answerJson("POST", u"/api/agent/feedback"_s, 201, R"({"item":{}})");
    server.answerJson("GET", u"/api/agent/feedback"_s, 500, R"({"error":"列表暂不可用"})");
    server.clearRequests();
    // run() rather than failureOf(): the task must end normally even though the reload inside it
    // fails. The banner combines the good news with the reason the list gave.
    f.run(f.controller->feedbackFeature().submitFeedback(u""_s, u"内容"_s));
    EXPECT_EQ(f.controller->errorMessage(), u"意见建议已提交，但刷新历史记录失败：列表暂不可用");
    EXPECT_FALSE(f.controller->feedbackFeature().feedbackBusy());
    // Post and reload share one path, so this count covers both methods. A third request would
    // mean that the text was sent twice or the list read again.
    EXPECT_EQ(server.requestsTo(u"/api/agent/feedback"_s).size(), 2); // the post and one reload
}
