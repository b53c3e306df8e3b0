// REST side of the stand-in service, through a plain QNetworkAccessManager.
#include "devservice_test_support.h"

#include "test_support.h"

#include <QDate>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tidewick::devservice::test {
namespace {

using HttpTest = ServiceFixture;

// Each registration below is for the same id, "second", so only the code and the credential vary.
// That separates the rule for codes, which work once, from the rule for terminals, which may
// register again.
TEST_F(HttpTest, PairingCodeIsSingleUseAndReRegistrationTakesTheNewCredential) {
    const QString code = _service.createPairingCode();
    const auto reg = [&](const QString& c, const QString& secret) {
        return _http.send("POST", url(QStringLiteral("/api/terminals/register")),
                          JsonText().add("code", c).add("terminal_id", "second").add("secret", secret).text(),
                          {{"Content-Type", "application/json"}});
    };
    const HttpResult first = reg(code, QStringLiteral("firstsecret123"));
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.json["terminal"].toObject()["terminal_id"].toString(), QStringLiteral("second"));

    // The whole request is repeated unchanged. Even the terminal that spent the code is refused,
    // so a registration cannot simply be sent twice.
    const HttpResult reused = reg(code, QStringLiteral("firstsecret123"));
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.errorText(), QStringLiteral("匹配码已被使用，请在手机端重新生成"));
    // A code that was never issued has its own message, distinct from a used one, so the person
    // pairing can tell a typing mistake from a spent code.
    const HttpResult unknown = reg(QStringLiteral("NOPE99"), QStringLiteral("firstsecret123"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.errorText(), QStringLiteral("匹配码无效，请在手机端重新生成"));

    // Same terminal id, new code, new credential: the id stays and only the new credential works.
    EXPECT_EQ(reg(_service.createPairingCode(), QStringLiteral("newsecret4567")).status, 201);
    // Two successful registrations of "second" leave one entry beside the fixture's terminal. The
    // list comparison covers the order as well.
    EXPECT_EQ(_service.terminalIds(), (QStringList{QStringLiteral("second"), _terminalId}));
    // Asks an endpoint that needs the terminal's credential and returns only the status, which
    // makes it a probe for whether a secret is still accepted.
    const auto config = [&](const QByteArray& secret) {
        return _http
            .send("GET", url(QStringLiteral("/api/agent/terminal-config"), {{"terminal_id", "second"}}), {},
                  {{"Authorization", "Bearer " + secret}})
            .status;
    };
    // The first secret was valid until the second registration, so 401 here means it was replaced,
    // not kept beside the new one.
    EXPECT_EQ(config("firstsecret123"), 401);
    EXPECT_EQ(config("newsecret4567"), 200);
}

TEST_F(HttpTest, ExpiredCodeIsRefused) {
    const QString code = _service.createPairingCode(1);
    // qWait keeps the event loop turning while the code's short lifetime runs out. The code is
    // otherwise unused and the body is valid, so expiry is the only ground for refusal, and it has
    // a message of its own.
    QTest::qWait(2100);
    const HttpResult r = _http.send(
        "POST", url(QStringLiteral("/api/terminals/register")),
        JsonText().add("code", code).add("terminal_id", "late").add("secret", "latesecret1").text());
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.errorText(), QStringLiteral("匹配码已过期，请在手机端重新生成"));
}

TEST_F(HttpTest, RegisterRefusesBadBodies) {
    // Kept unused for the last request, which sends it in lower case and must succeed: the service
    // accepts a code whatever the case of its letters.
    const QString code = _service.createPairingCode();
    // Each body is wrong in one respect, so the message shows which check refused it. "[1,2]" is
    // valid JSON but not an object, and a numeric code is refused for its type rather than turned
    // into text. "short" has 5 characters, below the minimum of 8, while "12345678" sits exactly
    // on it.
    const struct {
        QByteArray body;
        const char* error;
    } cases[] = {
        {"{not json", "请求体不是有效的 JSON 对象"},
        {"[1,2]", "请求体不是有效的 JSON 对象"},
        {JsonText().add("code", 12).add("terminal_id", "a").add("secret", "12345678").text(),
         "code、terminal_id、secret 必须是文本"},
        {JsonText().add("code", "  ").add("terminal_id", "a").add("secret", "12345678").text(),
         "匹配码不能为空"},
        {JsonText().add("code", code).add("terminal_id", "../x").add("secret", "12345678").text(),
         "终端标识无效：只能由 1 到 64 个字母、数字、下划线或连字符组成"},
        {JsonText().add("code", code).add("terminal_id", "a").add("secret", "short").text(),
         "终端凭证无效：需要 8 到 256 个可见 ASCII 字符"},
    };
    for (const auto& c : cases) {
        const HttpResult r = _http.send("POST", url(QStringLiteral("/api/terminals/register")), c.body);
        // The body is printed on failure because the cases share one assertion and could not be
        // told apart otherwise.
        EXPECT_EQ(r.status, 400) << c.body.toStdString();
        EXPECT_EQ(r.errorText(), QString::fromUtf8(c.error)) << c.body.toStdString();
    }
    // None of these used the code up.
    EXPECT_EQ(_http
                  .send("POST", url(QStringLiteral("/api/terminals/register")),
                        JsonText()
                            .add("code", code.toLower())
                            .add("terminal_id", "a")
                            .add("secret", "12345678")
                            .text())
                  .status,
              201);
}

TEST_F(HttpTest, AgentEndpointsRefuseWrongCredentials) {
    const QString path = QStringLiteral("/api/agent/membership");
    // The message tells a missing part from a wrong one. A Basic header counts as no credential
    // even though it carries the right secret, since only Bearer is read. A secret used with a
    // terminal id it does not belong to gets the same answer as a wrong secret.
    const struct {
        QUrl url;
        Headers headers;
        const char* error;
    } cases[] = {
        {url(path), agentHeaders(), "缺少终端标识 terminal_id"},
        {agentUrl(path), {{"Accept", "application/json"}}, "缺少终端凭证"},
        {agentUrl(path), {{"Authorization", "Bearer wrong-secret"}}, "终端凭证无效，请重新绑定"},
        {agentUrl(path), {{"Authorization", "Basic " + _secret.toUtf8()}}, "缺少终端凭证"},
        {url(path, {{"terminal_id", "someone-else"}}), agentHeaders(), "终端凭证无效，请重新绑定"},
    };
    for (const auto& c : cases) {
        const HttpResult r = _http.send("GET", c.url, {}, c.headers);
        EXPECT_EQ(r.status, 401) << c.url.toString().toStdString();
        EXPECT_EQ(r.errorText(), QString::fromUtf8(c.error));
    }
    // The same path answers 200 with the right pair, so the refusals above come from the
    // credentials and not from the endpoint.
    EXPECT_EQ(_http.send("GET", agentUrl(path), {}, agentHeaders()).status, 200);
}

TEST_F(HttpTest, WrongMethodUnknownPathAndBadJsonHaveErrorBodies) {
    const HttpResult wrongMethod =
        _http.send("PUT", agentUrl(QStringLiteral("/api/agent/deliveries")), "{}", agentHeaders(true));
    EXPECT_EQ(wrongMethod.status, 405);
    // HTTP requires a 405 answer to list the permitted methods in Allow. For this path that is GET
    // alone.
    EXPECT_EQ(wrongMethod.header("Allow"), "GET");
    EXPECT_FALSE(wrongMethod.errorText().isEmpty());

    // The credentials are good here, so 404 is about the path; without them the request could have
    // been refused earlier.
    const HttpResult unknown =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/nothing")), {}, agentHeaders());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(unknown.errorText().isEmpty());

    // The body breaks off after the colon. A parse failure has to be answered with the shared
    // message and not treated as a feedback with no content.
    const HttpResult badJson = _http.send("POST", agentUrl(QStringLiteral("/api/agent/feedback")),
                                          "{\"content\":", agentHeaders(true));
    EXPECT_EQ(badJson.status, 400);
    EXPECT_EQ(badJson.errorText(), QStringLiteral("请求体不是有效的 JSON 对象"));
}

TEST_F(HttpTest, InboxPagesNewestFirstAndDeletes) {
    // 25 items against a page size of 20 give one full page and one of 5. Each body is sent with
    // spaces around it and must come back trimmed, while the spaces inside it stay.
    for (int i = 1; i <= 25; ++i) {
        const HttpResult r = _http.send("POST", agentUrl(QStringLiteral("/api/agent/mobile-inbox")),
                                        JsonText().add("body", QStringLiteral(" 第 %1 条 ").arg(i)).text(),
                                        agentHeaders(true));
        ASSERT_EQ(r.status, 201);
        EXPECT_EQ(r.json["item"].toObject()["body"].toString(), QStringLiteral("第 %1 条").arg(i));
    }
    const auto page = [&](int offset) {
        return _http.send("GET",
                          agentUrl(QStringLiteral("/api/agent/mobile-inbox"),
                                   {{"limit", "20"}, {"offset", QString::number(offset)}}),
                          {}, agentHeaders());
    };
    const HttpResult first = page(0);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["total"].toInteger(), 25);
    const QJsonArray items = first.json["items"].toArray();
    ASSERT_EQ(items.size(), 20);
    // Item 25 was posted last and leads the first page; item 1 closes the second. Together the two
    // checks fix the order across the page boundary.
    EXPECT_EQ(items.first()["body"].toString(), QStringLiteral("第 25 条"));
    EXPECT_EQ(items.first()["content_type"].toString(), QStringLiteral("text"));
    // Only the presence of the keys is checked. These are text items without a file, yet the file
    // fields must still be there, so a client can read one shape for both kinds.
    for (const char* key :
         {"id", "body", "created_at", "content_type", "file_name", "file_size", "download_url"}) {
        EXPECT_TRUE(items.first().toObject().contains(QLatin1StringView(key))) << key;
    }
    const HttpResult second = page(20);
    // With offset 20 only items 5 down to 1 are left. A page may come back shorter than its limit,
    // which is how the end shows.
    ASSERT_EQ(second.json["items"].toArray().size(), 5);
    EXPECT_EQ(second.json["items"].toArray().last()["body"].toString(), QStringLiteral("第 1 条"));

    const qint64 id = items.first()["id"].toInteger();
    const QUrl del = agentUrl(QStringLiteral("/api/agent/mobile-inbox/%1").arg(id));
    EXPECT_EQ(_http.send("DELETE", del, {}, agentHeaders()).status, 200);
    // The second DELETE of the same item finds nothing. Deleting is not silently repeatable, and
    // the total below drops by exactly one, from 25 to 24.
    EXPECT_EQ(_http.send("DELETE", del, {}, agentHeaders()).status, 404);
    EXPECT_EQ(page(0).json["total"].toInteger(), 24);

    // Another terminal can neither see nor delete these items.
    ASSERT_EQ(pair(QStringLiteral("other"), QStringLiteral("othersecret1")), 201);
    const Headers other{{"Authorization", "Bearer othersecret1"}};
    // The newest item is already deleted, so the test takes id - 1, counting on ids that rise by
    // one, to reach an item that still exists. The 404 then comes from ownership: a terminal is
    // told "not found" for another's item, not "forbidden".
    const QUrl otherDel =
        url(QStringLiteral("/api/agent/mobile-inbox/%1").arg(id - 1), {{"terminal_id", "other"}});
    EXPECT_EQ(_http.send("DELETE", otherDel, {}, other).status, 404);
    EXPECT_EQ(_http
                  .send("GET", url(QStringLiteral("/api/agent/mobile-inbox"), {{"terminal_id", "other"}}), {},
                        other)
                  .json["total"]
                  .toInteger(),
              0);

    // Trimming comes before the emptiness check, so three spaces count as no text at all.
    const HttpResult blank = _http.send("POST", agentUrl(QStringLiteral("/api/agent/mobile-inbox")),
                                        JsonText().add("body", "   ").text(), agentHeaders(true));
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.errorText(), QStringLiteral("下发正文不能为空"));
    // A limit of 0 is refused rather than read as "no limit" or answered with an empty page.
    EXPECT_EQ(_http
                  .send("GET", agentUrl(QStringLiteral("/api/agent/mobile-inbox"), {{"limit", "0"}}), {},
                        agentHeaders())
                  .status,
              400);
}

TEST_F(HttpTest, MembershipPlansAndUsage) {
    const HttpResult plans =
        _http.send("GET", url(QStringLiteral("/api/membership/plans")), {}, {{"Accept", "application/json"}});
    ASSERT_EQ(plans.status, 200);
    QStringList codes;
    for (const QJsonValue& p : plans.json["plans"].toArray()) {
        codes.append(p["code"].toString());
        EXPECT_TRUE(p["daily_message_limit"].toInteger() > 0);
    }
    // The order matters as well as the names, since a client may show the plans as they come.
    EXPECT_EQ(codes, (QStringList{"free", "basic", "medium", "advanced"}));

    // One paste from the phone (a 1000-byte file) and one text to the phone today.
    ASSERT_NE(_service.queueFile(_terminalId, QStringLiteral("a.bin"), QByteArray(1000, 'x')), 0);
    ASSERT_EQ(_http
                  .send("POST", agentUrl(QStringLiteral("/api/agent/mobile-inbox")),
                        JsonText().add("body", "hi").text(), agentHeaders(true))
                  .status,
              201);

    // Read after both messages were made, so today's numbers are known: the paste from the phone
    // counts as uplink, the text to the phone as downlink, and the daily use is their sum, 1 + 1 =
    // 2. The traffic is the file's 1000 bytes.
    const QJsonObject m =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/membership")), {}, agentHeaders())
            .json["membership"]
            .toObject();
    EXPECT_EQ(m["plan_code"].toString(), QStringLiteral("medium"));
    EXPECT_EQ(m["plan_name"].toString(), QStringLiteral("进阶版"));
    EXPECT_EQ(m["message_used_today"].toInteger(), 2);
    EXPECT_EQ(m["message_uplink_today"].toInteger(), 1);
    EXPECT_EQ(m["message_downlink_today"].toInteger(), 1);
    EXPECT_EQ(m["traffic_uplink_month"].toInteger(), 1000);
    EXPECT_EQ(m["terminal_used"].toInteger(), 1);
    EXPECT_GT(m["ai_optimize_char_limit"].toInteger(), 0);

    const QDate today = QDate::currentDate();
    // Each period takes its own date form and has its own label. The day 2025-03-07 would be sent
    // with leading zeros but labelled "2025 年 3 月 7 日", because arg prints plain integers.
    const struct {
        const char* period;
        QString date;
        QString label;
    } periods[] = {
        {"day", today.toString(QStringLiteral("yyyy-MM-dd")),
         QStringLiteral("%1 年 %2 月 %3 日").arg(today.year()).arg(today.month()).arg(today.day())},
        {"month", today.toString(QStringLiteral("yyyy-MM")),
         QStringLiteral("%1 年 %2 月").arg(today.year()).arg(today.month())},
        {"year", QString::number(today.year()), QStringLiteral("%1 年").arg(today.year())},
    };
    for (const auto& p : periods) {
        const HttpResult r = _http.send(
            "GET",
            agentUrl(QStringLiteral("/api/agent/usage/stats"), {{"period", p.period}, {"date", p.date}}), {},
            agentHeaders());
        ASSERT_EQ(r.status, 200) << p.period;
        const QJsonObject s = r.json["stats"].toObject();
        EXPECT_EQ(s["label"].toString(), p.label);
        // Today lies inside all three ranges, so day, month and year must report the same counts
        // for this fresh service.
        EXPECT_EQ(s["uplink_count"].toInteger(), 1);
        EXPECT_EQ(s["downlink_count"].toInteger(), 1);
        EXPECT_EQ(s["attachment_bytes"].toInteger(), 1000);
        EXPECT_LT(s["start_at"].toInteger(), s["end_at"].toInteger());
    }
    // A valid period with no traffic gives zeros and not an error. It also shows that the date is
    // really applied: ignoring it would give this year's 1.
    const HttpResult lastYear =
        _http.send("GET",
                   agentUrl(QStringLiteral("/api/agent/usage/stats"),
                            {{"period", "year"}, {"date", QString::number(today.year() - 1)}}),
                   {}, agentHeaders());
    EXPECT_EQ(lastYear.json["stats"].toObject()["uplink_count"].toInteger(), 0);
    // Three ways to be wrong: a period that does not exist, a date of the right shape with no such
    // month, and a year where a month needs "yyyy-MM".
    for (const auto& [period, date] :
         QList<QPair<QString, QString>>{{"week", ""}, {"day", "2025-13-01"}, {"month", "2025"}}) {
        EXPECT_EQ(_http
                      .send("GET",
                            agentUrl(QStringLiteral("/api/agent/usage/stats"),
                                     {{"period", period}, {"date", date}}),
                            {}, agentHeaders())
                      .status,
                  400)
            << period.toStdString() << " " << date.toStdString();
    }

    // The free plan takes away uploads and downlink, and the service refuses them.
    ASSERT_TRUE(_service.setPlan(QStringLiteral("free")));
    // The plan was changed while the service was running, and the next request must already see
    // it, with no new pairing or restart.
    const QJsonObject free =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/membership")), {}, agentHeaders())
            .json["membership"]
            .toObject();
    EXPECT_FALSE(free["allow_upload"].toBool());
    // The free plan has no end date, which is reported as 0, so a client must not show this value
    // as a time.
    EXPECT_EQ(free["period_end"].toInteger(), 0);
    // The request is complete and the credential valid, which leaves the plan as the reason for
    // 403. A client that ignores allow_upload is still stopped here.
    const HttpResult refused = _http.send("POST", agentUrl(QStringLiteral("/api/agent/oss/uploads/prepare")),
                                          JsonText()
                                              .add("purpose", "mobile_inbox_file")
                                              .add("file_name", "a.txt")
                                              .add("file_size", 3)
                                              .add("mime_type", "text/plain")
                                              .text(),
                                          agentHeaders(true));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.errorText(), QStringLiteral("当前会员不支持上传文件"));
}

TEST_F(HttpTest, TerminalConfigPatchKeepsWhatIsLeftOut) {
    const QUrl config = agentUrl(QStringLiteral("/api/agent/terminal-config"));
    // These are the values of a terminal nobody has configured yet; the later checks build on this
    // state.
    const QJsonObject before = _http.send("GET", config, {}, agentHeaders()).json["terminal"].toObject();
    EXPECT_EQ(before["paste_shortcut"].toString(), QStringLiteral("ctrl_shift_v"));
    EXPECT_TRUE(before["auto_enter"].toBool());

    // The first PATCH sets four fields and the second sends only two of them. Provider and key are
    // left out of the second one, so they must survive it, even though the feature they belong to
    // is switched off.
    HttpResult r = _http.send("PATCH", config,
                              JsonText()
                                  .add("ai_optimize_enabled", true)
                                  .add("ai_provider_id", 2)
                                  .add("ai_api_key", "sk-test")
                                  .add("ai_semantic_friendly", true)
                                  .text(),
                              agentHeaders(true));
    ASSERT_EQ(r.status, 200);
    r = _http.send("PATCH", config,
                   JsonText().add("ai_optimize_enabled", false).add("ai_semantic_friendly", false).text(),
                   agentHeaders(true));
    ASSERT_EQ(r.status, 200);
    const QJsonObject after = r.json["terminal"].toObject();
    EXPECT_FALSE(after["ai_optimize_enabled"].toBool());
    EXPECT_EQ(after["ai_provider_id"].toInteger(), 2);
    EXPECT_TRUE(after["ai_api_key_set"].toBool());
    // The key can be written but is never handed back: the answer says only that one is set. A
    // client therefore cannot fill its key field from this answer and should leave the key out of
    // a PATCH that does not change it.
    EXPECT_FALSE(after.contains(QStringLiteral("ai_api_key")));
    // Reading the configuration again must give the same object, which shows that the PATCH answer
    // is the stored state and not an echo of the request.
    EXPECT_EQ(_http.send("GET", config, {}, agentHeaders()).json["terminal"].toObject(), after);

    // The text "yes" is refused for a boolean field instead of being converted.
    EXPECT_EQ(
        _http.send("PATCH", config, JsonText().add("ai_optimize_enabled", "yes").text(), agentHeaders(true))
            .status,
        400);
    // Provider 2 was accepted above, while 99 is not known to the service, so the id is checked
    // for existence and not just for its type.
    EXPECT_EQ(
        _http.send("PATCH", config, JsonText().add("ai_provider_id", 99).text(), agentHeaders(true)).status,
        400);

    const HttpResult providers =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/ai-providers")), {}, agentHeaders());
    EXPECT_EQ(providers.json["providers"].toArray().size(), 3);
    const HttpResult home =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/home-context")), {}, agentHeaders());
    EXPECT_EQ(home.json["membership_name"].toString(), QStringLiteral("进阶版"));
    // Compared with the configuration's own value and not a literal, so the test holds whatever
    // name the fixture's terminal has.
    EXPECT_EQ(home.json["terminal_name"].toString(), after["display_name"].toString());
}

TEST_F(HttpTest, FeedbackRepliesAndReleases) {
    const QUrl feedback = agentUrl(QStringLiteral("/api/agent/feedback"));
    EXPECT_EQ(_http
                  .send("POST", feedback,
                        JsonText().add("contact", " wx:abc ").add("content", " 希望支持暗色 ").text(),
                        agentHeaders(true))
                  .status,
              201);
    // The contact may be empty, so what is refused here is the content, which is blank once
    // trimmed.
    const HttpResult blank = _http.send(
        "POST", feedback, JsonText().add("contact", "").add("content", "  ").text(), agentHeaders(true));
    EXPECT_EQ(blank.status, 400);
    // The refused feedback left no record. The assertion also guards the first() call on the next
    // line.
    ASSERT_EQ(_service.feedback().size(), 1);
    EXPECT_TRUE(_service.replyFeedback(_service.feedback().first().id, QStringLiteral("已排期")));

    const HttpResult list =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/feedback"), {{"limit", "20"}, {"offset", "0"}}),
                   {}, agentHeaders());
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.json["total"].toInteger(), 1);
    // The contact last given is offered for the next feedback, in its trimmed form. The refused
    // request had an empty contact and must not have replaced it.
    EXPECT_EQ(list.json["default_contact"].toString(), QStringLiteral("wx:abc"));
    const QJsonObject item = list.json["items"].toArray().first().toObject();
    EXPECT_EQ(item["content"].toString(), QStringLiteral("希望支持暗色"));
    EXPECT_EQ(item["reply"].toString(), QStringLiteral("已排期"));
    // Before a reply there is no such time; a value above 0 is what marks the item as answered.
    EXPECT_GT(item["replied_at"].toInteger(), 0);

    ReleaseRecord release;
    release.version = QStringLiteral("1.0.13");
    release.buildNumber = 16;
    release.notes = {QStringLiteral("修复托盘图标")};
    release.downloadUrl = QStringLiteral("https://example.invalid/r.exe");
    _service.setLatestRelease(release);
    // No terminal id or credential is sent: the release feed has to work for a program that is not
    // paired yet.
    const HttpResult feed = _http.send(
        "GET", url(QStringLiteral("/api/app/releases"), {{"app", "receiver"}, {"platform", "windows"}}), {},
        {{"Accept", "application/json"}});
    ASSERT_EQ(feed.status, 200);
    const QJsonObject latest = feed.json["latest"].toObject();
    EXPECT_EQ(latest["build_number"].toInteger(), 16);
    EXPECT_EQ(latest["notes"].toArray().first().toString(), QStringLiteral("修复托盘图标"));
    // One release was set, so the history holds that one entry and agrees with "latest".
    EXPECT_EQ(feed.json["items"].toArray().size(), 1);
}

TEST_F(HttpTest, InjectedFaultsApplyToTheNextAnswersOnly) {
    const QUrl deliveries = agentUrl(QStringLiteral("/api/agent/deliveries"));
    // The fault is armed for two answers on this path. It replaces the normal answer although the
    // credentials are good, and it uses itself up: the third request below gets 200 with nothing
    // cleared in between.
    _service.failNext(QStringLiteral("/api/agent/deliveries"), 2, 503, QStringLiteral("维护中"));
    for (int i = 0; i < 2; ++i) {
        const HttpResult r = _http.send("GET", deliveries, {}, agentHeaders());
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.errorText(), QStringLiteral("维护中"));
    }
    EXPECT_EQ(_http.send("GET", deliveries, {}, agentHeaders()).status, 200);

    _service.delayNext(QStringLiteral("/api/agent/deliveries"), 1, 400);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(_http.send("GET", deliveries, {}, agentHeaders()).status, 200);
    // Only the lower bound is checked. A busy machine may take far longer than the 400 ms delay,
    // so an upper bound would make the test unreliable.
    EXPECT_GE(clock.elapsed(), 400);

    // The HTTP client sends an idempotent request once more after a dropped connection.
    _service.dropNext(QStringLiteral("/api/agent/mobile-inbox"), 5);
    // Five drops are armed, more than the two attempts this request needs, so the client's own
    // repeat is dropped as well and the failure reaches the test.
    const HttpResult dropped =
        _http.send("DELETE", agentUrl(QStringLiteral("/api/agent/mobile-inbox/1")), {}, agentHeaders());
    // Status 0 means that no HTTP answer arrived at all, which is why the network error has to be
    // looked at too.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(_service.requests().last().path, QStringLiteral("/api/agent/mobile-inbox/1"));
    // The service logs a dropped request as well, with 0 in place of a status, so a test can tell
    // "never sent" from "sent but not answered".
    EXPECT_EQ(_service.requests().last().status, 0);
    // Some of the five drops are left over. Without this call they would hit the next DELETE,
    // which is meant to reach the service and get its ordinary 404.
    _service.clearFaults();
    EXPECT_EQ(_http.send("DELETE", agentUrl(QStringLiteral("/api/agent/mobile-inbox/1")), {}, agentHeaders())
                  .status,
              404);
}

TEST(DevServiceState, SurvivesARestart) {
    QTemporaryDir dir;
    // The folder "state" does not exist yet in the fresh temporary folder, so saving has to create
    // it.
    const QString path = dir.filePath(QStringLiteral("state/service.json"));
    qint64 delivery = 0;
    {
        // The inner block destroys this first service before the second one opens the same file,
        // so nothing can pass between them except through that file.
        DevService service({.port = 0, .statePath = path});
        ASSERT_NE(service.start(), 0);
        service.registerTerminal(QStringLiteral("keep"), QStringLiteral("keepsecret1"));
        ASSERT_TRUE(service.setPlan(QStringLiteral("advanced"), QStringLiteral("year")));
        // No receiver is connected, so the text stays pending and has to be carried across the
        // restart. Its id is kept to recognise it afterwards.
        delivery = service.queueText(QStringLiteral("keep"), QStringLiteral("离线时发的"));
        ASSERT_TRUE(service.saveState());
    }
    // The credential must not be readable in the file. That the same secret opens a session
    // further down shows that what is stored still suffices to check it.
    EXPECT_FALSE(tidewick::test::readFile(path).contains("keepsecret1"));
    DevService service({.port = 0, .statePath = path});
    ASSERT_NE(service.start(), 0);
    EXPECT_EQ(service.planCode(), QStringLiteral("advanced"));
    ASSERT_EQ(service.deliveries(QStringLiteral("keep")).size(), 1);
    EXPECT_EQ(service.deliveries(QStringLiteral("keep")).first().status, QStringLiteral("pending"));

    // The restored credential opens a session and the pending delivery is pushed.
    SessionClient client;
    ASSERT_TRUE(client.open(service.baseUrl(), QStringLiteral("keep"), QStringLiteral("keepsecret1")));
    // The client asks for nothing: opening the session is enough to have the waiting delivery
    // pushed. It keeps its id from before the restart, so an ack still refers to the right record.
    const QJsonObject frame = client.nextFrame();
    EXPECT_EQ(frame["delivery_id"].toInteger(), delivery);
    EXPECT_EQ(frame["body"].toString(), QStringLiteral("离线时发的"));
}

TEST(DevServiceState, BrokenStateFileFailsToStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("service.json"));
    ASSERT_TRUE(tidewick::test::writeFile(path, "{broken"));
    DevService service({.port = 0, .statePath = path});
    // start reports failure by returning 0 in place of a port. A state file that cannot be parsed
    // is such a failure; the service must not begin with an empty state instead.
    EXPECT_EQ(service.start(), 0);
    // The message has to name the file, or the user could not tell what to repair.
    EXPECT_TRUE(service.errorString().contains(path));
    // The broken file must stay byte for byte as it was, so that its content can still be rescued
    // by hand.
    EXPECT_EQ(tidewick::test::readFile(path), "{broken");
}

} // namespace
} // namespace tidewick::devservice::test
