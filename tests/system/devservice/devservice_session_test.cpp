// The session WebSocket of the stand-in service, through a plain QWebSocket.
#include "devservice_test_support.h"

#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace tidewick::devservice::test {
namespace {

using SessionTest = ServiceFixture;

TEST_F(SessionTest, HandshakeChecksTheCredential) {
    SessionClient wrong;
    EXPECT_FALSE(wrong.open(_service.baseUrl(), _terminalId, QStringLiteral("not-the-secret")));
    EXPECT_EQ(wrong.firstError(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_TRUE(wrong.firstErrorText().contains(QStringLiteral("401")))
        << wrong.firstErrorText().toStdString();
    SessionClient unknown;
    EXPECT_FALSE(unknown.open(_service.baseUrl(), QStringLiteral("nobody"), _secret));
    EXPECT_EQ(_service.openSocketCount(_terminalId), 0);

    QSignalSpy connected(&_service, &DevService::socketConnected);
    SessionClient right;
    ASSERT_TRUE(right.open(_service.baseUrl(), _terminalId, _secret));
    ASSERT_TRUE(connected.count() == 1 || connected.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(connected.first().first().toString(), _terminalId);
    EXPECT_EQ(_service.openSocketCount(_terminalId), 1);

    const HttpResult plain = _http.send("GET", agentUrl(QStringLiteral("/api/agent/ws")), {}, agentHeaders());
    EXPECT_EQ(plain.status, 400);
    EXPECT_EQ(plain.errorText(), QStringLiteral("需要 WebSocket 升级请求"));
}

TEST_F(SessionTest, AnswersPingWithPong) {
    SessionClient client;
    ASSERT_TRUE(client.open(_service.baseUrl(), _terminalId, _secret));
    client.send(R"({"type":"ping"})");
    EXPECT_EQ(client.nextFrame(), parseObject(R"({"type":"pong"})"));
    // Frames it does not know, and text that is not JSON, change nothing.
    client.send(R"({"type":"hello"})");
    client.send("not json");
    client.send(R"({"type":"ping"})");
    EXPECT_EQ(client.nextFrame()["type"].toString(), QStringLiteral("pong"));
    EXPECT_FALSE(client.hasFrame());
}

TEST_F(SessionTest, QueuedPastesArePushedOnConnectOneAfterAnother) {
    TerminalSettings settings;
    settings.pasteShortcut = QStringLiteral("ctrl_v");
    settings.autoEnter = false;
    _service.setTerminalSettings(_terminalId, settings);
    const qint64 first = _service.queueText(_terminalId, QStringLiteral("第一条"));
    const qint64 second =
        _service.queueText(_terminalId, QStringLiteral("第二条"), QStringLiteral("ctrl_shift_v"), true);
    ASSERT_GT(second, first);

    const auto statusOf = [&](qint64 id) {
        const QJsonArray items =
            _http
                .send("GET",
                      agentUrl(QStringLiteral("/api/agent/deliveries"), {{"limit", "2000"}, {"offset", "0"}}),
                      {}, agentHeaders())
                .json["deliveries"]
                .toArray();
        for (const QJsonValue& d : items) {
            if (d["id"].toInteger() == id) {
                return d.toObject();
            }
        }
        return QJsonObject();
    };
    EXPECT_EQ(statusOf(first)["status"].toString(), QStringLiteral("pending"));

    SessionClient client;
    ASSERT_TRUE(client.open(_service.baseUrl(), _terminalId, _secret));
    const QJsonObject frame = client.nextFrame();
    EXPECT_EQ(frame, parseObject(JsonText()
                                     .add("type", "paste")
                                     .add("delivery_id", first)
                                     .add("body", "第一条")
                                     .add("content_type", "text")
                                     .add("file_name", "")
                                     .add("file_size", 0)
                                     .add("download_url", "")
                                     .add("paste_shortcut", "ctrl_v")
                                     .add("auto_enter", false)
                                     .text()));
    // The second waits for the first acknowledgement.
    EXPECT_TRUE(client.nextFrame(300).isEmpty());
    EXPECT_EQ(statusOf(first)["status"].toString(), QStringLiteral("pushed"));
    EXPECT_EQ(statusOf(second)["status"].toString(), QStringLiteral("pending"));

    QSignalSpy acked(&_service, &DevService::ackReceived);
    client.ack(first, true);
    const QJsonObject next = client.nextFrame();
    EXPECT_EQ(next["delivery_id"].toInteger(), second);
    EXPECT_EQ(next["paste_shortcut"].toString(), QStringLiteral("ctrl_shift_v"));
    EXPECT_TRUE(next["auto_enter"].toBool());
    client.ack(second, false, QStringLiteral("剪贴板被占用"));
    while (acked.count() < 2 && acked.wait(tidewick::test::kPatienceMs)) {
    }
    ASSERT_EQ(acked.count(), 2);
    EXPECT_EQ(acked.at(1).at(0).toLongLong(), second);
    EXPECT_FALSE(acked.at(1).at(1).toBool());

    const QJsonObject done = statusOf(first);
    EXPECT_EQ(done["status"].toString(), QStringLiteral("success"));
    EXPECT_FALSE(done.contains(QStringLiteral("error_text")));
    EXPECT_GT(done["created_at"].toInteger(), 1700000000);
    const QJsonObject failed = statusOf(second);
    EXPECT_EQ(failed["status"].toString(), QStringLiteral("failed"));
    EXPECT_EQ(failed["error_text"].toString(), QStringLiteral("剪贴板被占用"));

    const QList<AckRecord> acks = _service.acks();
    ASSERT_EQ(acks.size(), 2);
    EXPECT_EQ(acks[0].deliveryId, first);
    EXPECT_TRUE(acks[0].ok);
    EXPECT_GE(acks[0].rttMs, 0.0);
    EXPECT_EQ(acks[1].error, QStringLiteral("剪贴板被占用"));
}

TEST_F(SessionTest, LargeDeliveryIdsStayExact) {
    const qint64 big = (qint64(1) << 53) + 1;
    _service.setNextDeliveryId(big);
    SessionClient client;
    ASSERT_TRUE(client.open(_service.baseUrl(), _terminalId, _secret));
    ASSERT_EQ(_service.queueText(_terminalId, QStringLiteral("x")), big);
    EXPECT_EQ(client.nextFrame()["delivery_id"].toInteger(), big);
    client.send("{\"type\":\"ack\",\"delivery_id\":9007199254740993,\"ok\":true,\"error\":\"\"}");
    QSignalSpy acked(&_service, &DevService::ackReceived);
    ASSERT_TRUE(acked.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(_service.delivery(big)->status, QStringLiteral("success"));
    const HttpResult list =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/deliveries")), {}, agentHeaders());
    EXPECT_TRUE(list.body.contains("\"id\":9007199254740993"));
}

TEST_F(SessionTest, ClosingSocketsSimulatesADropAndNewDeliveriesWait) {
    SessionClient client;
    ASSERT_TRUE(client.open(_service.baseUrl(), _terminalId, _secret));
    QSignalSpy closed(&client.socket(), &QWebSocket::disconnected);
    QSignalSpy gone(&_service, &DevService::socketDisconnected);
    EXPECT_EQ(_service.closeSockets(_terminalId), 1);
    ASSERT_TRUE(closed.count() == 1 || closed.wait(tidewick::test::kPatienceMs));
    ASSERT_TRUE(gone.count() == 1 || gone.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(_service.openSocketCount(_terminalId), 0);

    const qint64 id = _service.queueText(_terminalId, QStringLiteral("稍后"));
    EXPECT_EQ(_service.delivery(id)->status, QStringLiteral("pending"));
    SessionClient again;
    ASSERT_TRUE(again.open(_service.baseUrl(), _terminalId, _secret));
    EXPECT_EQ(again.nextFrame()["delivery_id"].toInteger(), id);

    // A new credential ends the sessions opened with the old one.
    QSignalSpy ended(&again.socket(), &QWebSocket::disconnected);
    _service.registerTerminal(_terminalId, QStringLiteral("another-secret-1"));
    EXPECT_TRUE(ended.count() == 1 || ended.wait(tidewick::test::kPatienceMs));
}

TEST_F(SessionTest, HandshakeFaultsRefuseTheNextConnections) {
    _service.failNext(QStringLiteral("/api/agent/ws"), 1, 503, QStringLiteral("维护中"));
    SessionClient refused;
    EXPECT_FALSE(refused.open(_service.baseUrl(), _terminalId, _secret));
    EXPECT_TRUE(refused.firstErrorText().contains(QStringLiteral("503")));
    SessionClient accepted;
    EXPECT_TRUE(accepted.open(_service.baseUrl(), _terminalId, _secret));
}

} // namespace
} // namespace tidewick::devservice::test
