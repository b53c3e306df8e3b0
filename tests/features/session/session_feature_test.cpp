// The session alone: it opens its socket with the pairing's credential, a paste frame becomes a
// message of the message book, is delivered by the context's processor and acknowledged, and a
// failed delivery is acknowledged as failed. The service is a WebSocket server of the test's own.

#include "fake_context.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/session/session_feature.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;

namespace {

struct Session {
    FakeReceiverContext ctx;
    QWebSocketServer server{u"session test"_s, QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> peers;
    QList<QJsonObject> received;
    MessageBookFeature* book = new MessageBookFeature(ctx);
    PairingFeature* pairing =
        new PairingFeature(ctx, {.stopSession = [] {}, .startPairedWork = [] {}, .forgetServiceData = [] {}});
    SessionFeature* session = new SessionFeature(ctx, *book, *pairing);

    Session() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* peer = server.nextPendingConnection()) {
                peers.append(peer);
                QObject::connect(peer, &QWebSocket::textMessageReceived, [this](const QString& text) {
                    received.append(QJsonDocument::fromJson(text.toUtf8()).object());
                });
            }
        });
        ctx.pairWith(u"http://127.0.0.1:%1"_s.arg(server.serverPort()));
        book->historyLoaded();
    }
    ~Session() { session->stop(); }

    bool connect() {
        session->ensureLoop();
        return QTest::qWaitFor([&] { return session->connected() && !peers.isEmpty(); }, 5000);
    }
    std::optional<QJsonObject> ackFor(qint64 deliveryId) {
        if (!QTest::qWaitFor(
                [&] {
                    return std::any_of(received.cbegin(), received.cend(), [&](const QJsonObject& o) {
                        return o.value("type"_L1) == "ack"_L1 &&
                               o.value("delivery_id"_L1).toInteger() == deliveryId;
                    });
                },
                5000)) {
            return std::nullopt;
        }
        for (const QJsonObject& o : received) {
            if (o.value("type"_L1) == "ack"_L1 && o.value("delivery_id"_L1).toInteger() == deliveryId) {
                return o;
            }
        }
        return std::nullopt;
    }
    const MessageEntry* message(qint64 deliveryId) const {
        for (const MessageEntry& m : book->messages()) {
            if (m.deliveryId() == deliveryId) {
                return &m;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST(SessionFeature, APasteFrameIsRecordedDeliveredAndAcknowledged) {
    Session s;
    ASSERT_TRUE(s.connect());
    const QUrl opened = s.peers.first()->requestUrl();
    EXPECT_EQ(opened.path(), u"/api/agent/ws");
    EXPECT_EQ(opened.query(), u"terminal_id="_s + fakeTerminalId);
    EXPECT_EQ(s.session->stage(), SessionStage::Connected);
    EXPECT_TRUE(s.ctx.status.wsConnected);
    EXPECT_TRUE(s.ctx.logged(u"WebSocket 已连接"_s));

    s.peers.first()->sendTextMessage(
        uR"({"type":"paste","delivery_id":77,"body":"你好","content_type":"text","auto_enter":false})"_s);
    const std::optional<QJsonObject> ack = s.ackFor(77);
    ASSERT_TRUE(ack.has_value());
    EXPECT_TRUE(ack->value("ok"_L1).toBool());
    ASSERT_EQ(s.ctx.processor->calls.size(), 1);
    EXPECT_EQ(s.ctx.processor->calls.first().text, u"你好");
    EXPECT_FALSE(s.ctx.processor->calls.first().options.autoEnter);
    const MessageEntry* m = s.message(77);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->status(), u"done");
    EXPECT_EQ(s.ctx.framesStarted, 1);
    EXPECT_EQ(s.ctx.framesHandled, 1);
    EXPECT_GE(s.ctx.saves, 1);
}

TEST(SessionFeature, AFailedDeliveryIsAcknowledgedAsFailed) {
    Session s;
    ASSERT_TRUE(s.connect());
    s.ctx.processor->failWith = u"目标窗口不可用"_s;
    s.peers.first()->sendTextMessage(uR"({"type":"paste","delivery_id":78,"body":"x"})"_s);
    const std::optional<QJsonObject> ack = s.ackFor(78);
    ASSERT_TRUE(ack.has_value());
    EXPECT_FALSE(ack->value("ok"_L1).toBool());
    EXPECT_EQ(ack->value("error"_L1).toString(), u"目标窗口不可用");
    const MessageEntry* m = s.message(78);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->status(), u"failed");
    EXPECT_EQ(s.ctx.framesHandled, 1);
}

TEST(SessionFeature, NoLoopWhileUnpairedAndNoFrameWithoutAConnection) {
    Session s;
    s.ctx.configValue = AgentConfig::empty();
    s.session->ensureLoop();
    EXPECT_FALSE(s.session->loopRunning());
    EXPECT_EQ(s.ctx.detachedStarts, 0);
    EXPECT_ANY_THROW(s.session->sendFrame({{u"type"_s, u"ping"_s}}));
}
