// The session against services that are down, refuse or go silent, with short timings: the delay
// grows after repeated failures and the log stays quiet, the texts say why, a refresh or a system
// event connects again at once, and a link that answers nothing is ended soon after a keep-alive.

#include "core/system_events.h"
#include "fake_context.h"
#include "fault_relay.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/session/session_feature.h"
#include "service_front.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tidewick;
using namespace tidewick::test;
using namespace std::chrono_literals;

namespace {

const QByteArray refused401 = "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                              "Content-Length: 24\r\n\r\n{\"error\":\"unauthorized\"}";

// A session on a fake context whose timings the test sets first.
struct Resilient {
    FakeReceiverContext ctx;
    MessageBookFeature* book = nullptr;
    PairingFeature* pairing = nullptr;
    SessionFeature* session = nullptr;
    SystemEvents events;

    explicit Resilient(const std::function<void(ControllerTimings&)>& adjust) {
        ctx.limits.sessionOpenLimit = 1500ms;
        adjust(ctx.limits);
        book = new MessageBookFeature(ctx);
        pairing = new PairingFeature(
            ctx, {.stopSession = [] {}, .startPairedWork = [] {}, .forgetServiceData = [] {}});
        session = new SessionFeature(ctx, *book, *pairing);
        session->followSystemEvents(events);
        book->historyLoaded();
    }
    ~Resilient() { session->stop(); }

    void start(const QString& url) {
        ctx.pairWith(url);
        session->ensureLoop();
    }
    int linesStartingWith(const QString& prefix) const {
        return static_cast<int>(std::count_if(ctx.lines.cbegin(), ctx.lines.cend(),
                                              [&](const auto& l) { return l.message.startsWith(prefix); }));
    }
    QString firstLineStartingWith(const QString& prefix) const {
        for (const auto& l : ctx.lines) {
            if (l.message.startsWith(prefix)) {
                return l.message;
            }
        }
        return {};
    }
};

// A WebSocket peer behind a relay that can stall the link (TCP stays open, nothing goes through,
// not even the answers to protocol-level pings). The peer never sends a frame of its own.
struct SilentablePeer {
    QWebSocketServer server{u"resilience"_s, QWebSocketServer::NonSecureMode};
    std::unique_ptr<FaultRelay> relay;
    int sessions = 0;

    SilentablePeer() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* peer = server.nextPendingConnection()) {
                ++sessions;
                QObject::connect(peer, &QWebSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
        relay = std::make_unique<FaultRelay>(server.serverPort());
        EXPECT_NE(relay->start(), 0);
    }
};

} // namespace

TEST(SessionResilience, ARefusingServiceIsAskedLessAndLessOftenWithAQuietLogAndTheRecoveryIsLogged) {
    // The timings of a minute, a hundred times shorter.
    Resilient r([](ControllerTimings& t) {
        t.reconnectDelay = 20ms;
        t.reconnectDelayCap = 300ms;
    });
    ServiceFront front(1);
    ASSERT_NE(front.start(), 0);
    front.setUpgrade(ServiceFront::Upgrade::Refuse, refused401);
    QElapsedTimer clock;
    clock.start();
    r.start(front.baseUrl());
    // However loaded the machine, the delays allow no more than about 12 attempts in the "minute";
    // a fixed delay would make 30.
    QTest::qWait(600 - static_cast<int>(clock.elapsed()));
    const int inFirstMinute = front.upgradeAttempts();
    EXPECT_LE(inFirstMinute, 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return front.upgradeAttempts() >= 9; }, 10000));

    EXPECT_EQ(r.linesStartingWith(u"开始连接 "_s), 1);
    EXPECT_EQ(r.linesStartingWith(u"连接失败："_s), 1);
    for (int n : {2, 4, 8}) {
        EXPECT_EQ(r.linesStartingWith(u"连接失败（已连续 %1 次）：服务端拒绝了本终端的凭据"_s.arg(n)), 1)
            << n;
    }
    for (int n : {3, 5, 6, 7}) {
        EXPECT_EQ(r.linesStartingWith(u"连接失败（已连续 %1 次）"_s.arg(n)), 0) << n;
    }
    EXPECT_TRUE(std::any_of(r.ctx.statusEvents.cbegin(), r.ctx.statusEvents.cend(),
                            [](const QString& e) { return e == u"将在 1 秒后重连"_s; }));
    EXPECT_EQ(r.session->stage(), SessionStage::Reconnecting);

    // Back within the cap, and said so once.
    front.setUpgrade(ServiceFront::Upgrade::Accept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.session->connected(); }, 5000));
    const int failed = front.upgradeAttempts() - 1;
    EXPECT_EQ(r.linesStartingWith(u"已恢复连接，期间失败 %1 次"_s.arg(failed)), 1);
    EXPECT_EQ(r.session->failuresSinceConnected(), 0);

    // A source of system events that cannot be followed is said in the log.
    Q_EMIT r.events.unavailable(u"无法得知系统何时从睡眠中唤醒（测试）"_s);
    EXPECT_TRUE(r.ctx.logged(u"无法得知系统何时从睡眠中唤醒（测试）"_s));
}

TEST(SessionResilience, RefusalsAndUnreachableServicesSayWhyInWordsBeforeTheTechnicalText) {
    // A port that takes no connection.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    struct Case {
        const char* name;
        ServiceFront::Upgrade how;
        QByteArray refusal;
        QString words;     // the beginning of the line after "连接失败："
        QString technical; // what of the socket's own text follows
    };
    const Case cases[] = {
        {"401", ServiceFront::Upgrade::Refuse, refused401,
         u"服务端拒绝了本终端的凭据（HTTP 401），请通过窗口顶部的“终端与绑定”重新绑定终端"_s, u"401"_s},
        {"403", ServiceFront::Upgrade::Refuse, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
         u"服务端拒绝了本终端的凭据（HTTP 403）"_s, u"403"_s},
        {"503", ServiceFront::Upgrade::Refuse,
         "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy", u"服务端繁忙"_s, u"503"_s},
        {"404", ServiceFront::Upgrade::Refuse, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         u"服务端拒绝了会话连接（HTTP 404）"_s, u"404"_s},
        {"reset", ServiceFront::Upgrade::Reset, {}, u"无法连接服务端："_s, {}},
        {"closed port", ServiceFront::Upgrade::Accept, {}, u"无法连接服务端："_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resilient r([](ControllerTimings& t) { t.reconnectDelay = 50ms; });
        ServiceFront front(1);
        ASSERT_NE(front.start(), 0);
        front.setUpgrade(c.how, c.refusal);
        r.start(c.how == ServiceFront::Upgrade::Accept ? u"http://127.0.0.1:%1"_s.arg(closedPort)
                                                       : front.baseUrl());
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.linesStartingWith(u"连接失败："_s) > 0; }, 5000));
        const QString line = r.firstLineStartingWith(u"连接失败："_s);
        EXPECT_TRUE(line.startsWith(u"连接失败："_s + c.words)) << line.toStdString();
        EXPECT_TRUE(line.contains(c.technical)) << line.toStdString();
        EXPECT_FALSE(line.startsWith(u"连接失败：QWebSocket"_s)) << line.toStdString();
    }
}

TEST(SessionResilience, AnEventOrARetryWhileWaitingConnectsAtOnceAndTheDelayStartsOver) {
    struct Case {
        const char* name;
        std::function<void(Resilient&)> poke;
        QString line; // "" for none
    };
    const Case cases[] = {
        {"told by the system", [](Resilient& r) { Q_EMIT r.events.networkChanged(); },
         u"网络已变化，正在检查连接"_s},
        {"network changed", [](Resilient& r) { r.session->checkLink(LinkCheck::NetworkChanged); },
         u"网络已变化，正在检查连接"_s},
        {"resumed", [](Resilient& r) { r.session->checkLink(LinkCheck::Resumed); },
         u"系统已唤醒，正在检查连接"_s},
        {"refresh", [](Resilient& r) { r.session->retryNow(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Growing delays from the first failure on: after a few, the next is a second or more.
        Resilient r([](ControllerTimings& t) {
            t.reconnectDelay = 60ms;
            t.reconnectSteadyFailures = 0;
            t.reconnectDelayCap = 20s;
        });
        ServiceFront front(1);
        ASSERT_NE(front.start(), 0);
        front.setUpgrade(ServiceFront::Upgrade::Refuse, refused401);
        r.start(front.baseUrl());
        ASSERT_TRUE(QTest::qWaitFor([&] { return front.upgradeAttempts() >= 6; }, 10000));
        // Now waiting at least 60 ms × 2^6 / 2 ≈ 1.9 s before the 7th attempt.
        const int before = front.upgradeAttempts();
        c.poke(r);
        if (!c.line.isEmpty()) {
            EXPECT_EQ(r.linesStartingWith(c.line), 1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return front.upgradeAttempts() > before; }, 1000));
        // The delay came back to its first steps: three more within what one old delay would take.
        EXPECT_TRUE(QTest::qWaitFor([&] { return front.upgradeAttempts() >= before + 4; }, 1800));
    }
}

TEST(SessionResilience, AKeepAliveWithoutAnyAnswerEndsTheLinkButAProtocolPongKeepsIt) {
    Resilient r([](ControllerTimings& t) {
        t.keepAlive = 150ms;
        t.keepAliveAnswerLimit = 300ms;
        t.idleCheck = 50ms;
        t.idleLimit = 60s; // far out of the test's way
    });
    SilentablePeer peer;
    r.start(peer.relay->baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.session->connected(); }, 5000));
    // The peer never sends a frame, but its socket answers the protocol-level pings: the link holds.
    QTest::qWait(1200);
    EXPECT_EQ(peer.sessions, 1);
    EXPECT_EQ(r.linesStartingWith(u"WebSocket 心跳"_s), 0);

    // Silent with the TCP link left open: ended after the next keep-alive's answer limit.
    peer.relay->setStalled(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return r.linesStartingWith(u"WebSocket 心跳 0.3 秒内无应答，准备重连"_s) == 1; }, 3000));
    peer.relay->setStalled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.sessions >= 2 && r.session->connected(); }, 5000));
    EXPECT_EQ(r.linesStartingWith(u"WebSocket 读空闲超时"_s), 0);
}

TEST(SessionResilience, AfterAWakeUpANetworkChangeOrAClockJumpASilentLinkIsReplacedWithoutTheDelay) {
    std::chrono::milliseconds now = 1'000'000ms;
    struct Case {
        const char* name;
        std::function<void(SessionFeature&)> event;
        QString line;
    };
    const Case cases[] = {
        {"resumed", [](SessionFeature& s) { s.checkLink(LinkCheck::Resumed); },
         u"系统已唤醒，正在检查连接"_s},
        {"network", [](SessionFeature& s) { s.checkLink(LinkCheck::NetworkChanged); },
         u"网络已变化，正在检查连接"_s},
        // The next look at the clock finds a minute gone that the timer did not see.
        {"clock jump", [&now](SessionFeature&) { now += 60s; }, u"系统已唤醒，正在检查连接"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resilient r([](ControllerTimings& t) {
            t.keepAlive = 60s;
            t.reconnectDelay = 20s; // an attempt within the test's wait skipped it
            t.linkCheckLimit = 300ms;
            t.clockJumpCheck = 50ms;
            t.clockJumpLimit = 10s;
        });
        r.session->setSleepAwareClock([&now] { return now += 50ms; });
        SilentablePeer peer;
        r.start(peer.relay->baseUrl());
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.session->connected(); }, 5000));

        // A link that answers is kept.
        c.event(*r.session);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.linesStartingWith(c.line) == 1; }, 2000));
        QTest::qWait(600);
        EXPECT_EQ(peer.sessions, 1);
        EXPECT_TRUE(r.session->connected());

        // A silent one is ended after the check's limit and connected again at once.
        peer.relay->setStalled(true);
        c.event(*r.session);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return r.linesStartingWith(u"WebSocket 检查连接 0.3 秒内无应答，立即重连"_s) == 1; },
            3000));
        peer.relay->setStalled(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.sessions >= 2 && r.session->connected(); }, 5000));
        EXPECT_EQ(r.linesStartingWith(c.line), 2);
    }
}
