// The service features against the stand-in service, started in-process on a free port.
#include "dev_service.h"
#include "service_fixture.h"
#include "ui/panes/pane_loads.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Pairs a controller with an in-process service and hands each test an idle pair of them. SetUp
// waits until the loads started by pairing have landed and then empties the service's request
// record, so the request counts and empty-record checks in the tests cover only what the test body
// caused. The helpers read that record by method, path and header.
class MobileService : public ::testing::Test {
protected:
    // The order matters: start gives the service its address, registration makes the terminal
    // known, and pairWith then starts loads that need both. A fatal assertion here makes
    // googletest skip the test body.
    void SetUp() override {
        ASSERT_NE(service.start(), 0) << service.errorString().toStdString();
        service.registerTerminal(testTerminalId, testSecret);
        f.pairWith(service.baseUrl().toString());
        // load started the home loads; let them land so that each test starts from a quiet controller.
        const bool settled = ServiceFixture::waitUntil([&] {
            return f.controller->terminalConfigFeature().homeContext().has_value() &&
                   f.controller->terminalConfigFeature().terminalConfig().has_value();
        });
        // The loads did not land in time. ADD_FAILURE does not stop the function, so the whole
        // request record and the controller's log are printed before the assertion below ends the
        // set-up.
        if (!settled) {
            for (const auto& r : service.requests()) {
                ADD_FAILURE() << r.method.toStdString() << " " << r.path.toStdString() << "?"
                              << r.query.toStdString() << " -> " << r.status;
            }
            for (const auto& l : f.controller->logs()) {
                ADD_FAILURE() << l.level().toStdString() << " " << l.message().toStdString();
            }
        }
        ASSERT_TRUE(settled);
        // Without this the start-up loads would be counted as well, and checks such as "exactly
        // one GET of terminal-config" would see two.
        service.clearRequests();
    }

    // Requests of one method to one path (query ignored).
    QList<devservice::RequestRecord> requestsTo(const QByteArray& method, const QString& path) const {
        // Arrival order is kept, so callers may use first() or an index for the earlier request.
        // The result is a copy and stays valid after clearRequests.
        QList<devservice::RequestRecord> out;
        for (const auto& r : service.requests()) {
            if (r.method == method && r.path == path) {
                out.append(r);
            }
        }
        return out;
    }
    // Only the recorded name is lowered, so lowerName has to be passed in lower case already. The
    // first match wins. A missing header gives an empty value, just like a header that is present
    // but empty; use hasHeader to tell the two apart.
    static QByteArray header(const devservice::RequestRecord& r, QByteArrayView lowerName) {
        for (const auto& [name, value] : r.headers) {
            if (name.toLower() == lowerName) {
                return value;
            }
        }
        return {};
    }
    // Has the same lower-case rule for lowerName as header, but reports presence, which the checks
    // for an absent authorization or content-type need.
    static bool hasHeader(const devservice::RequestRecord& r, QByteArrayView lowerName) {
        for (const auto& [name, value] : r.headers) {
            if (name.toLower() == lowerName) {
                return true;
            }
        }
        return false;
    }
    // Creates the file in the fixture's own directory. The call inside is qualified because this
    // member hides the free function of the same name. A failed write is recorded as a test
    // failure, but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = f.dir.path() + u'/' + name;
        EXPECT_TRUE(tidewick::test::writeFile(path, content));
        return path;
    }

    // Declared before f on purpose: members are destroyed in reverse order, so the controller in f
    // is gone before the service it talks to.
    devservice::DevService service{{.port = 0}};
    ServiceFixture f;
};

} // namespace

// ---- Terminal configuration, home context, AI settings ----

TEST_F(MobileService, HomeTabLoadsContextAndConfigurationOnceEach) {
    // Changed after SetUp has loaded the old settings, so the new name can reach the controller
    // only through a load started by this test.
    service.setTerminalSettings(testTerminalId, {.displayName = u"书房电脑"_s, .pasteShortcut = u"ctrl_v"_s});
    panes::startChosenPaneLoads(*f.controller, Pane::Home);
    // SetUp already left a configuration in place, so waiting for has_value() would return at
    // once. Waiting for the new name proves that the fresh answer was stored.
    ASSERT_TRUE(ServiceFixture::waitUntil([&] {
        return f.controller->terminalConfigFeature().terminalConfig() &&
               f.controller->terminalConfigFeature().terminalConfig()->displayName == u"书房电脑";
    }));
    // The new value can be visible while the operation is still marked busy, so the counts below
    // wait until it is over.
    ASSERT_TRUE(ServiceFixture::waitUntil(
        [&] { return !f.controller->terminalConfigFeature().terminalConfigBusy(); }));
    EXPECT_EQ(requestsTo("GET", u"/api/agent/home-context"_s).size(), 1);
    EXPECT_EQ(requestsTo("GET", u"/api/agent/terminal-config"_s).size(), 1);
    EXPECT_EQ(f.controller->terminalConfigFeature().terminalConfig()->pasteShortcut, u"ctrl_v");
    EXPECT_EQ(f.controller->terminalConfigFeature().homeContext()->terminalName, u"书房电脑");
    EXPECT_EQ(f.controller->terminalConfigFeature().homeContext()->membershipName, u"进阶版");

    // Agent requests carry the credential as stored and the terminal id as the last query item.
    const auto r = requestsTo("GET", u"/api/agent/terminal-config"_s).first();
    EXPECT_EQ(header(r, "authorization"), "Bearer " + testSecret.toUtf8());
    EXPECT_EQ(header(r, "accept"), "application/json");
    // A GET has no body and so names no content type; the PATCH and POST tests check that theirs
    // do.
    EXPECT_FALSE(hasHeader(r, "content-type"));
    // The whole query is compared, so the terminal id is also the only item here.
    EXPECT_EQ(r.query, u"terminal_id="_s + testTerminalId);
}

TEST_F(MobileService, SilentLoadsKeepTheirValuesOnFailure) {
    // Both values are copied out, because the checks below compare them with whatever the feature
    // holds after the failed loads.
    const TwTerminalConfig before = *f.controller->terminalConfigFeature().terminalConfig();
    const AgentHomeContext homeBefore = *f.controller->terminalConfigFeature().homeContext();
    // Makes the service's answer differ from the stored value. If a failed load did overwrite
    // anything, the comparison with the earlier copy would show it.
    service.setTerminalSettings(testTerminalId, {.displayName = u"changed"_s});

    service.failNext(u"/api/agent/terminal-config"_s, 1, 500, u"坏了"_s);
    // run passes an operation's exception on, as the EXPECT_THROW checks in other tests rely on.
    // That it returns normally here is part of the check: the load swallowed the 500.
    f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
    EXPECT_EQ(*f.controller->terminalConfigFeature().terminalConfig(), before);
    EXPECT_FALSE(f.controller->terminalConfigFeature().terminalConfigBusy());
    EXPECT_EQ(f.controller->errorMessage(), u"");

    // A time-out is silent too.
    service.delayNext(u"/api/agent/terminal-config"_s, 1, ServiceFixture::lateAnswerMs);
    // Each delay is used up by one request to its path, so both loads need their own.
    service.delayNext(u"/api/agent/home-context"_s, 1, ServiceFixture::lateAnswerMs);
    f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
    f.run(f.controller->terminalConfigFeature().loadHomeContext());
    EXPECT_EQ(*f.controller->terminalConfigFeature().terminalConfig(), before);
    EXPECT_EQ(*f.controller->terminalConfigFeature().homeContext(), homeBefore);
    EXPECT_FALSE(f.controller->terminalConfigFeature().terminalConfigBusy());
    EXPECT_EQ(f.controller->errorMessage(), u"");
}

TEST_F(MobileService, AIConfigNeedsAMembershipWithAIQuota) {
    // No membership known yet: nothing is requested and the settings are cleared.
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfig().has_value());
    EXPECT_TRUE(f.controller->terminalConfigFeature().aiProviders().isEmpty());
    EXPECT_EQ(f.failureOf(f.controller->terminalConfigFeature().saveAIConfig(u"key"_s, true, 1, false)),
              u"当前会员不支持 AI 文字优化校正");

    // A plan without AI quota: the same.
    service.setPlan(u"basic"_s);
    // Now the status is known, so the refusal below follows from a character limit of 0 and no
    // longer from a missing status.
    f.run(f.controller->membershipFeature().load());
    ASSERT_TRUE(f.controller->membershipFeature().status().has_value());
    EXPECT_EQ(f.controller->membershipFeature().status()->rights.aiOptimizeCharLimit, 0);
    EXPECT_FALSE(f.controller->canUseAIOptimize());
    // The membership load has just made requests of its own; they have to go before the record can
    // prove that neither the load nor the save below sends anything.
    service.clearRequests();
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_EQ(f.failureOf(f.controller->terminalConfigFeature().saveAIConfig(u"key"_s, true, 1, false)),
              u"当前会员不支持 AI 文字优化校正");
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfig().has_value());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
}

TEST_F(MobileService, AIConfigLoadsProvidersAndSaves) {
    // The membership has to be loaded first, because loadAIConfig asks for nothing until a plan
    // with AI quota is known. The plan the service gives by default has one.
    f.run(f.controller->membershipFeature().load());
    ASSERT_TRUE(f.controller->canUseAIOptimize());
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    ASSERT_FALSE(f.controller->terminalConfigFeature().aiProviders().isEmpty());
    ASSERT_TRUE(f.controller->terminalConfigFeature().aiConfig().has_value());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfig()->aiOptimizeEnabled);
    // Taken from the loaded list instead of being written as a number, so the save names a
    // provider that the service really offers.
    const qint64 provider = f.controller->terminalConfigFeature().aiProviders().first().id;

    // Earlier loads have notified too, so only the difference counts. The check is a lower bound
    // and leaves room for further notifications during the save.
    int notificationsBefore = f.notifications;
    f.run(f.controller->terminalConfigFeature().saveAIConfig(u"  sk-123  "_s, true, provider, true));
    EXPECT_GE(f.notifications - notificationsBefore, 2);
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
    // One save updates two places: the AI settings, compared here as a whole, and the provider id
    // inside the terminal configuration, checked next.
    EXPECT_EQ(*f.controller->terminalConfigFeature().aiConfig(),
              (TwAgentTerminalConfig{true, provider, true}));
    EXPECT_EQ(f.controller->terminalConfigFeature().terminalConfig()->aiProviderId, provider);
    const auto patch = requestsTo("PATCH", u"/api/agent/terminal-config"_s);
    ASSERT_EQ(patch.size(), 1);
    // The body is compared byte for byte, which fixes the key order and the absence of spaces. The
    // key was passed as "  sk-123  " and has to arrive as "sk-123".
    EXPECT_EQ(patch[0].body, QByteArray(R"({"ai_optimize_enabled":true,"ai_provider_id":)") +
                                 QByteArray::number(provider) +
                                 R"(,"ai_api_key":"sk-123","ai_semantic_friendly":true})");
    EXPECT_EQ(header(patch[0], "content-type"), "application/json");

    // Provider 0 and a blank key leave both out.
    service.clearRequests();
    // The key is trimmed before it is judged, so three spaces count as no key. The two flags are
    // still sent, even when false.
    f.run(f.controller->terminalConfigFeature().saveAIConfig(u"   "_s, false, 0, false));
    EXPECT_EQ(requestsTo("PATCH", u"/api/agent/terminal-config"_s).first().body,
              R"({"ai_optimize_enabled":false,"ai_semantic_friendly":false})");
    // The argument was 0, yet the stored id is still the earlier provider, so the feature does not
    // simply copy its arguments into aiConfig.
    EXPECT_EQ(f.controller->terminalConfigFeature().aiConfig()->aiProviderId,
              provider); // the service kept it
}

TEST_F(MobileService, AIConfigFailuresAreSilentOrPassedOn) {
    f.run(f.controller->membershipFeature().load());
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    // A copy of the good list, to compare with after the refused request.
    const QList<TwAIProviderOption> providers = f.controller->terminalConfigFeature().aiProviders();
    ASSERT_FALSE(providers.isEmpty());

    // A refused provider list keeps the old list; the configuration request still follows.
    service.failNext(u"/api/agent/ai-providers"_s, 1, 503);
    service.clearRequests();
    // The refusal of the provider list does not surface: run returns without an exception and the
    // load goes on to its second request.
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    EXPECT_EQ(f.controller->terminalConfigFeature().aiProviders(), providers);
    EXPECT_EQ(requestsTo("GET", u"/api/agent/terminal-config"_s).size(), 1);

    // A refused save passes the service's text on and writes no error text.
    service.failNext(u"/api/agent/terminal-config"_s, 1, 400, u"AI 服务商不存在：99"_s);
    EXPECT_EQ(f.failureOf(f.controller->terminalConfigFeature().saveAIConfig(std::nullopt, true, 99, false)),
              u"AI 服务商不存在：99");
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
    EXPECT_EQ(f.controller->errorMessage(), u"");

    // A time-out reaches the caller as the time-out error itself.
    service.delayNext(u"/api/agent/terminal-config"_s, 1, ServiceFixture::lateAnswerMs);
    // Checks the exception type, not a text: callers of saveAIConfig have to be able to tell a
    // time-out from a refusal, and have to word it themselves because errorMessage stays empty.
    EXPECT_THROW(f.run(f.controller->terminalConfigFeature().saveAIConfig(std::nullopt, true, 0, false)),
                 TimeoutError);
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfigBusy());
    EXPECT_EQ(f.controller->errorMessage(), u"");
}

// ---- Downlink ----

TEST_F(MobileService, SendTextReloadsTheFirstPage) {
    // The spaces around the text are trimmed before sending; the recorded body and the stored item
    // both show the bare text.
    f.run(f.controller->downlinkFeature().sendMobileInboxText(u"  你好，手机  "_s));
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());
    EXPECT_EQ(f.controller->errorMessage(), u"");
    EXPECT_EQ(f.controller->logs().first().message(), u"已下发文本到手机");
    const auto posts = requestsTo("POST", u"/api/agent/mobile-inbox"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, R"({"body":"你好，手机"})");
    EXPECT_EQ(header(posts[0], "content-type"), "application/json");
    // The send completes without waiting for the list reload it starts, so the list has to be
    // polled. deleteDownlink differs: it finishes only after its reload.
    ASSERT_TRUE(
        ServiceFixture::waitUntil([&] { return f.controller->downlinkFeature().downlinks().size() == 1; }));
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().first().body, u"你好，手机");
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotal(), 1);
}

TEST_F(MobileService, SendTextPreconditions) {
    const int before = f.notifications;
    // Text of spaces only is empty once trimmed and is refused before any request.
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().sendMobileInboxText(u"   "_s)),
              u"请输入要下发的正文");
    // A blank path is refused with the plain sentence. A path that cannot be opened gives the same
    // words followed by a colon and a reason, see UploadOfAMissingFileFailsBeforeAnyRequest.
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.txt"_s, u"  "_s)),
              u"无法读取所选文件");
    // No notification at all means that these checks run before the busy flag or the error text is
    // touched.
    EXPECT_EQ(f.notifications, before);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());

    // Deleting id 0 does nothing at all.
    f.run(f.controller->downlinkFeature().deleteDownlink(0));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(MobileService, RefusedActionSetsErrorMessageAndPassesTheErrorOn) {
    // Refusals by the service take two ways at once: the caller gets the text as a failure, and
    // the same text goes into errorMessage. Local precondition failures take only the first.
    service.failNext(u"/api/agent/mobile-inbox"_s, 1, 403, u"当前会员不支持下发文本到手机"_s);
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().sendMobileInboxText(u"x"_s)),
              u"当前会员不支持下发文本到手机");
    EXPECT_EQ(f.controller->errorMessage(), u"当前会员不支持下发文本到手机");
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());

    // The next action clears the banner when it starts.
    bool clearedAtStart = false;
    // After the send the banner is empty either way, so looking at it then could not show when it
    // was cleared. The handler looks during the operation: busy set and the text already empty
    // means it was cleared at the start.
    QObject::connect(f.controller.get(), &ReceiverController::changed, [&] {
        if (f.controller->downlinkFeature().downlinkBusy() && f.controller->errorMessage().isEmpty()) {
            clearedAtStart = true;
        }
    });
    f.run(f.controller->downlinkFeature().sendMobileInboxText(u"y"_s));
    EXPECT_TRUE(clearedAtStart);
    EXPECT_EQ(f.controller->errorMessage(), u"");
    // Let the list reload that the send started finish first.
    ASSERT_TRUE(
        ServiceFixture::waitUntil([&] { return f.controller->downlinkFeature().downlinks().size() == 1; }));
    // The reload uses the same path as the send, and delayNext does not look at the method. A
    // reload still to come could use up the single delay meant for the next POST. The list holds
    // one item because "x" was refused and only "y" was stored.
    ASSERT_TRUE(
        ServiceFixture::waitUntil([&] { return !f.controller->downlinkFeature().downlinkHistoryBusy(); }));

    // A time-out: the Chinese text in errorMessage, the time-out error to the caller.
    service.delayNext(u"/api/agent/mobile-inbox"_s, 1, ServiceFixture::lateAnswerMs);
    // The caller gets the typed error while errorMessage gets a readable sentence, so the two
    // texts differ here, unlike with a refusal.
    EXPECT_THROW(f.run(f.controller->downlinkFeature().sendMobileInboxText(u"z"_s)), TimeoutError);
    EXPECT_EQ(f.controller->errorMessage(), u"下发请求超时，请检查网络");
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());
}

TEST_F(MobileService, PagingClampsAndRequestsTheRightOffset) {
    // With 20 items to a page, 41 items are the smallest number that gives three pages: 20, 20 and
    // 1.
    for (int i = 0; i < 41; ++i) {
        service.addInboxItem({.terminalId = testTerminalId, .body = u"item %1"_s.arg(i)});
    }
    // Adding items on the service tells the controller nothing. Before the first load the page
    // count is already 1, not 0, so page 1 is a valid page even for an empty list.
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotalPages(), 1);
    EXPECT_EQ(f.controller->downlinkFeature().downlinkPage(), 1);
    // 41 items divided by 20 and rounded up give 3 pages; the first one is full.
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotal(), 41);
    EXPECT_EQ(f.controller->downlinkFeature().downlinkTotalPages(), 3);
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().size(), 20);

    f.run(f.controller->downlinkFeature().prevDownlinkPage()); // stays on page 1 and reloads it
    // The page goes from 1 to 2, then to 3, and the third call is held at 3.
    f.run(f.controller->downlinkFeature().nextDownlinkPage());
    f.run(f.controller->downlinkFeature().nextDownlinkPage());
    f.run(f.controller->downlinkFeature().nextDownlinkPage()); // the last page reloads itself
    EXPECT_EQ(f.controller->downlinkFeature().downlinkPage(), 3);
    // Page 3 starts at offset 40, which leaves 41 - 40 = 1 item.
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().size(), 1);
    QStringList offsets;
    // The offset is (page - 1) * 20. In order: the first load 0, the clamped step back 0, page 2
    // gives 20, page 3 gives 40, and the clamped step forward 40 again. A clamped step still sends
    // a request, which is why there are five.
    for (const auto& r : requestsTo("GET", u"/api/agent/mobile-inbox"_s)) {
        offsets.append(QUrlQuery(r.query).queryItemValue(u"offset"_s));
        // The nine characters are "limit=20&", so the limit comes first; together with the next
        // check this puts the offset between it and the terminal id.
        EXPECT_EQ(r.query.left(9), u"limit=20&");
        EXPECT_TRUE(r.query.endsWith(u"&terminal_id="_s + testTerminalId));
    }
    EXPECT_EQ(offsets, (QStringList{u"0"_s, u"0"_s, u"20"_s, u"40"_s, u"40"_s}));
}

TEST_F(MobileService, DeleteWaitsForTheReload) {
    // The id is kept to delete exactly this item; the second one shows that the others survive.
    const qint64 id = service.addInboxItem({.terminalId = testTerminalId, .body = u"gone soon"_s});
    service.addInboxItem({.terminalId = testTerminalId, .body = u"stays"_s});
    f.run(f.controller->downlinkFeature().loadDownlinks());
    ASSERT_EQ(f.controller->downlinkFeature().downlinks().size(), 2);
    // No waitUntil follows, on purpose: if the operation finished before its reload, the list
    // would still hold two items at this point.
    f.run(f.controller->downlinkFeature().deleteDownlink(id));
    // The list was reloaded before the operation completed.
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().size(), 1);
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().first().body, u"stays");
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());

    // The second delete of the same id does reach the service, whose refusal is passed on. Only id
    // 0 is dropped without a request.
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().deleteDownlink(id)), u"下发记录不存在");
}

TEST_F(MobileService, HistoryLoadReportsOnlyReachabilityFailures) {
    // The service was reached and answered, so this failure stays out of the banner, even though
    // the answer carries a text.
    service.failNext(u"/api/agent/mobile-inbox"_s, 1, 500, u"服务暂时不可用"_s);
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_EQ(f.controller->errorMessage(), u"");
    service.delayNext(u"/api/agent/mobile-inbox"_s, 1, ServiceFixture::lateAnswerMs);
    // This time no answer came in time, which the banner does report. In both cases run returns
    // normally, so a history load never hands these failures to its caller.
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_EQ(f.controller->errorMessage(), u"下发记录加载超时，请检查网络");
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkHistoryBusy());
}

TEST_F(MobileService, UploadsASmallFileThroughTheObjectStore) {
    const QByteArray content = "hello from the desktop\n";
    // The name has a capital extension: the prepare request has to keep it as it is and still say
    // text/plain.
    const QString path = writeFile(u"note.TXT"_s, content);
    f.run(f.controller->downlinkFeature().uploadMobileInboxFile(u"note.TXT"_s, path));
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkBusy());

    const auto prepare = requestsTo("POST", u"/api/agent/oss/uploads/prepare"_s);
    ASSERT_EQ(prepare.size(), 1);
    // The size is the byte count of the content: 22 characters and the line feed make 23.
    EXPECT_EQ(
        prepare[0].body,
        R"({"purpose":"mobile_inbox_file","file_name":"note.TXT","file_size":23,"mime_type":"text/plain"})");
    const auto complete = requestsTo("POST", u"/api/agent/oss/uploads/complete"_s);
    ASSERT_EQ(complete.size(), 1);
    // The token is made up by the service, so only the start of the body can be compared.
    EXPECT_TRUE(complete[0].body.startsWith(R"({"upload_token":")"));

    // Looks at the service's own store, which proves that the completed upload became an inbox
    // item and not just that the requests were sent.
    const QList<devservice::InboxItem> items = service.inboxItems(testTerminalId);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().fileName, u"note.TXT");
    EXPECT_EQ(items.first().fileSize, content.size());

    QStringList logs;
    // Prepending turns the log's order round for the failure print-out; the contains checks do not
    // depend on the order.
    for (const LogEntry& l : f.controller->logs()) {
        logs.prepend(l.message());
    }
    const QString host = u"127.0.0.1"_s;
    // contains compares whole entries, so the host has to be logged without its port, and the size
    // has to be the 23 bytes from above.
    EXPECT_TRUE(logs.contains(u"开始上传文件到 OSS: host=%1 size=23"_s.arg(host)))
        << logs.join(u'\n').toStdString();
    // An object store may answer a PUT with any of these three success codes, so the test is not
    // tied to one.
    EXPECT_TRUE(logs.contains(u"OSS 上传响应: 200"_s) || logs.contains(u"OSS 上传响应: 201"_s) ||
                logs.contains(u"OSS 上传响应: 204"_s));
    EXPECT_TRUE(logs.contains(u"已上传文件并下发到手机: note.TXT"_s));
    // As with a text, the list reload may still be running when the upload completes.
    ASSERT_TRUE(
        ServiceFixture::waitUntil([&] { return f.controller->downlinkFeature().downlinks().size() == 1; }));
    EXPECT_TRUE(f.controller->downlinkFeature().downlinks().first().isFile());
}

TEST_F(MobileService, UploadRefusedByTheServiceStopsBeforeThePut) {
    service.setPlan(u"free"_s);
    // The content is no real image, but the file has to exist: a missing one would fail locally,
    // before the service could refuse anything.
    const QString path = writeFile(u"a.png"_s, "png");
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a.png"_s, path)),
              u"当前会员不支持上传文件");
    EXPECT_EQ(f.controller->errorMessage(), u"当前会员不支持上传文件");
    // No completion request went out, so the refused upload was not announced as finished.
    EXPECT_TRUE(requestsTo("POST", u"/api/agent/oss/uploads/complete"_s).isEmpty());
}

TEST_F(MobileService, UploadOfAMissingFileFailsBeforeAnyRequest) {
    const QString missing = f.dir.path() + u"/missing.bin"_s;
    const QString text =
        f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"missing.bin"_s, missing));
    // The words after the colon give the reason for the failed open and can differ between
    // systems, so only the start is compared. The banner has to match the caller's text in full.
    EXPECT_TRUE(text.startsWith(u"无法读取所选文件："_s)) << text.toStdString();
    EXPECT_EQ(f.controller->errorMessage(), text);
    EXPECT_TRUE(service.requests().isEmpty());
}

// ---- Membership and usage ----

TEST_F(MobileService, MembershipAndUsageLoad) {
    // Created before the load, so it counts every emission of that load.
    QSignalSpy membershipChanges(&f.controller->membershipFeature(), &MembershipFeature::membershipChanged);
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(membershipChanges.size(), 2); // the plans, then the account's membership
    EXPECT_FALSE(f.controller->membershipFeature().loading());
    EXPECT_FALSE(f.controller->membershipFeature().error().has_value());
    const QList<TwMembershipPlan> plans = f.controller->membershipFeature().plans();
    ASSERT_EQ(plans.size(), 4);
    // The order of the catalogue is checked at both ends, from the free plan to the advanced one.
    EXPECT_EQ(plans[0].code, u"free");
    EXPECT_EQ(plans[3].code, u"advanced");
    ASSERT_TRUE(f.controller->membershipFeature().status().has_value());
    EXPECT_EQ(f.controller->membershipFeature().status()->code, u"medium");

    // The catalogue is public: no credentials, no terminal id.
    const auto catalogue = requestsTo("GET", u"/api/membership/plans"_s);
    ASSERT_EQ(catalogue.size(), 1);
    EXPECT_FALSE(hasHeader(catalogue[0], "authorization"));
    EXPECT_TRUE(catalogue[0].query.isEmpty());

    // The statistics are not part of load; they have their own operation, error and busy flag.
    f.run(f.controller->membershipFeature().loadUsage());
    // The streamed part runs only when the check fails, that is, when there is an error to read,
    // so the optional is not dereferenced while empty.
    EXPECT_FALSE(f.controller->membershipFeature().usageError().has_value())
        << f.controller->membershipFeature().usageError()->toStdString();
    EXPECT_TRUE(f.controller->membershipFeature().usage().has_value());
    const auto stats = requestsTo("GET", u"/api/agent/usage/stats"_s);
    ASSERT_EQ(stats.size(), 1);
    // The date is taken from the feature, because it depends on the day of the test run. As in
    // other agent requests, the terminal id comes last.
    EXPECT_EQ(stats[0].query, u"period=day&date=%1&terminal_id=%2"_s.arg(
                                  f.controller->membershipFeature().usageDateParam(), testTerminalId));
}

TEST_F(MobileService, PeriodOperationsReloadTheStatistics) {
    // An unknown period is ignored: the old one stays and no reload starts. The count of two
    // further down depends on that.
    f.controller->membershipFeature().setUsagePeriod(u"week"_s);
    EXPECT_EQ(f.controller->membershipFeature().usagePeriod(), u"day");
    f.controller->membershipFeature().setUsagePeriod(u"month"_s);
    // Read before the move, since usageDateParam follows the chosen period; later it identifies
    // the first request.
    const QString thisMonth = f.controller->membershipFeature().usageDateParam();
    f.controller->membershipFeature().moveUsagePeriod(-1);
    const QString lastMonth = f.controller->membershipFeature().usageDateParam();
    EXPECT_NE(thisMonth, lastMonth);
    // These setters return nothing to wait for, so the test polls. Two requests are expected: one
    // for the switch to month and one for the step back. The busy flag is waited for separately,
    // because a recorded request may not have been answered yet.
    ASSERT_TRUE(ServiceFixture::waitUntil(
        [&] { return requestsTo("GET", u"/api/agent/usage/stats"_s).size() == 2; }));
    ASSERT_TRUE(ServiceFixture::waitUntil([&] { return !f.controller->membershipFeature().usageLoading(); }));
    const auto stats = requestsTo("GET", u"/api/agent/usage/stats"_s);
    EXPECT_EQ(QUrlQuery(stats[0].query).queryItemValue(u"date"_s), thisMonth);
    EXPECT_EQ(QUrlQuery(stats[1].query).queryItemValue(u"date"_s), lastMonth);
    EXPECT_EQ(QUrlQuery(stats[1].query).queryItemValue(u"period"_s), u"month");
    // Undoes the step of -1, so the date is the one read before the move.
    f.controller->membershipFeature().resetUsagePeriod();
    EXPECT_EQ(f.controller->membershipFeature().usageDateParam(), thisMonth);
}

TEST_F(MobileService, MembershipFailuresGoToTheirOwnErrorField) {
    f.run(f.controller->membershipFeature().load());
    // A copy, because the stored status is compared after a load that must not replace it.
    const TwMembershipStatus before = *f.controller->membershipFeature().status();
    // The service now has a different plan from the stored one. A status that changed in spite of
    // the refusal would therefore be noticed, and the last check can recognise the first good
    // load.
    service.setPlan(u"advanced"_s);

    // The catalogue arrives, the membership request is refused: plans stored, membership kept.
    service.failNext(u"/api/agent/membership"_s, 1, 500, u"会员服务维护中"_s);
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(f.controller->membershipFeature().error(), std::optional<QString>(u"会员服务维护中"_s));
    EXPECT_EQ(*f.controller->membershipFeature().status(), before);
    EXPECT_EQ(f.controller->membershipFeature().plans().size(), 4);
    EXPECT_FALSE(f.controller->membershipFeature().loading());
    // Membership errors have a field of their own and leave the shared banner empty.
    EXPECT_EQ(f.controller->errorMessage(), u"");

    // The catalogue is requested first, so here the load fails at its first request instead of its
    // second, and ends in the same error field.
    service.delayNext(u"/api/membership/plans"_s, 1, ServiceFixture::lateAnswerMs);
    f.run(f.controller->membershipFeature().load());
    EXPECT_EQ(f.controller->membershipFeature().error(),
              std::optional<QString>(u"会员信息请求超时，请检查网络"_s));

    // Statistics failures go to usageError, apart from the membership error that is still set from
    // the load before.
    service.delayNext(u"/api/agent/usage/stats"_s, 1, ServiceFixture::lateAnswerMs);
    f.run(f.controller->membershipFeature().loadUsage());
    EXPECT_EQ(f.controller->membershipFeature().usageError(),
              std::optional<QString>(u"数据统计请求超时，请检查网络"_s));
    EXPECT_FALSE(f.controller->membershipFeature().usageLoading());

    // The next good load clears the error.
    f.run(f.controller->membershipFeature().load());
    EXPECT_FALSE(f.controller->membershipFeature().error().has_value());
    // The plan set near the start of this test arrives only now, as both loads in between failed.
    EXPECT_EQ(f.controller->membershipFeature().status()->code, u"advanced");
}

TEST_F(MobileService, MembershipTabStartsBothLoads) {
    panes::startChosenPaneLoads(*f.controller, Pane::Membership);
    // Both values have to be there and both loads idle; otherwise a late request of the first
    // round could land in the record after it is cleared.
    ASSERT_TRUE(ServiceFixture::waitUntil([&] {
        return f.controller->membershipFeature().status().has_value() &&
               f.controller->membershipFeature().usage().has_value() &&
               !f.controller->membershipFeature().loading() &&
               !f.controller->membershipFeature().usageLoading();
    }));
    service.clearRequests();
    // Unlike startChosenPaneLoads, refreshPane can be waited for, so the record is complete as
    // soon as run returns.
    f.run(panes::refreshPane(*f.controller, Pane::Membership));
    QStringList paths;
    for (const auto& r : service.requests()) {
        paths.append(r.path);
    }
    // Exact order and number: catalogue, membership, statistics, each requested once.
    EXPECT_EQ(paths, (QStringList{u"/api/membership/plans"_s, u"/api/agent/membership"_s,
                                  u"/api/agent/usage/stats"_s}));
}

// ---- Update check ----

TEST_F(MobileService, UpdateCheckIsPublic) {
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    EXPECT_FALSE(f.controller->releasesFeature().appReleaseBusy());
    const auto checks = requestsTo("GET", u"/api/app/releases"_s);
    ASSERT_EQ(checks.size(), 1);
#ifdef Q_OS_WIN
    // The platform in the query follows the system the test was built for, and the expected
    // package type goes with it.
    EXPECT_EQ(checks[0].query, u"app=receiver&platform=windows");
    const QString package = u".exe"_s;
#else
    EXPECT_EQ(checks[0].query, u"app=receiver&platform=linux");
    const QString package = u".deb"_s;
#endif
    // The controller is paired and has a credential, so its absence here shows that it is left out
    // on purpose for this request.
    EXPECT_FALSE(hasHeader(checks[0], "authorization"));
    EXPECT_EQ(header(checks[0], "accept"), "application/json");
    // The stand-in service answers each platform with its own package.
    ASSERT_TRUE(f.controller->releasesFeature().releaseFeed().has_value());
    EXPECT_TRUE(f.controller->releasesFeature().releaseFeed()->latest.downloadUrl.endsWith(package));
}

TEST_F(MobileService, UnreadableVersionChangesNothing) {
    // A reader without a result stands for a version that cannot be read.
    f.controller->releasesFeature().setVersionReader(std::make_shared<FixedVersionReader>(std::nullopt));
    const int before = f.notifications;
    f.run(f.controller->releasesFeature().loadDesktopVersionInfo());
    EXPECT_FALSE(f.controller->releasesFeature().versionInfoLoaded());
    // Even a load that finds nothing must not notify, because nothing on display has changed.
    EXPECT_EQ(f.notifications, before);

    // The compiled-in version of this build is read by default.
    ServiceFixture other;
    // A second fixture is used because the reader in f has been replaced. It is neither paired nor
    // given a service, so reading the version needs neither.
    other.run(other.controller->releasesFeature().loadDesktopVersionInfo());
    EXPECT_TRUE(other.controller->releasesFeature().versionInfoLoaded());
    EXPECT_GT(other.controller->releasesFeature().desktopBuildNumber(), 0);
}

// ---- Feedback ----

TEST_F(MobileService, SubmitFeedbackPostsTrimmedAndReloadsPageOne) {
    // Both texts are trimmed, which the exact body below shows.
    f.run(f.controller->feedbackFeature().submitFeedback(u"  qq 10001  "_s, u"  希望支持深色模式  "_s));
    EXPECT_FALSE(f.controller->feedbackFeature().feedbackBusy());
    const auto posts = requestsTo("POST", u"/api/agent/feedback"_s);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, R"({"contact":"qq 10001","content":"希望支持深色模式"})");
    // Read without polling: submitFeedback completes only after page one has been reloaded, unlike
    // sendMobileInboxText.
    ASSERT_EQ(f.controller->feedbackFeature().feedbackItems().size(), 1);
    EXPECT_EQ(f.controller->feedbackFeature().feedbackItems().first().content, u"希望支持深色模式");
    EXPECT_EQ(f.controller->feedbackFeature().feedbackTotal(), 1);

    // An empty contact is sent as an empty text.
    service.clearRequests();
    // Only the content is required. The contact key stays in the body with an empty value instead
    // of being left out.
    f.run(f.controller->feedbackFeature().submitFeedback(u""_s, u"第二条"_s));
    EXPECT_EQ(requestsTo("POST", u"/api/agent/feedback"_s).first().body,
              R"({"contact":"","content":"第二条"})");
    EXPECT_EQ(f.controller->feedbackFeature().feedbackTotal(), 2);

    // Blank content sends nothing.
    service.clearRequests();
    // The refusal comes from the feature itself; the record stays empty even though a contact was
    // given.
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().submitFeedback(u"x"_s, u"   "_s)),
              u"请输入意见建议内容");
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(MobileService, FeedbackFailuresReachBannerAndCaller) {
    service.failNext(u"/api/agent/feedback"_s, 1, 400, u"反馈内容不能超过 2000 字"_s);
    // A refused submission reaches the caller and the banner with the same text and releases the
    // busy flag.
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().submitFeedback(u""_s, u"x"_s)),
              u"反馈内容不能超过 2000 字");
    EXPECT_EQ(f.controller->errorMessage(), u"反馈内容不能超过 2000 字");
    EXPECT_FALSE(f.controller->feedbackFeature().feedbackBusy());

    // Started by the tab, a failed load shows in the banner only (no run-log line).
    const qsizetype logsBefore = f.controller->logs().size();
    service.delayNext(u"/api/agent/feedback"_s, 1, ServiceFixture::lateAnswerMs);
    panes::startChosenPaneLoads(*f.controller, Pane::Feedback);
    // Nobody waits for a load started by a pane, so its failure can be seen only in the banner.
    // The busy flag is included so that the log is compared after the load has ended.
    ASSERT_TRUE(ServiceFixture::waitUntil([&] {
        return f.controller->errorMessage() == u"反馈请求超时，请检查网络" &&
               !f.controller->feedbackFeature().feedbackBusy();
    }));
    EXPECT_EQ(f.controller->logs().size(), logsBefore);
}

// ---- Unpaired and unreachable ----

TEST(MobileUnpaired, EveryOperationKeepsToItsPrecondition) {
    // Built by hand, because the MobileService fixture would pair the controller in SetUp.
    devservice::DevService service{{.port = 0}};
    ASSERT_NE(service.start(), 0);
    ServiceFixture f;
    f.unpairedWith(service.baseUrl().toString());
    service.clearRequests();

    // Unpaired, these loads return quietly and leave their values empty. Actions such as send,
    // delete and upload, and also loadFeedback, fail with the binding text instead.
    f.run(f.controller->terminalConfigFeature().loadTerminalConfig());
    f.run(f.controller->terminalConfigFeature().loadHomeContext());
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_FALSE(f.controller->terminalConfigFeature().terminalConfig().has_value());
    EXPECT_FALSE(f.controller->terminalConfigFeature().homeContext().has_value());
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().sendMobileInboxText(u"x"_s)),
              u"请先完成接收端绑定");
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().deleteDownlink(3)), u"请先完成接收端绑定");
    // The refusal names the binding and not the file, so the pairing is checked before the file is
    // read.
    EXPECT_EQ(f.failureOf(f.controller->downlinkFeature().uploadMobileInboxFile(u"a"_s, u"/tmp/a"_s)),
              u"请先完成接收端绑定");
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().loadFeedback()), u"请先完成接收端绑定");
    EXPECT_EQ(f.failureOf(f.controller->feedbackFeature().submitFeedback(u""_s, u"x"_s)),
              u"请先完成接收端绑定");
    // Missing pairing is a local precondition: the callers got the text, the banner did not.
    EXPECT_EQ(f.controller->errorMessage(), u"");
    // The membership loads do not throw. They put the binding text into their own error fields,
    // and the busy flags must not stay set.
    f.run(f.controller->membershipFeature().load());
    f.run(f.controller->membershipFeature().loadUsage());
    EXPECT_EQ(f.controller->membershipFeature().error(), std::optional<QString>(u"请先完成接收端绑定"_s));
    EXPECT_EQ(f.controller->membershipFeature().usageError(),
              std::optional<QString>(u"请先完成接收端绑定"_s));
    EXPECT_FALSE(f.controller->membershipFeature().loading());
    EXPECT_FALSE(f.controller->membershipFeature().usageLoading());

    // Only the public release feed may be asked for.
    f.run(f.controller->releasesFeature().checkDesktopUpdate());
    QStringList paths;
    for (const auto& r : service.requests()) {
        // The socket path is skipped, so that the comparison covers only the requests made by the
        // operations above.
        if (r.path != u"/api/agent/ws") {
            paths.append(r.path);
        }
    }
    EXPECT_EQ(paths, QStringList{u"/api/app/releases"_s});
}

TEST(MobileUnreachable, ConnectionFailuresCarryTheSocketMessage) {
    ServiceFixture f;
    // Nothing listens on this port, so a connection is refused instead of running into the
    // time-out.
    f.pairWith(u"http://127.0.0.1:%1"_s.arg(closedPort()));
    // failureOf marks errors other than the ones it knows by text with "(other error)". The caller
    // thus gets the raw connection error, while the banner gets the readable sentence.
    const QString text = f.failureOf(f.controller->downlinkFeature().sendMobileInboxText(u"x"_s));
    EXPECT_TRUE(text.startsWith(u"(other error)"_s)) << text.toStdString(); // the connection error itself
    EXPECT_TRUE(f.controller->errorMessage().startsWith(u"无法连接服务端："_s))
        << f.controller->errorMessage().toStdString();
    // More than the bare prefix has to be there, so the detail from the socket was appended.
    EXPECT_GT(f.controller->errorMessage().size(), QString(u"无法连接服务端："_s).size());

    f.run(f.controller->membershipFeature().load());
    ASSERT_TRUE(f.controller->membershipFeature().error().has_value());
    EXPECT_TRUE(f.controller->membershipFeature().error()->startsWith(u"无法连接服务端："_s));

    // The send above left the same kind of text in the banner. Without clearing it, the check
    // after loadDownlinks would pass even if that load reported nothing.
    f.controller->clearError();
    f.run(f.controller->downlinkFeature().loadDownlinks());
    EXPECT_TRUE(f.controller->errorMessage().startsWith(u"无法连接服务端："_s));
}

// ---- Pairing removed ----

TEST_F(MobileService, ResetForgetsThePairingsServiceData) {
    // SetUp has already loaded the configuration and the home context. These two loads fill the
    // rest, so that every emptied value below really held something before.
    f.run(f.controller->membershipFeature().load());
    f.run(f.controller->terminalConfigFeature().loadAIConfig());
    ASSERT_TRUE(f.controller->terminalConfigFeature().aiConfig().has_value());
    // The home pane shows what the feature tells it: the reset is told too.
    QSignalSpy configChanges(&f.controller->terminalConfigFeature(),
                             &TerminalConfigFeature::terminalConfigChanged);
    // The spy was created after the loads, so the emissions it counts come from the reset.
    f.run(f.controller->resetEnrollment());
    EXPECT_GE(configChanges.size(), 1);
    EXPECT_FALSE(f.controller->terminalConfigFeature().terminalConfig().has_value());
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiConfig().has_value());
    EXPECT_FALSE(f.controller->terminalConfigFeature().homeContext().has_value());
    EXPECT_FALSE(f.controller->membershipFeature().status().has_value());
    // The plans and the provider list stay until the next load.
    EXPECT_EQ(f.controller->membershipFeature().plans().size(), 4);
    EXPECT_FALSE(f.controller->terminalConfigFeature().aiProviders().isEmpty());
}

TEST(MobileWiring, EnrollStartsTheHomeLoadsAndTabsStartTheirPanesLoads) {
    devservice::DevService service{{.port = 0}};
    ASSERT_NE(service.start(), 0);
    ServiceFixture f;
    f.unpairedWith(service.baseUrl().toString());
    // Takes the real way through enrolment with a code made by the service, instead of the
    // fixture's ready-made pairing. The home loads have to follow without a further call.
    f.run(f.controller->enroll(service.createPairingCode(), service.baseUrl().toString()));
    ASSERT_TRUE(ServiceFixture::waitUntil([&] {
        return f.controller->terminalConfigFeature().homeContext().has_value() &&
               f.controller->terminalConfigFeature().terminalConfig().has_value();
    }));

    // Enrolment decides the terminal's id, so it is read from the configuration; items stored for
    // testTerminalId would not belong to this terminal.
    const QString terminalId = f.controller->config().terminalId;
    service.addInboxItem({.terminalId = terminalId, .body = u"收件箱"_s});
    panes::startChosenPaneLoads(*f.controller, Pane::Downlink);
    ASSERT_TRUE(
        ServiceFixture::waitUntil([&] { return f.controller->downlinkFeature().downlinks().size() == 1; }));
    panes::startChosenPaneLoads(*f.controller, Pane::Feedback);
    ASSERT_TRUE(ServiceFixture::waitUntil([&] { return !f.controller->feedbackFeature().feedbackBusy(); }));
    EXPECT_EQ(f.controller->errorMessage(), u"");

    // Added after the first list has arrived, so a size of 2 can come only from a later load.
    service.addInboxItem({.terminalId = terminalId, .body = u"第二条"_s});
    panes::startChosenPaneLoads(*f.controller, Pane::Downlink);
    // The load started by the pane may still be running when the refresh begins. Whatever the
    // order, the refresh has to end with the full list and the history flag released.
    f.run(panes::refreshPane(*f.controller, Pane::Downlink));
    EXPECT_EQ(f.controller->downlinkFeature().downlinks().size(), 2);
    EXPECT_FALSE(f.controller->downlinkFeature().downlinkHistoryBusy());
}
