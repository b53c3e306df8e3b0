// The exact texts of the stand-in service's records and list answers: member order, keys and the
// state file's values, so that the receiver and the state files keep reading what they read before.
#include "devservice_test_support.h"

#include "records.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace tidewick::devservice::test {
namespace {

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TerminalRecord sampleTerminal() {
    TerminalRecord t;
    t.id = QStringLiteral("term-\"1\"");
    t.secretHash = hashSecret(QStringLiteral("s"));
    t.settings.displayName = QStringLiteral("书房");
    t.settings.pasteShortcut = QStringLiteral("ctrl_v");
    t.settings.autoEnter = false;
    t.settings.trimWhitespace = true;
    t.settings.textCaseMode = QStringLiteral("upper");
    t.aiOptimizeEnabled = true;
    t.aiProviderId = 2;
    t.aiSemanticFriendly = false;
    t.aiApiKeySet = true;
    t.createdAt = 100;
    t.registeredAt = 200;
    t.lastSeenAt = 300;
    return t;
}

DeliveryRecord sampleDelivery() {
    DeliveryRecord d;
    d.id = 9007199254740993;
    d.terminalId = QStringLiteral("t1");
    d.createdAt = 1700000000;
    d.contentType = QStringLiteral("file");
    d.fileName = QStringLiteral("a b.txt");
    d.fileSize = 12;
    d.downloadUrl = QStringLiteral("/files/x");
    d.body = QStringLiteral("第一行\n\"二\"");
    d.pasteShortcut = QStringLiteral("ctrl_v");
    d.autoEnter = false;
    d.status = QStringLiteral("failed");
    d.errorText = QStringLiteral("剪贴板被占用");
    d.pushedAtNs = 1'000'000;
    d.finishedAtNs = 3'500'000;
    return d;
}

TEST(DevServiceRecords, WireFormsKeepTheirExactText) {
    const TerminalRecord terminal = sampleTerminal();
    const DeliveryRecord failed = sampleDelivery();
    DeliveryRecord pending = sampleDelivery();
    pending.status = QStringLiteral("pending");
    pending.pushedAtNs = 0;
    AckRecord ack;
    ack.deliveryId = 7;
    ack.terminalId = QStringLiteral("t1");
    ack.ok = true;
    ack.receivedAtMs = 1700000000123;
    ack.rttMs = 12.3456;
    AckRecord lateAck = ack;
    lateAck.ok = false;
    lateAck.error = QStringLiteral("超时");
    lateAck.rttMs = -1;
    InboxItem inbox;
    inbox.id = 3;
    inbox.terminalId = QStringLiteral("t1");
    inbox.body = QStringLiteral("下发");
    inbox.createdAt = 5;
    FeedbackRecord feedback;
    feedback.id = 4;
    feedback.terminalId = QStringLiteral("t1");
    feedback.contact = QStringLiteral("wx:abc");
    feedback.content = QStringLiteral("暗色");
    feedback.reply = QStringLiteral("已排期");
    feedback.createdAt = 6;
    feedback.repliedAt = 7;
    feedback.updatedAt = 8;
    ReleaseRecord release;
    release.version = QStringLiteral("1.0.13");
    release.buildNumber = 16;
    release.title = QStringLiteral("修复");
    release.notes = {QStringLiteral("一"), QStringLiteral("二")};
    release.downloadUrl = QStringLiteral("https://example.invalid/r.exe");
    release.releasedAt = 1700000000;
    release.forceUpdate = true;

    const struct {
        const char* form;
        QByteArray actual;
        const char* expected;
    } cases[] = {
        {"terminal config", terminal.configJson().text(),
         R"({"terminal_id":"term-\"1\"","display_name":"书房","text_case_mode":"upper","paste_shortcut":"ctrl_v",)"
         R"("auto_enter":false,"trim_whitespace":true,"ai_optimize_enabled":true,"ai_provider_id":2,)"
         R"("ai_semantic_friendly":false,"ai_api_key_set":true})"},
        {"delivery history, failed", failed.agentJson().text(),
         R"({"id":9007199254740993,"created_at":1700000000,"content_type":"file","file_name":"a b.txt",)"
         R"("file_size":12,"download_url":"/files/x","body":"第一行\n\"二\"","status":"failed",)"
         R"("error_text":"剪贴板被占用"})"},
        {"delivery history, pending", pending.agentJson().text(),
         R"({"id":9007199254740993,"created_at":1700000000,"content_type":"file","file_name":"a b.txt",)"
         R"("file_size":12,"download_url":"/files/x","body":"第一行\n\"二\"","status":"pending"})"},
        {"delivery control, finished", failed.controlJson().text(),
         R"({"id":9007199254740993,"terminal_id":"t1","created_at":1700000000,"content_type":"file",)"
         R"("file_name":"a b.txt","file_size":12,"download_url":"/files/x","body":"第一行\n\"二\"",)"
         R"("paste_shortcut":"ctrl_v","auto_enter":false,"status":"failed","error_text":"剪贴板被占用",)"
         R"("rtt_ms":2.500})"},
        {"delivery control, not pushed", pending.controlJson().text(),
         R"({"id":9007199254740993,"terminal_id":"t1","created_at":1700000000,"content_type":"file",)"
         R"("file_name":"a b.txt","file_size":12,"download_url":"/files/x","body":"第一行\n\"二\"",)"
         R"("paste_shortcut":"ctrl_v","auto_enter":false,"status":"pending","error_text":"剪贴板被占用",)"
         R"("rtt_ms":null})"},
        {"paste frame", failed.pasteFrame(),
         R"({"type":"paste","delivery_id":9007199254740993,"body":"第一行\n\"二\"","content_type":"file",)"
         R"("file_name":"a b.txt","file_size":12,"download_url":"/files/x","paste_shortcut":"ctrl_v",)"
         R"("auto_enter":false})"},
        {"ack", ack.toJson().text(),
         R"({"delivery_id":7,"terminal_id":"t1","ok":true,"error":"","received_at_ms":1700000000123,)"
         R"("rtt_ms":12.346})"},
        {"ack without a push", lateAck.toJson().text(),
         R"({"delivery_id":7,"terminal_id":"t1","ok":false,"error":"超时","received_at_ms":1700000000123,)"
         R"("rtt_ms":null})"},
        {"inbox item", inbox.toJson().text(),
         R"({"id":3,"body":"下发","created_at":5,"content_type":"text","file_name":"","file_size":0,)"
         R"("download_url":""})"},
        {"feedback", feedback.toJson().text(),
         R"({"id":4,"contact":"wx:abc","content":"暗色","reply":"已排期","source":"desktop","created_at":6,)"
         R"("replied_at":7,"updated_at":8})"},
        {"release", release.toJson().text(),
         R"({"app":"receiver","platform":"windows","version":"1.0.13","build_number":16,"title":"修复",)"
         R"("notes":["一","二"],"download_url":"https://example.invalid/r.exe",)"
         R"("released_at":"2023-11-14T22:13:20+00:00","force_update":true})"},
        {"plan", findPlan(QStringLiteral("medium"))->toJson().text(),
         R"({"code":"medium","name":"进阶版","monthly_price_cents":1990,"yearly_price_cents":19900,)"
         R"("daily_message_limit":2000,"message_body_limit":5000,"terminal_limit":5,"allow_upload":true,)"
         R"("allow_downlink":true,"allow_exclusive_support":false,"allow_priority_custom":true,)"
         R"("allow_ai_semantic_optimize":true,"ai_optimize_char_limit":200000,)"
         R"("monthly_traffic_bytes":10737418240})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.actual), QString::fromUtf8(c.expected)) << c.form;
    }
}

TEST(DevServiceRecords, StateFormsKeepTheirValuesAndReadBack) {
    const TerminalRecord terminal = sampleTerminal();
    const DeliveryRecord delivery = sampleDelivery();
    InboxItem inbox;
    inbox.id = 3;
    inbox.terminalId = QStringLiteral("t1");
    inbox.body = QStringLiteral("下发");
    inbox.createdAt = 5;
    inbox.fileSize = 9;
    FeedbackRecord feedback;
    feedback.id = 4;
    feedback.terminalId = QStringLiteral("t1");
    feedback.contact = QStringLiteral("wx:abc");
    feedback.source = QStringLiteral("phone");
    feedback.updatedAt = 8;
    ReleaseRecord release;
    release.app = QStringLiteral("sender");
    release.version = QStringLiteral("2.0");
    release.notes = {QStringLiteral("一")};
    release.releasedAt = 1700000000;
    release.forceUpdate = true;
    UploadTicket ticket{QStringLiteral("tok"),
                        QStringLiteral("obj"),
                        QStringLiteral("sig"),
                        QStringLiteral("t1"),
                        QStringLiteral("a.txt"),
                        QStringLiteral("text/plain"),
                        10,
                        11,
                        true,
                        false};
    const StoredObject object{QStringLiteral("obj"), QStringLiteral("a.txt"), QStringLiteral("text/plain"),
                              10};
    const UsageDay day{1, 2, 3, 4, 5};

    const struct {
        const char* record;
        QJsonObject state;
        QJsonObject readBack;
        const char* expected;
    } cases[] = {
        {"terminal", terminal.toState(), TerminalRecord::fromState(terminal.toState()).toState(),
         R"({"ai_api_key_set":true,"ai_optimize_enabled":true,"ai_provider_id":2,"ai_semantic_friendly":false,)"
         R"("auto_enter":false,"created_at":100,"display_name":"书房","id":"term-\"1\"","last_seen_at":300,)"
         R"("paste_shortcut":"ctrl_v","registered_at":200,)"
         R"("secret_sha256":"043a718774c572bd8a25adbeb1bfcd5c0256ae11cecf9f9c3f925d0e52beaf89",)"
         R"("text_case_mode":"upper","trim_whitespace":true})"},
        {"delivery", delivery.toState(), DeliveryRecord::fromState(delivery.toState()).toState(),
         R"({"auto_enter":false,"body":"第一行\n\"二\"","content_type":"file","created_at":1700000000,)"
         R"("download_url":"/files/x","error_text":"剪贴板被占用","file_name":"a b.txt","file_size":12,)"
         R"("id":9007199254740993,"paste_shortcut":"ctrl_v","status":"failed","terminal_id":"t1"})"},
        {"inbox", inbox.toState(), InboxItem::fromState(inbox.toState()).toState(),
         R"({"body":"下发","content_type":"text","created_at":5,"download_url":"","file_name":"","file_size":9,)"
         R"("id":3,"terminal_id":"t1"})"},
        {"feedback", feedback.toState(), FeedbackRecord::fromState(feedback.toState()).toState(),
         R"({"contact":"wx:abc","content":"","created_at":0,"id":4,"replied_at":0,"reply":"","source":"phone",)"
         R"("terminal_id":"t1","updated_at":8})"},
        {"release", release.toState(), ReleaseRecord::fromState(release.toState()).toState(),
         R"({"app":"sender","build_number":0,"download_url":"","force_update":true,"notes":["一"],)"
         R"("platform":"windows","released_at":1700000000,"title":"","version":"2.0"})"},
        {"upload ticket", ticket.toState(), UploadTicket::fromState(ticket.toState()).toState(),
         R"({"completed":false,"declared_size":10,"expires_at":11,"file_name":"a.txt","mime_type":"text/plain",)"
         R"("object_id":"obj","signature":"sig","terminal_id":"t1","token":"tok","uploaded":true})"},
        {"stored object", object.toState(), StoredObject::fromState(object.toState()).toState(),
         R"({"file_name":"a.txt","id":"obj","mime_type":"text/plain","size":10})"},
        {"usage day", day.toState(), UsageDay::fromState(day.toState()).toState(),
         R"({"bandwidth_bytes":5,"downlink_bytes":4,"downlink_count":2,"uplink_bytes":3,"uplink_count":1})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(compact(c.state)), QString::fromUtf8(c.expected)) << c.record;
        EXPECT_EQ(c.readBack, c.state) << c.record;
    }
    EXPECT_EQ(TerminalRecord::fromState(terminal.toState()).secretHash, terminal.secretHash);
}

TEST(DevServiceRecords, StateReadingFallsBackOnMissingOrMistypedValues) {
    // Values of another type count as missing; numbers are truncated toward zero.
    const QJsonObject odd{
        {"id", "5"},          {"auto_enter", "no"},     {"file_size", 12.9},
        {"status", 3},        {"paste_shortcut", true}, {"notes", QJsonArray{"一", 2, "二"}},
        {"force_update", 1},  {"source", QJsonValue()}, {"text_case_mode", 0},
        {"released_at", "x"}, {"uploaded", true}};
    const struct {
        const char* record;
        QJsonObject readBack;
        const char* expected;
    } cases[] = {
        {"terminal", TerminalRecord::fromState(odd).toState(),
         R"({"ai_api_key_set":false,"ai_optimize_enabled":false,"ai_provider_id":0,"ai_semantic_friendly":false,)"
         R"("auto_enter":true,"created_at":0,"display_name":"","id":"5","last_seen_at":0,)"
         R"("paste_shortcut":"ctrl_shift_v","registered_at":0,"secret_sha256":"","text_case_mode":"default",)"
         R"("trim_whitespace":true})"},
        {"delivery", DeliveryRecord::fromState(odd).toState(),
         R"({"auto_enter":true,"body":"","content_type":"text","created_at":0,"download_url":"","error_text":"",)"
         R"("file_name":"","file_size":12,"id":0,"paste_shortcut":"ctrl_shift_v","status":"pending",)"
         R"("terminal_id":""})"},
        {"feedback", FeedbackRecord::fromState(odd).toState(),
         R"({"contact":"","content":"","created_at":0,"id":0,"replied_at":0,"reply":"","source":"desktop",)"
         R"("terminal_id":"","updated_at":0})"},
        {"release", ReleaseRecord::fromState(odd).toState(),
         R"({"app":"receiver","build_number":0,"download_url":"","force_update":false,"notes":["一","二"],)"
         R"("platform":"windows","released_at":0,"title":"","version":""})"},
        {"upload ticket", UploadTicket::fromState(odd).toState(),
         R"({"completed":false,"declared_size":0,"expires_at":0,"file_name":"","mime_type":"","object_id":"",)"
         R"("signature":"","terminal_id":"","token":"","uploaded":true})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(compact(c.readBack)), QString::fromUtf8(c.expected)) << c.record;
    }
}

using RecordsHttpTest = ServiceFixture;

TEST_F(RecordsHttpTest, ListAnswersKeepTheirShapeAndPagingRefusals) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(_service.queueText(_terminalId, QStringLiteral("文本 %1").arg(i)), 0);
        ASSERT_EQ(_http
                      .send("POST", agentUrl(QStringLiteral("/api/agent/mobile-inbox")),
                            JsonText().add("body", QStringLiteral("下发 %1").arg(i)).text(),
                            agentHeaders(true))
                      .status,
                  201);
        ASSERT_EQ(_http
                      .send("POST", agentUrl(QStringLiteral("/api/agent/feedback")),
                            JsonText()
                                .add("contact", "wx:abc")
                                .add("content", QStringLiteral("反馈 %1").arg(i))
                                .text(),
                            agentHeaders(true))
                      .status,
                  201);
    }
    SessionClient client;
    ASSERT_TRUE(client.open(_service.baseUrl(), _terminalId, _secret));
    const qint64 pushed = client.nextFrame()["delivery_id"].toInteger();
    ASSERT_NE(pushed, 0);
    client.ack(pushed, true);
    for (int i = 0; i < 100 && _service.acks().isEmpty(); ++i) {
        QTest::qWait(20);
    }
    ASSERT_EQ(_service.acks().size(), 1);

    const struct {
        QString path;
        bool control;
        int maxLimit;
        // The answer with limit=1&offset=1, one item elided as "…".
        const char* shape;
    } lists[] = {
        {QStringLiteral("/api/agent/deliveries"), false, 2000,
         R"(^\{"deliveries":\[\{"id":\d+,"created_at":[^…]*\}\],"total":3,"limit":1,"offset":1\}$)"},
        {QStringLiteral("/api/agent/mobile-inbox"), false, 100,
         R"(^\{"items":\[\{"id":\d+,"body":"下发 1",[^…]*\}\],"total":3,"limit":1,"offset":1\}$)"},
        {QStringLiteral("/api/agent/feedback"), false, 100,
         R"(^\{"items":\[\{"id":\d+,"contact":"wx:abc","content":"反馈 1",[^…]*\}\],"total":3,"limit":1,)"
         R"("offset":1,"default_contact":"wx:abc"\}$)"},
        {QStringLiteral("/control/deliveries"), true, 2000,
         R"(^\{"deliveries":\[\{"id":\d+,"terminal_id":"term0000000000000a",[^…]*"body":"文本 1",[^…]*\}\],)"
         R"("total":3\}$)"},
        {QStringLiteral("/control/acks"), true, 20000, R"(^\{"acks":\[\],"total":1\}$)"},
    };
    for (const auto& l : lists) {
        const auto get = [&](QList<QPair<QString, QString>> query) {
            return _http.send("GET", l.control ? url(l.path, query) : agentUrl(l.path, query), {},
                              l.control ? controlHeaders() : agentHeaders());
        };
        const HttpResult page = get({{"limit", "1"}, {"offset", "1"}});
        EXPECT_EQ(page.status, 200) << l.path.toStdString();
        EXPECT_TRUE(
            QRegularExpression(QString::fromUtf8(l.shape)).match(QString::fromUtf8(page.body)).hasMatch())
            << l.path.toStdString() << ": " << page.body.toStdString();

        const QByteArray limitRefusal =
            JsonText()
                .add("error", QStringLiteral("limit 参数无效，应为 1 到 %1 的整数").arg(l.maxLimit))
                .text();
        const QByteArray offsetRefusal =
            JsonText().add("error", QStringLiteral("offset 参数无效，应为不小于 0 的整数")).text();
        const struct {
            QList<QPair<QString, QString>> query;
            QByteArray body;
        } refusals[] = {
            {{{"limit", "0"}}, limitRefusal},
            {{{"limit", QString::number(l.maxLimit + 1)}}, limitRefusal},
            {{{"limit", "x"}}, limitRefusal},
            {{{"offset", "-1"}}, offsetRefusal},
            {{{"limit", "5"}, {"offset", "1.5"}}, offsetRefusal},
        };
        for (const auto& r : refusals) {
            const HttpResult refused = get(r.query);
            EXPECT_EQ(refused.status, 400) << l.path.toStdString();
            EXPECT_EQ(refused.body, r.body) << l.path.toStdString();
        }
        EXPECT_EQ(get({{"limit", QString::number(l.maxLimit)}}).status, 200) << l.path.toStdString();
    }
    // The acknowledgement list's item, and an offset past the end.
    const HttpResult acks = _http.send("GET", url(QStringLiteral("/control/acks")), {}, controlHeaders());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\{"acks":\[\{"delivery_id":%1,"terminal_id":)"
                                          R"("term0000000000000a","ok":true,"error":"",)"
                                          R"("received_at_ms":\d+,"rtt_ms":\d+\.\d{3}\}\],"total":1\}$)")
                               .arg(pushed))
            .match(QString::fromUtf8(acks.body))
            .hasMatch())
        << acks.body.toStdString();
    EXPECT_EQ(_http
                  .send("GET", agentUrl(QStringLiteral("/api/agent/mobile-inbox"), {{"offset", "9"}}), {},
                        agentHeaders())
                  .body,
              QByteArray(R"({"items":[],"total":3,"limit":20,"offset":9})"));
}

TEST_F(RecordsHttpTest, MembershipCarriesThePlanTermsInOrder) {
    const HttpResult m =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/membership")), {}, agentHeaders());
    ASSERT_EQ(m.status, 200);
    EXPECT_TRUE(m.body.startsWith(
        R"({"membership":{"plan_code":"medium","plan_name":"进阶版","billing_cycle":"month",)"
        R"("monthly_price_cents":1990,"yearly_price_cents":19900,"daily_message_limit":2000,)"
        R"("message_body_limit":5000,"terminal_limit":5,"allow_upload":true,"allow_downlink":true,)"
        R"("allow_exclusive_support":false,"allow_priority_custom":true,"allow_ai_semantic_optimize":true,)"
        R"("ai_optimize_char_limit":200000,"monthly_traffic_bytes":10737418240,"period_start":)"))
        << m.body.toStdString();
}

} // namespace
} // namespace tidewick::devservice::test
