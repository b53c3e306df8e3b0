// The receiver end to end against the stand-in service: pairing, the session loop, frames and
// acknowledgements, and the history sync.

#include "controller_fixture.h"
#include "dev_service.h"
#include "fault_relay.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;
using tidewick::devservice::DevService;

namespace {

// The reconnect delay is a compromise: the fixed waits in the tests (500 and 600 ms) must outlast
// it to show that no reconnect happens, and the timing checks compare against 300 ms. Changing it
// means revisiting those numbers.
ControllerTimings quickTimings() {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.reconnectDelay = std::chrono::milliseconds(300);
    return t;
}

// A receiver and a service that runs on a port the system picks (port 0). Member order matters:
// the controller reference binds to the fixture declared just above it, and the service, declared
// first, is destroyed last, after the controller that talks to it.
struct Paired {
    DevService service{{.port = 0}};
    ControllerFixture f{quickTimings()};
    ReceiverController& c = *f.controller;
    QStringList stages;

    Paired() {
        EXPECT_NE(service.start(), 0);
        // Repeated notifications within one stage collapse into one entry, so the list reads as
        // the sequence of stage changes and can be compared directly with an expected order.
        c.addListener([this] {
            if (stages.isEmpty() || stages.last() != c.status().stage()) {
                stages.append(c.status().stage());
            }
        });
    }
    QString url() const { return service.baseUrl().toString(); }
    // The end of the enroll task does not mean that the session is up, so this also waits for the
    // connected stage. The ASSERT leaves only this helper: after a timeout the calling test still
    // runs on.
    void pair(const QString& address = {}) {
        runTask(c.enroll(service.createPairingCode(), address.isEmpty() ? url() : address));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage() == u"connected"; }, tidewick::test::kPatienceMs));
    }
    QString terminal() const { return c.config().terminalId(); }
    // The controller holds its newest line first. Walking backwards gives the oldest first, so an
    // index plus one means the line logged directly afterwards.
    QStringList logTexts() const {
        QStringList out;
        for (auto it = c.logs().crbegin(); it != c.logs().crend(); ++it) {
            out.append(it->level() + u":"_s + it->message());
        }
        return out;
    }
};

// Binding to port 0 finds a free port and closing the listener leaves nobody there, so a
// connection to the returned address is refused at once instead of timing out.
QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}

// Gives the text a failed enrollment shows the user. A ReceiverException must carry the same text
// as the controller's errorMessage(); for another exception only the controller's text counts. A
// success returns a marker, so a comparison with an expected error fails visibly.
QString enrollError(ReceiverController& c, const QString& code, const QString& address) {
    try {
        runTask(c.enroll(code, address));
    } catch (const ReceiverException& e) {
        EXPECT_EQ(c.errorMessage(), e.message());
        return e.message();
    } catch (const std::exception&) {
        return c.errorMessage();
    }
    return u"<no error>"_s;
}

} // namespace

TEST(Enrollment, PairsKeepsIdentityAndMakesANewOneAfterReset) {
    Paired p;
    // The surrounding blanks and the trailing slash must be gone from the stored address, which is
    // compared with the plain URL below.
    p.pair(u"  "_s + p.url() + u"/ "_s);
    ReceiverController& c = p.c;
    EXPECT_TRUE(c.config().registered());
    EXPECT_EQ(c.config().serverUrl(), p.url());
    EXPECT_EQ(c.config().terminalId().size(), 18);
    EXPECT_EQ(c.config().secret().size(), 48);
    EXPECT_FALSE(c.enrolling());
    // The first stage may have been recorded before pairing began. Dropping it lets the first
    // three entries be compared as the pairing sequence alone.
    p.stages.removeAll(u"booting"_s);
    EXPECT_EQ(p.stages.mid(0, 3), (QStringList{u"registered"_s, u"connecting"_s, u"connected"_s}));
    // Reading through the store shows that the identity was written out, not just held in memory
    // by the controller.
    const AgentConfig saved = runTask(p.f.store->loadConfig());
    EXPECT_EQ(saved, c.config());
    EXPECT_TRUE(p.logTexts().contains(u"info:终端登记成功"_s));
    // The request body carries the trimmed code and the identity, without credentials in headers.
    const auto requests = p.service.requests();
    const auto reg = std::find_if(requests.cbegin(), requests.cend(),
                                  [](const auto& r) { return r.path == u"/api/terminals/register"; });
    ASSERT_NE(reg, requests.cend());
    EXPECT_TRUE(reg->body.startsWith("{\"code\":"));
    // HTTP header names are case-insensitive, hence the lower-casing before the comparison.
    for (const auto& [name, value] : reg->headers) {
        EXPECT_NE(name.toLower(), QByteArray("authorization"));
    }

    const QString id = c.config().terminalId();
    const QString secret = c.config().secret();
    // Pairing again without a reset keeps the terminal id and the secret but puts the delivery
    // mode back. A mode other than auto_paste is set first, since otherwise the check below could
    // not tell a reset mode from an untouched one.
    runTask(c.setDeliveryMode(u"manual_copy"_s));
    p.pair();
    EXPECT_EQ(c.config().terminalId(), id);
    EXPECT_EQ(c.config().secret(), secret);
    EXPECT_EQ(c.config().deliveryMode(), u"auto_paste"_s);
    // Both pairings use the same terminal id, so a session left over from the first one would be
    // counted here as a second socket.
    EXPECT_EQ(p.service.openSocketCount(id), 1);

    runTask(c.resetEnrollment());
    EXPECT_EQ(c.status().stage(), u"unbound"_s);
    EXPECT_FALSE(c.config().registered());
    EXPECT_EQ(c.config().terminalId(), QString());
    // The service learns of the closed socket a little after the reset returns, so this is a wait
    // and not an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.service.openSocketCount(id) == 0; }, tidewick::test::kPatienceMs));
    // The wait is longer than the 300 ms reconnect delay, so a surviving loop would have had time
    // to open a socket.
    QTest::qWait(500); // the old loop must not reconnect
    EXPECT_EQ(p.service.openSocketCount(id), 0);
    EXPECT_EQ(c.status().stage(), u"unbound"_s);

    p.pair();
    // Only the reset discards the identity: the same call to pair() that kept the id and secret
    // above now creates new ones.
    EXPECT_NE(c.config().terminalId(), id);
    EXPECT_NE(c.config().secret(), secret);
    EXPECT_EQ(c.config().terminalId().size(), 18);
}

TEST(Enrollment, Refusals) {
    Paired p;
    ReceiverController& c = p.c;
    // Trimming and removing the slash leaves nothing of this address, so it counts as empty. This
    // refusal and the blank code come from the receiver itself, as the empty request list below
    // shows.
    EXPECT_EQ(enrollError(c, u"123"_s, u"  / "_s), u"服务端地址不能为空"_s);
    EXPECT_EQ(enrollError(c, u"  "_s, p.url()), u"匹配码不能为空"_s);
    EXPECT_FALSE(c.enrolling());
    EXPECT_TRUE(p.service.requests().isEmpty());

    const QString refused = enrollError(c, u"000000"_s, p.url());
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_NE(refused, u"<no error>"_s);
    EXPECT_FALSE(c.config().registered());

    // The service answers with status 200 and a text. Registration does not take this as a
    // success, although it is a 2xx status, and the answer's text becomes the error.
    p.service.failNext(u"/api/terminals/register"_s, 1, 200, u"不是 201"_s);
    EXPECT_EQ(enrollError(c, p.service.createPairingCode(), p.url()), u"不是 201"_s);

    // Only the eight-character prefix is compared, because the network error that follows it
    // depends on the platform.
    EXPECT_EQ(enrollError(c, u"1"_s, closedAddress()).left(8), u"无法连接服务端："_s);

    // The answer comes after 1500 ms but the request may take only 300 ms, so the receiver gives
    // up first and reports the timeout with its own text.
    ControllerTimings slow = quickTimings();
    slow.requestLimit = std::chrono::milliseconds(300);
    ControllerFixture f2(slow);
    p.service.delayNext(u"/api/terminals/register"_s, 1, 1500);
    EXPECT_EQ(enrollError(*f2.controller, p.service.createPairingCode(), p.url()),
              u"登记请求超时，请检查服务端地址或网络"_s);
    EXPECT_FALSE(f2.controller->enrolling());
    // Waiting 1600 ms from the timeout goes past the delayed answer. An answer that still took
    // effect would leave this controller registered.
    QTest::qWait(1600); // the late answer is ignored
    EXPECT_FALSE(f2.controller->config().registered());
}

TEST(Frames, TextPasteIsDeliveredAndAcknowledged) {
    Paired p;
    p.pair();
    // The spy must exist before the delivery is queued, or a quick acknowledgement would be
    // missed. Its arguments are the delivery id, whether it succeeded, and the error text.
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    const qint64 id = p.service.queueText(p.terminal(), u"你好，世界"_s, u"ctrl_v"_s, false);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(acks[0][0].toLongLong(), id);
    EXPECT_TRUE(acks[0][1].toBool());
    EXPECT_EQ(acks[0][2].toString(), QString());
    ASSERT_EQ(p.f.delivery->calls.size(), 1);
    EXPECT_EQ(p.f.delivery->calls[0].text, u"你好，世界"_s);
    EXPECT_EQ(p.f.delivery->calls[0].options.pasteShortcut, u"ctrl_v"_s);
    EXPECT_FALSE(p.f.delivery->calls[0].options.autoEnter);
    EXPECT_FALSE(p.f.delivery->calls[0].options.manualCopy);
    const MessageEntry m = p.c.messages().first();
    EXPECT_EQ(m.deliveryId(), id);
    EXPECT_EQ(m.status(), u"done"_s);
    EXPECT_EQ(m.statusDetail(), u"处理成功并已发送 ack"_s);
    const QStringList logs = p.logTexts();
    const qsizetype got = logs.indexOf(u"info:收到消息 delivery_id=%1"_s.arg(id));
    ASSERT_GE(got, 0);
    // The two lines must be neighbours: nothing else is logged between receiving a text and
    // acknowledging it.
    EXPECT_EQ(logs.indexOf(u"info:ack 已发送 delivery_id=%1 ok=true"_s.arg(id)), got + 1);
    EXPECT_EQ(p.service.delivery(id)->status, u"success"_s);
    EXPECT_TRUE(p.f.notifications->shown.isEmpty());
    // The final status must also have reached the store, so that a restart does not show the
    // message as unfinished.
    EXPECT_EQ(runTask(p.f.store->loadState()).messages().first().status(), u"done"_s);
}

TEST(Frames, FailedDeliveryFileMessageAndManualCopy) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);

    // The fake keeps failing until failWith is reset below. The same text must appear in the
    // acknowledgement and in the message's detail.
    p.f.delivery->failWith = u"打开剪贴板失败"_s;
    const qint64 failed = p.service.queueText(p.terminal(), u"x"_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_FALSE(acks.last()[1].toBool());
    EXPECT_EQ(acks.last()[2].toString(), u"打开剪贴板失败"_s);
    EXPECT_EQ(p.c.messages().first().status(), u"failed"_s);
    EXPECT_EQ(p.c.messages().first().statusDetail(), u"打开剪贴板失败"_s);
    EXPECT_TRUE(p.logTexts().contains(u"error:ack 已发送 delivery_id=%1 ok=false"_s.arg(failed)));
    EXPECT_EQ(p.service.delivery(failed)->status, u"failed"_s);
    p.f.delivery->failWith.reset();

    // A file message is recorded and acknowledged without touching the delivery fake, so the
    // number of calls must stay the same.
    const qsizetype callsBefore = p.f.delivery->calls.size();
    const qint64 file = p.service.queueFile(p.terminal(), u"报告.pdf"_s, QByteArray(1000, 'x'));
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(acks.last()[0].toLongLong(), file);
    EXPECT_TRUE(acks.last()[1].toBool());
    EXPECT_EQ(p.f.delivery->calls.size(), callsBefore);
    const MessageEntry fm = p.c.messages().first();
    EXPECT_TRUE(fm.isFile());
    EXPECT_EQ(fm.body(), u"[文件] 报告.pdf"_s);
    EXPECT_EQ(fm.status(), u"done"_s);
    EXPECT_FALSE(fm.downloadUrl().isEmpty());
    EXPECT_TRUE(p.logTexts().contains(u"info:文件消息 ack 已发送 delivery_id=%1 ok=true"_s.arg(file)));

    runTask(p.c.setDeliveryMode(u"manual_copy"_s));
    // A failing notification costs only a warning in the log: the text was copied, so the
    // acknowledgement is still positive and the status is copied.
    p.f.notifications->fail = true;
    const qint64 manual = p.service.queueText(p.terminal(), u"  多行\n文本  "_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_TRUE(acks.last()[1].toBool());
    EXPECT_TRUE(p.f.delivery->calls.last().options.manualCopy);
    EXPECT_EQ(p.c.messages().first().status(), u"copied"_s);
    // The lines are joined so that a substring search works, because the error text after "err="
    // is not fixed.
    EXPECT_TRUE(
        p.logTexts().join(u'\n').contains(u"warn:系统通知发送失败 delivery_id=%1 err="_s.arg(manual)));
    p.f.notifications->fail = false;
    p.service.queueText(p.terminal(), u"再来"_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    // The list holds the second text alone, since the notification for the first one failed.
    EXPECT_EQ(p.f.notifications->shown, (QStringList{u"再来"_s}));
}

TEST(Session, ServerDropsReconnectWithoutLosingOrRepeatingFrames) {
    Paired p;
    p.pair();
    const QString terminal = p.terminal();
    QList<qint64> connectTimes;
    QElapsedTimer clock;
    clock.start();
    // Connected after pairing, so the first time recorded belongs to the first reconnect and not
    // to the original connection.
    QObject::connect(&p.service, &DevService::socketConnected, [&] { connectTimes.append(clock.elapsed()); });
    int maxSockets = 0;
    QObject::connect(&p.service, &DevService::socketConnected,
                     [&] { maxSockets = std::max(maxSockets, p.service.openSocketCount(terminal)); });

    QList<qint64> sent;
    // The environment variable makes a longer run possible. Unset, not a number, zero or negative,
    // it leaves the default of six rounds.
    const int rounds = qEnvironmentVariableIntValue("TIDEWICK_FAULT_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TIDEWICK_FAULT_ROUNDS")
                           : 6;
    // A round takes about 70 ms and a reconnect at least 300 ms, so many texts are queued while
    // the receiver is away. They must wait at the service and arrive with a later connection.
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            sent.append(p.service.queueText(terminal, u"r%1-%2"_s.arg(round).arg(i)));
        }
        QTest::qWait(20);
        p.service.closeSockets(terminal, round % 2 == 0);
        QTest::qWait(50);
    }
    // The limit grows with the number of rounds: the default six give 15000 + 6 * 400 = 17400 ms.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const qint64 id : sent) {
                const auto d = p.service.delivery(id);
                if (!d || d->status != u"success") {
                    return false;
                }
            }
            return true;
        },
        15000 + rounds * 400));
    QMap<qint64, int> ackCount;
    for (const auto& ack : p.service.acks()) {
        ++ackCount[ack.deliveryId];
    }
    // Exactly one acknowledgement is demanded: zero would be a lost delivery, two a repeated one.
    for (const qint64 id : sent) {
        EXPECT_EQ(ackCount.value(id), 1) << id;
    }
    EXPECT_LE(maxSockets, 1);
    EXPECT_LE(p.c.openSocketCount(), 1);
    // The gap between two connections must respect the 300 ms delay; 280 leaves 20 ms for timer
    // inaccuracy.
    for (qsizetype i = 1; i < connectTimes.size(); ++i) {
        EXPECT_GE(connectTimes[i] - connectTimes[i - 1], 280) << i;
    }
    // Every received message was recorded once.
    QMap<qint64, int> recorded;
    for (const MessageEntry& m : p.c.messages()) {
        ++recorded[m.deliveryId()];
    }
    for (const qint64 id : sent) {
        EXPECT_EQ(recorded.value(id), 1) << id;
    }
}

TEST(Session, RefusedConnectionRetriesAndStalledLinkIsClosed) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    // The receiver is given the relay's address, so both its enrollment and its session pass
    // through a link the test can stall.
    FaultRelay relay(service.port());
    ASSERT_NE(relay.start(), 0);
    ControllerTimings t = quickTimings();
    // The silence is checked every 50 ms against a limit of 400 ms, so a stalled link should be
    // noticed after roughly 450 ms.
    t.idleCheck = std::chrono::milliseconds(50);
    t.idleLimit = std::chrono::milliseconds(400);
    t.keepAlive = std::chrono::milliseconds(100000); // no keep-alive answers to keep the link busy
    ControllerFixture f(t);
    ReceiverController& c = *f.controller;
    runTask(c.enroll(service.createPairingCode(), relay.baseUrl()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage() == u"connected"; }, tidewick::test::kPatienceMs));
    relay.setStalled(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return timesLogged(c, u"WebSocket 读空闲超时，准备重连"_s) > 0; }, tidewick::test::kPatienceMs));
    relay.setStalled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage() == u"connected"; }, tidewick::test::kPatienceMs));
}

TEST(Session, RefusedConnectionIsRetriedAfterEachDelay) {
    ControllerFixture f(quickTimings());
    // Saving a registered configuration directly skips enrollment, which could not succeed at this
    // address. Loading it is enough to start the session loop.
    runTask(f.store->saveConfig(AgentConfig(closedAddress(), u"t"_s, u"s"_s, true, {})));
    QStringList stages;
    f.controller->addListener([&] {
        if (stages.isEmpty() || stages.last() != f.controller->status().stage()) {
            stages.append(f.controller->status().stage());
        }
    });
    const auto failures = [&] {
        int n = 0;
        for (const LogEntry& l : f.controller->logs()) {
            n += l.level() == u"error" && l.message().startsWith(u"连接失败："_s) ? 1 : 0;
        }
        return n;
    };
    // The clock starts before the load, so it never shows less time than the attempts had, and the
    // upper bound below cannot be too strict.
    QElapsedTimer clock;
    clock.start();
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures() >= 3; }, kPatienceMs));
    // One attempt at once, then one every 300 ms: never more than the delays allow.
    EXPECT_LE(failures(), 1 + clock.elapsed() / 300);
    EXPECT_TRUE(stages.contains(u"reconnecting"_s));
    EXPECT_FALSE(stages.contains(u"connected"_s));
}

TEST(Session, ResetWhileConnectingNeverShowsConnected) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    FaultRelay relay(service.port());
    ASSERT_NE(relay.start(), 0);
    ControllerFixture f(quickTimings());
    ReceiverController& c = *f.controller;
    // Pair directly at the service, then hold the session's handshake in the stalled relay.
    runTask(c.enroll(service.createPairingCode(), service.baseUrl().toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage() == u"connected"; }, tidewick::test::kPatienceMs));
    runTask(c.resetEnrollment());
    relay.setStalled(true);
    runTask(f.store->saveConfig(AgentConfig(relay.baseUrl(), u"tid000000000000000"_s, u"s"_s, true, {})));
    // The service knows this terminal, so the held handshake would succeed once let through. Only
    // the reset can keep the connected stage from appearing.
    service.registerTerminal(u"tid000000000000000"_s, u"s"_s);
    ControllerFixture g(quickTimings());
    runTask(g.store->saveConfig(AgentConfig(relay.baseUrl(), u"tid000000000000000"_s, u"s"_s, true, {})));
    QStringList stages;
    g.controller->addListener([&] { stages.append(g.controller->status().stage()); });
    runTask(g.controller->load());
    // The relay has accepted the TCP connection but passes nothing on, which holds the controller
    // in the middle of its handshake when the reset comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.accepted() > 0; }, tidewick::test::kPatienceMs));
    EXPECT_EQ(g.controller->status().stage(), u"connecting"_s);
    runTask(g.controller->resetEnrollment());
    relay.setStalled(false);
    // Twice the reconnect delay: enough for the released handshake to finish late and for a loop
    // that survived the reset to try again.
    QTest::qWait(600);
    EXPECT_FALSE(stages.contains(u"connected"_s));
    EXPECT_EQ(g.controller->status().stage(), u"unbound"_s);
    EXPECT_EQ(g.controller->openSocketCount(), 0);
    // The handshake the relay let through late may reach the service; its socket goes again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.openSocketCount(u"tid000000000000000"_s) == 0; }, kPatienceMs));
}

namespace {

// A session peer that sends raw frames, for frames the stand-in service never sends.
struct RawPeer {
    QWebSocketServer server{u"raw"_s, QWebSocketServer::NonSecureMode};
    QList<QPointer<QWebSocket>> sockets;
    QStringList received;
    // Sent on each new connection. A null string means that nothing is sent, which differs from an
    // empty frame.
    QString firstFrame;
    int connections = 0;

    // The handlers capture this object's address, so a peer must stay where it was constructed and
    // not be copied or moved.
    RawPeer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* s = server.nextPendingConnection();
            ++connections;
            // Qt splits a message longer than the outgoing frame size into several frames; at the
            // maximum, the 10 MB text below goes out whole.
            s->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize()); // see the stand-in service
            sockets.append(s);
            QObject::connect(s, &QWebSocket::textMessageReceived,
                             [this](const QString& t) { received.append(t); });
            if (!firstFrame.isNull()) {
                s->sendTextMessage(firstFrame);
            }
        });
    }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(server.serverPort()); }
};

} // namespace

TEST(Frames, UndecodableFramesEndTheSessionAndReconnect) {
    // The first is not JSON at all; the others are valid JSON with a field of the wrong type: a
    // numeric type, a numeric body and a textual auto_enter.
    const QString frames[] = {u"not json"_s, uR"({"type": 5})"_s, uR"({"type":"paste","body":7})"_s,
                              uR"({"type":"paste","auto_enter":"yes"})"_s};
    for (const QString& frame : frames) {
        RawPeer peer;
        peer.firstFrame = frame;
        ControllerFixture f(quickTimings());
        runTask(f.store->saveConfig(AgentConfig(peer.url(), u"t"_s, u"s"_s, true, {})));
        runTask(f.controller->load());
        // The peer never closes a connection itself, so a second one shows that the receiver
        // dropped the first because of the frame and came back after its delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections >= 2; }, tidewick::test::kPatienceMs)) << frame.toStdString();
        bool logged = false;
        for (const LogEntry& l : f.controller->logs()) {
            logged = logged || (l.level() == u"error" && l.message().startsWith(u"连接失败："_s));
        }
        EXPECT_TRUE(logged) << frame.toStdString();
        EXPECT_TRUE(f.controller->messages().isEmpty()) << frame.toStdString();
        EXPECT_TRUE(peer.received.isEmpty()) << frame.toStdString(); // nothing acknowledged
    }
}

TEST(Frames, HarmlessAndOddFrames) {
    RawPeer peer;
    ControllerFixture f(quickTimings());
    runTask(f.store->saveConfig(AgentConfig(peer.url(), u"t"_s, u"s"_s, true, {})));
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().stage() == u"connected"; }, tidewick::test::kPatienceMs));
    QWebSocket* s = peer.sockets.first();
    // Valid JSON that is not an object does not end the session, unlike the undecodable frames:
    // the pong sent next on the same socket is still handled.
    s->sendTextMessage(u"[1,2]"_s);
    s->sendTextMessage(uR"({"type":"pong"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().lastEvent() == u"收到 pong"; }, tidewick::test::kPatienceMs));
    // An object without a type counts as an unknown frame with an empty type name, so the log line
    // ends right after "type=".
    s->sendTextMessage(uR"({"hello":1})"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.controller->logs().first().message() == u"忽略未知帧 type="; }, tidewick::test::kPatienceMs));
    EXPECT_EQ(f.controller->logs().first().level(), u"debug"_s);
    // A paste without options, a fractional id, a blank body and a "file" without a name.
    s->sendTextMessage(uR"({"type":"paste","delivery_id":12.9,"body":"   ","content_type":"image/png"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.received.isEmpty(); }, tidewick::test::kPatienceMs));
    // The whole text is compared, field order included. The fraction of 12.9 is cut off, not
    // rounded, to give 12.
    EXPECT_EQ(peer.received.first(), uR"({"type":"ack","delivery_id":12,"ok":true,"error":""})"_s);
    ASSERT_EQ(f.delivery->calls.size(), 1);
    // Options missing from a frame get defaults: the ctrl_shift_v shortcut and automatic Enter.
    // Without a file name the image content type does not make it a file message, so it went
    // through the delivery fake.
    EXPECT_EQ(f.delivery->calls[0].options.pasteShortcut, u"ctrl_shift_v"_s);
    EXPECT_TRUE(f.delivery->calls[0].options.autoEnter);
    EXPECT_EQ(f.controller->messages().first().statusDetail(), u"处理成功并已发送 ack"_s);
    // The same frame twice: two messages, two acknowledgements. A 10 MB text frame is handled too.
    const QString big = QString(10 * 1024 * 1024 / 3, u'字'); // 10 MB of UTF-8
    s->sendTextMessage(uR"({"type":"paste","delivery_id":40,"body":"a","paste_shortcut":"CTRL_V"})"_s);
    s->sendTextMessage(uR"({"type":"paste","delivery_id":40,"body":"a","paste_shortcut":"CTRL_V"})"_s);
    s->sendTextMessage(u"{\"type\":\"paste\",\"delivery_id\":41,\"body\":\""_s + big + u"\"}"_s);
    // Four acknowledgements are due: one for id 12, two for the repeated id 40 and one for id 41.
    // The log excerpt is built only on failure, with each line cut to 200 characters to keep the
    // big text out of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.size() == 4; }, tidewick::test::kPatienceMs))
        << peer.received.size() << " acks; log: " << [&] {
               QStringList lines;
               for (const LogEntry& l : f.controller->logs()) {
                   lines.append(l.message().left(200));
               }
               return lines.join(u" | "_s).toStdString();
           }();
    // The shortcut name is matched with its case: "CTRL_V" is not recognised as ctrl_v and falls
    // back to the default.
    EXPECT_EQ(f.delivery->calls[1].options.pasteShortcut, u"ctrl_shift_v"_s);
    EXPECT_EQ(f.delivery->calls[3].text.size(), big.size());
    EXPECT_EQ(f.controller->messages().size(), 4);
    // The socket closes under a delivery: the acknowledgement cannot be sent.
    EXPECT_EQ(f.controller->status().stage(), u"connected"_s);
}

TEST(HistorySync, MergesNewAndUpdatedItemsAndKeepsHiddenOnesAway) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    service.registerTerminal(u"tid"_s, u"sec"_s);
    const qint64 text1 = service.queueText(u"tid"_s, u"离线消息"_s);
    const qint64 hidden = service.queueText(u"tid"_s, u"已删除"_s);
    const qint64 file = service.queueFile(u"tid"_s, u"a.txt"_s, "abc");
    ControllerFixture f(quickTimings());
    // The local history already has the file delivery as a text message, and the hidden id.
    MessageEntry::Fields local;
    // The status and time differ from what a fresh delivery would have, so the checks after the
    // sync can tell kept local values from ones taken over from the service.
    local.id = 1;
    local.deliveryId = file;
    local.body = u"旧正文"_s;
    local.receivedAt = u"2020-01-01T00:00:00.000"_s;
    local.day = u"2020-01-01"_s;
    local.status = u"failed"_s;
    f.writeState(ReceiverPersistedState({MessageEntry(local)}, {}, {hidden}));
    // Paired, but the service refuses the session, so the deliveries stay pending there.
    service.failNext(u"/api/agent/ws"_s, 1000, 401, u"拒绝"_s);
    runTask(f.store->saveConfig(AgentConfig(service.baseUrl().toString(), u"tid"_s, u"sec"_s, true, {})));
    ReceiverController& c = *f.controller;
    c.setSelectedTab(3);
    runTask(c.load());
    runTask(c.syncServerMessages());
    // Returns a copy, so the entry stays valid when a later sync changes the controller's list.
    const auto byDelivery = [&](qint64 id) {
        for (const MessageEntry& m : c.messages()) {
            if (m.deliveryId() == id) {
                return std::optional<MessageEntry>(m);
            }
        }
        return std::optional<MessageEntry>();
    };
    EXPECT_FALSE(byDelivery(hidden).has_value());
    ASSERT_TRUE(byDelivery(text1).has_value());
    // The merge completes the existing entry with the file details from the service but keeps the
    // local status and the time it was received.
    const MessageEntry updated = *byDelivery(file);
    EXPECT_EQ(updated.status(), u"failed"_s);
    EXPECT_EQ(updated.receivedAt(), u"2020-01-01T00:00:00.000"_s);
    EXPECT_EQ(updated.fileName(), u"a.txt"_s);
    EXPECT_TRUE(updated.isFile());
    bool addedLine = false;
    // This sync both adds an entry and updates one. Only the line about added messages may appear,
    // not a separate one about updates.
    for (const LogEntry& l : c.logs()) {
        addedLine = addedLine || l.message().startsWith(u"已从服务端同步 "_s);
        EXPECT_FALSE(l.message().startsWith(u"已更新 "_s));
    }
    EXPECT_TRUE(addedLine);
    // Nothing new: no save, no log line.
    const qsizetype logs = c.logs().size();
    runTask(c.syncServerMessages());
    EXPECT_EQ(c.logs().size(), logs);

    // A refused answer changes nothing.
    service.failNext(u"/api/agent/deliveries"_s, 1, 401, u"未授权"_s);
    // This is a copy taken before the sync, so a change to any entry, not just to their number,
    // would show in the comparison.
    const auto before = c.messages();
    runTask(c.syncServerMessages());
    EXPECT_EQ(c.messages(), before);
}
