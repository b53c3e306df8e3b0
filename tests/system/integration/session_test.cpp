// The receiver end to end against the stand-in service: pairing, the session loop, frames and
// acknowledgements, and the history sync.

#include "controller_fixture.h"
#include "dev_service.h"
#include "fault_relay.h"
#include "scripted_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;
using tidewick::devservice::DevService;

namespace {

// The tests' fixed waits and bounds are chosen around these 300 ms: waits of 500 and 600 ms show
// that no reconnect follows a reset, gaps of at least 280 ms show that the delay is kept, and
// failed attempts are counted against elapsed / 300. A change of the delay has to be carried into
// all of them.
ControllerTimings quickTimings() {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.reconnectDelay = std::chrono::milliseconds(300);
    return t;
}

// Member order matters. The controller belongs to the fixture, so the reference c is bound after
// f, and port 0 lets the system choose a free port, which is known only once the service has
// started. Each test builds its own set, so no terminal, history or log line passes from one test
// to another.
struct Paired {
    DevService service{{.port = 0}};
    ControllerFixture f{quickTimings()};
    ReceiverController& c = *f.controller;
    QStringList stages;

    // The listener is connected before anything is paired, so the first stages are not missed. A
    // stage is appended only when it differs from the last one noted, because changed is also
    // emitted while the stage stays the same; the list then reads as a sequence of transitions.
    Paired() {
        EXPECT_NE(service.start(), 0);
        QObject::connect(&c, &ReceiverController::changed, [this] {
            if (stages.isEmpty() || stages.last() != wordOf(c.status().stage)) {
                stages.append(wordOf(c.status().stage));
            }
        });
    }
    QString url() const { return service.baseUrl().toString(); }
    // Runs the enrollment to its end and then waits separately for the session, since the
    // enrollment finishes before the session is connected. An empty address means the service
    // itself; a test that wants the session to run through a relay passes the relay's address,
    // which is then the one stored. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void pair(const QString& address = {}) {
        runTask(c.enroll(service.createPairingCode(), address.isEmpty() ? url() : address));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                    tidewick::test::kPatienceMs));
    }
    QString terminal() const { return c.config().terminalId; }
    // The controller lists its newest entry first, so the walk runs backwards to give the oldest
    // first. Tests compare positions in this list: an index one higher means the very next line
    // logged. The level is put in front so that one string checks both level and text.
    QStringList logTexts() const {
        QStringList out;
        for (auto it = c.logs().crbegin(); it != c.logs().crend(); ++it) {
            out.append(it->level() + u":"_s + it->message());
        }
        return out;
    }
};

// Listening for a moment makes the system hand out a port that was free, and closing it again
// leaves a loopback address where a connection is refused at once instead of timing out.
QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}

// Turns the three ways an enrollment can end into one string. A ReceiverException must carry the
// same text as the banner, which is checked here for each caller; another exception yields the
// banner, as its own text is not meant for the user; success yields a marker that tests compare
// against to show that a refusal took place.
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

// Follows one receiver through pairing, pairing again and reset. Pairing again keeps the terminal
// id and secret, because the configuration still holds them; only the reset clears them, so the
// pairing after it has to produce a new identity.
TEST(Enrollment, PairsKeepsIdentityAndMakesANewOneAfterReset) {
    Paired p;
    p.pair(u"  "_s + p.url() + u"/ "_s);
    ReceiverController& c = p.c;
    EXPECT_TRUE(c.config().registered);
    EXPECT_EQ(c.config().serverUrl, p.url());
    EXPECT_EQ(c.config().terminalId.size(), 18);
    EXPECT_EQ(c.config().secret.size(), 48);
    EXPECT_FALSE(c.enrolling());
    // Whether the starting stage was noted depends on what was emitted before the pairing, so it
    // is taken out, and only the first three transitions after it are compared.
    p.stages.removeAll(u"booting"_s);
    EXPECT_EQ(p.stages.mid(0, 3), (QStringList{u"registered"_s, u"connecting"_s, u"connected"_s}));
    // Read back through the store, so the comparison covers writing, protecting and reading the
    // credential, not just the values in memory.
    const AgentConfig saved = runTask(p.f.store->loadConfig());
    EXPECT_EQ(saved, c.config());
    EXPECT_TRUE(p.logTexts().contains(u"info:终端登记成功"_s));
    // The request body carries the trimmed code and the identity, without credentials in headers.
    const auto requests = p.service.requests();
    const auto reg = std::find_if(requests.cbegin(), requests.cend(),
                                  [](const auto& r) { return r.path == u"/api/terminals/register"; });
    ASSERT_NE(reg, requests.cend());
    EXPECT_TRUE(reg->body.startsWith("{\"code\":"));
    // Header names are case-insensitive in HTTP, so they are lowered before comparing.
    // Registration is where the credential is first made known, so no authorization header may go
    // with it.
    for (const auto& [name, value] : reg->headers) {
        EXPECT_NE(name.toLower(), QByteArray("authorization"));
    }

    const QString id = c.config().terminalId;
    const QString secret = c.config().secret;
    // The mode is moved away from the default first; otherwise the check that a new pairing puts
    // it back to AutoPaste would pass without anything having happened.
    runTask(c.setDeliveryMode(DeliveryMode::ManualCopy));
    p.pair();
    EXPECT_EQ(c.config().terminalId, id);
    EXPECT_EQ(c.config().secret, secret);
    EXPECT_EQ(c.config().deliveryMode, DeliveryMode::AutoPaste);
    // The second pairing must replace the running session, not add one beside it, so the service
    // may see a single socket for this terminal.
    EXPECT_EQ(p.service.openSocketCount(id), 1);

    runTask(c.resetEnrollment());
    EXPECT_EQ(c.status().stage, SessionStage::Unbound);
    EXPECT_FALSE(c.config().registered);
    EXPECT_EQ(c.config().terminalId, QString());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return p.service.openSocketCount(id) == 0; }, tidewick::test::kPatienceMs));
    QTest::qWait(500); // the old loop must not reconnect
    EXPECT_EQ(p.service.openSocketCount(id), 0);
    EXPECT_EQ(c.status().stage, SessionStage::Unbound);

    p.pair();
    EXPECT_NE(c.config().terminalId, id);
    EXPECT_NE(c.config().secret, secret);
    EXPECT_EQ(c.config().terminalId.size(), 18);
}

// Collects the signals of the pairing and of the session in one list, which makes their order
// across the two objects visible. The handlers also read the state at the moment of each signal,
// so a signal emitted before its state was updated fails here.
TEST(Enrollment, ThePairingTellsEnrollingAroundARequestAndThePairingItself) {
    Paired p;
    ReceiverController& c = p.c;
    PairingFeature& pairing = c.pairingFeature();
    QStringList told;
    QObject::connect(&pairing, &PairingFeature::enrollingChanged, &pairing, [&](bool enrolling) {
        told.append(u"enrolling:%1"_s.arg(enrolling));
        EXPECT_EQ(pairing.enrolling(), enrolling);
        EXPECT_EQ(c.enrolling(), enrolling);
    });
    // By the time pairingChanged arrives, the configuration, the status and the log line are all
    // in place: a listener may read any of them in its handler. The log is newest first, so
    // first() is the line written just before the signal.
    QObject::connect(&pairing, &PairingFeature::pairingChanged, &pairing, [&](bool registered) {
        told.append(u"paired:%1"_s.arg(registered));
        EXPECT_EQ(c.config().registered, registered);
        EXPECT_EQ(c.status().stage, registered ? SessionStage::Registered : SessionStage::Unbound);
        EXPECT_EQ(c.logs().first().message(), registered ? u"终端登记成功"_s : u"已解除终端绑定"_s);
    });
    QObject::connect(&c.sessionFeature(), &SessionFeature::connectionChanged, &pairing,
                     [&](bool, std::optional<SessionStage> stage) {
                         told.append(u"session:"_s + (stage ? wordOf(*stage) : QString()));
                     });

    // Refused before any request: enrolling never changes.
    EXPECT_EQ(enrollError(c, u"123"_s, u" "_s), u"服务端地址不能为空"_s);
    // A code of blanks counts as empty. Both checks come before enrolling is raised, so a listener
    // that shows progress sees no flicker for input that cannot be sent.
    EXPECT_EQ(enrollError(c, u" "_s, p.url()), u"匹配码不能为空"_s);
    EXPECT_EQ(told, QStringList());
    // Refused by the service: enrolling comes and goes, and nothing is paired.
    EXPECT_NE(enrollError(c, u"000000"_s, p.url()), u"<no error>"_s);
    EXPECT_EQ(told, (QStringList{u"enrolling:1"_s, u"enrolling:0"_s}));

    // Paired: told before the session starts, and the request ends after.
    told.clear();
    p.pair();
    EXPECT_EQ(told, (QStringList{u"enrolling:1"_s, u"paired:1"_s, u"session:connecting"_s, u"enrolling:0"_s,
                                 u"session:connected"_s}));

    // Reset: the session ends first, then the pairing is gone.
    told.clear();
    // The opposite order to pairing: the session stops while the receiver still counts as paired,
    // and only then is the identity dropped. A stage without a value, noted as "session:", stands
    // for no session at all, unlike any stage of a running one.
    runTask(c.resetEnrollment());
    EXPECT_EQ(told, (QStringList{u"session:"_s, u"paired:0"_s}));
}

// Goes from refusals made before any request, through answers of the service and addresses that
// cannot be used, to a request that takes too long. In each case the user gets a specific text and
// the receiver stays unpaired.
TEST(Enrollment, Refusals) {
    Paired p;
    ReceiverController& c = p.c;
    // An address of blanks and a slash is empty once trimmed, so it gives the same text as no
    // address at all. That the service has seen no request afterwards shows that the check comes
    // before the network.
    EXPECT_EQ(enrollError(c, u"123"_s, u"  / "_s), u"服务端地址不能为空"_s);
    EXPECT_EQ(enrollError(c, u"  "_s, p.url()), u"匹配码不能为空"_s);
    EXPECT_FALSE(c.enrolling());
    EXPECT_TRUE(p.service.requests().isEmpty());

    const QString refused = enrollError(c, u"000000"_s, p.url());
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_NE(refused, u"<no error>"_s);
    EXPECT_FALSE(c.config().registered);

    // Success of a registration is the status 201, not any 2xx: a 200 is treated as a refusal and
    // the text it carries becomes the message for the user.
    p.service.failNext(u"/api/terminals/register"_s, 1, 200, u"不是 201"_s);
    EXPECT_EQ(enrollError(c, p.service.createPairingCode(), p.url()), u"不是 201"_s);

    // The fixed part "无法连接服务端：" is 8 characters long with its full-width colon, so left(8)
    // compares the prefix and leaves the cause after it to the table below.
    EXPECT_EQ(enrollError(c, u"1"_s, closedAddress()).left(8), u"无法连接服务端："_s);
    // What the user reads is Chinese and names no path of the service's interface; an address
    // without a scheme is tried over https (this server answers in plain text, so the handshake fails).
    QTcpServer plainAnswer;
    ASSERT_TRUE(plainAnswer.listen(QHostAddress::LocalHost, 0));
    // The inner loop takes all waiting connections, since one signal may stand for several. Each
    // is answered in plain HTTP, which a client that expects a TLS handshake cannot accept, so the
    // text about a secure connection is reached without any certificate.
    QObject::connect(&plainAnswer, &QTcpServer::newConnection, &plainAnswer, [&plainAnswer] {
        while (QTcpSocket* socket = plainAnswer.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    // Four different causes, each with its own text: a port nobody listens on, a scheme that is
    // not supported, an address without scheme where the TLS handshake fails, and a port of 99999,
    // which is above the highest valid port 65535 and makes the address itself invalid.
    const std::pair<QString, QString> unreachable[] = {
        {closedAddress(), u"无法连接服务端：连接被拒绝"_s},
        {u"ftp://127.0.0.1:1"_s, u"服务端地址的协议不受支持，请使用以 https:// 开头的地址"_s},
        {u"127.0.0.1:%1"_s.arg(plainAnswer.serverPort()),
         u"无法与服务端建立安全连接（证书无效或加密协议不被接受）"_s},
        {u"http://127.0.0.1:99999"_s, u"服务端地址无效：http://127.0.0.1:99999"_s},
    };
    for (const auto& [address, text] : unreachable) {
        EXPECT_EQ(enrollError(c, u"1"_s, address), text) << address.toStdString();
    }

    // The limit of 300 ms runs out well before the service answers after 1500 ms. A second fixture
    // carries the short limit, so it does not touch the receiver used above. The wait of 1600 ms
    // further down goes past the late answer, which must not pair the receiver after it has
    // reported the failure.
    ControllerTimings slow = quickTimings();
    slow.requestLimit = std::chrono::milliseconds(300);
    ControllerFixture f2(slow);
    p.service.delayNext(u"/api/terminals/register"_s, 1, 1500);
    EXPECT_EQ(enrollError(*f2.controller, p.service.createPairingCode(), p.url()),
              u"登记请求超时，请检查服务端地址或网络"_s);
    EXPECT_FALSE(f2.controller->enrolling());
    QTest::qWait(1600); // the late answer is ignored
    EXPECT_FALSE(f2.controller->config().registered);
}

// Follows one paste through each place that records it: the acknowledgement, the call to the
// delivery processor, the history entry, the log, the service's own record and the stored state.
TEST(Frames, TextPasteIsDeliveredAndAcknowledged) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    const qint64 id = p.service.queueText(p.terminal(), u"你好，世界"_s, u"ctrl_v"_s, false);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_EQ(acks[0][0].toLongLong(), id);
    EXPECT_TRUE(acks[0][1].toBool());
    EXPECT_EQ(acks[0][2].toString(), QString());
    // The shortcut and the Enter flag are queued with values that differ from those used when a
    // frame names none (ctrl_shift_v with Enter), so they show that the frame's options were
    // carried through and not replaced by defaults.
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
    // The line of the acknowledgement must follow directly after the line of the receipt: a plain
    // paste that works writes nothing between the two.
    EXPECT_EQ(logs.indexOf(u"info:ack 已发送 delivery_id=%1 ok=true"_s.arg(id)), got + 1);
    EXPECT_EQ(p.service.delivery(id)->status, u"success"_s);
    EXPECT_TRUE(p.f.notifications->shown.isEmpty());
    EXPECT_EQ(runTask(p.f.store->loadState()).messages.first().status(), u"done"_s);
}

// The spy keeps all acknowledgements of the test, so each step looks at last(). The steps share
// one receiver, and the processor's and the notifier's failures are switched off again before the
// next step relies on them.
TEST(Frames, FailedDeliveryFileMessageAndManualCopy) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);

    // A failure of the processor does not hold back the acknowledgement: it is sent with ok=false
    // and the reason, the history shows the same reason, and the line is logged as an error
    // although the sending itself worked.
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

    // A file message never reaches the delivery processor: the call count stays as it was, while
    // the message is recorded with its download address and acknowledged as done.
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

    runTask(p.c.setDeliveryMode(DeliveryMode::ManualCopy));
    // The hint to paste by hand is only an addition to the copy. When the notification fails, the
    // text is on the clipboard all the same, so the acknowledgement stays ok, the status stays
    // copied and only a warning is logged.
    p.f.notifications->fail = true;
    const qint64 manual = p.service.queueText(p.terminal(), u"  多行\n文本  "_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    EXPECT_TRUE(acks.last()[1].toBool());
    EXPECT_TRUE(p.f.delivery->calls.last().options.manualCopy);
    EXPECT_EQ(p.c.messages().first().status(), u"copied"_s);
    EXPECT_TRUE(
        p.logTexts().join(u'\n').contains(u"warn:系统通知发送失败 delivery_id=%1 err="_s.arg(manual)));
    p.f.notifications->fail = false;
    p.service.queueText(p.terminal(), u"再来"_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    // Only the second text is listed, because the hint of the first one failed and did not count
    // as shown.
    EXPECT_EQ(p.f.notifications->shown, (QStringList{u"再来"_s}));
}

TEST(Frames, TheAckDoesNotWaitForTheNotificationServersAnswerAndALateRefusalIsStillLogged) {
    Paired p;
    p.pair();
    runTask(p.c.setDeliveryMode(DeliveryMode::ManualCopy));
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    // The notifier accepts the hint at once but answers, with a refusal, only after 1500 ms. An
    // acknowledgement that waited for the answer would come after the warning, which the two
    // checks on the log, before and after the wait, would show.
    p.f.notifications->answerAfterMs = 1500;
    p.f.notifications->refuseLater = true;
    const qint64 id = p.service.queueText(p.terminal(), u"慢通知"_s);
    ASSERT_TRUE(acks.wait(tidewick::test::kPatienceMs));
    // Acknowledged, and the frame fully handled, while the server has not answered yet.
    EXPECT_EQ(p.f.notifications->unanswered, 1);
    EXPECT_EQ(p.f.notifications->shown, (QStringList{u"慢通知"_s}));
    EXPECT_TRUE(acks.last()[1].toBool());
    EXPECT_EQ(p.c.messages().first().status(), u"copied"_s);
    const QString warn =
        u"warn:系统通知发送失败 delivery_id=%1 err=org.freedesktop.DBus.Error.NoReply: no answer"_s.arg(id);
    EXPECT_FALSE(p.logTexts().contains(warn));
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.logTexts().contains(warn); }, tidewick::test::kPatienceMs));
    const QStringList logs = p.logTexts();
    // The list runs oldest first, so the smaller index is the earlier line: the acknowledgement
    // was logged before the refusal arrived.
    EXPECT_LT(logs.indexOf(u"info:ack 已发送 delivery_id=%1 ok=true"_s.arg(id)), logs.indexOf(warn));
    // The refusal changes neither the status nor what was acknowledged.
    EXPECT_EQ(p.c.messages().first().status(), u"copied"_s);
    EXPECT_EQ(acks.size(), 1);
}

// Cuts the link again and again while messages are queued, then checks three rules: each
// acknowledged delivery was acknowledged once, there is never more than one socket, and successive
// connections keep the reconnect delay.
TEST(Session, ServerDropsReconnectWithoutLosingOrRepeatingFrames) {
    Paired p;
    p.pair();
    const QString terminal = p.terminal();
    QList<qint64> connectTimes;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&p.service, &DevService::socketConnected, [&] { connectTimes.append(clock.elapsed()); });
    int maxSockets = 0;
    // Counted at the moment a socket arrives, when an old one that had not been closed would still
    // be open beside it and make the number 2.
    QObject::connect(&p.service, &DevService::socketConnected,
                     [&] { maxSockets = std::max(maxSockets, p.service.openSocketCount(terminal)); });

    QList<qint64> sent;
    // The variable reads as 0 when it is unset or not a number, which selects 6 rounds, that is 18
    // messages and the 3 of the last batch. A larger value makes a longer run without a rebuild.
    const int rounds = qEnvironmentVariableIntValue("TIDEWICK_FAULT_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TIDEWICK_FAULT_ROUNDS")
                           : 6;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            sent.append(p.service.queueText(terminal, u"r%1-%2"_s.arg(round).arg(i)));
        }
        QTest::qWait(20);
        // The flag alternates so that both ways of closing are used. A round takes about 70 ms and
        // a reconnect 300 ms, so several rounds pass while the receiver is away: their messages
        // wait at the service as pending and go out together on the next connection.
        p.service.closeSockets(terminal, round % 2 == 0);
        QTest::qWait(50);
    }
    // A last batch after the last drop arrives whole. The service pushes a delivery once: one that
    // was in flight when its link dropped stays "pushed" (its frame or its ack was lost with the
    // link), so only what was never pushed, or was acknowledged, is owed to the service.
    QList<qint64> last;
    for (int i = 0; i < 3; ++i) {
        last.append(p.service.queueText(terminal, u"last-%1"_s.arg(i)));
    }
    // A delivery the service does not know gives an empty status. It would not hold up the wait on
    // the earlier messages, but it fails the later check, which accepts only success or pushed.
    const auto status = [&](qint64 id) {
        const auto d = p.service.delivery(id);
        return d ? d->status : QString();
    };
    // The two groups have different goals. The last batch was queued after the final drop, so all
    // of it must succeed; of the earlier messages it is enough that none is still pending, because
    // one that was pushed into a dying link is not pushed again and would never become success.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const qint64 id : last) {
                if (status(id) != u"success") {
                    return false;
                }
            }
            for (const qint64 id : sent) {
                if (status(id) == u"pending") {
                    return false;
                }
            }
            return true;
        },
        tidewick::test::kPatienceMs));
    sent.append(last);
    QMap<qint64, int> ackCount;
    // Acknowledgements are counted per delivery: a success must have exactly one, and a delivery
    // left as pushed none. A count of 2 would mean that a reconnect repeated an acknowledgement.
    for (const auto& ack : p.service.acks()) {
        ++ackCount[ack.deliveryId];
    }
    for (const qint64 id : sent) {
        EXPECT_TRUE(status(id) == u"success" || status(id) == u"pushed")
            << id << " " << status(id).toStdString();
        EXPECT_EQ(ackCount.value(id), status(id) == u"success" ? 1 : 0) << id;
    }
    EXPECT_LE(maxSockets, 1);
    EXPECT_LE(p.c.openSocketCount(), 1);
    // The reconnect delay is 300 ms; 20 ms are allowed for the accuracy of timers and for the time
    // between the drop and the connection being noticed.
    for (qsizetype i = 1; i < connectTimes.size(); ++i) {
        EXPECT_GE(connectTimes[i] - connectTimes[i - 1], 280) << i;
    }
    // Every received message was recorded once.
    QMap<qint64, int> recorded;
    for (const MessageEntry& m : p.c.messages()) {
        ++recorded[m.deliveryId()];
    }
    for (const qint64 id : sent) {
        // Recorded once when acknowledged; one whose frame or ack was lost with a link at most once.
        if (status(id) == u"success") {
            EXPECT_EQ(recorded.value(id), 1) << id;
        } else {
            EXPECT_LE(recorded.value(id), 1) << id;
        }
    }
}

// The idle check runs every 50 ms and allows 400 ms without anything read, so a link that stays
// open but carries nothing is given up after roughly 400 to 450 ms. Nothing else would end it,
// since a stalled connection reports no error by itself.
TEST(Session, RefusedConnectionRetriesAndStalledLinkIsClosed) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    FaultRelay relay(service.port());
    ASSERT_NE(relay.start(), 0);
    ControllerTimings t = quickTimings();
    t.idleCheck = std::chrono::milliseconds(50);
    t.idleLimit = std::chrono::milliseconds(400);
    t.keepAlive = std::chrono::milliseconds(100000); // no keep-alive answers to keep the link busy
    ControllerFixture f(t);
    ReceiverController& c = *f.controller;
    // Pairing through the relay stores the relay's address, so the session takes the same way and
    // can be stalled there.
    runTask(c.enroll(service.createPairingCode(), relay.baseUrl()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    relay.setStalled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timesLogged(c, u"WebSocket 读空闲超时，准备重连"_s) > 0; },
                                tidewick::test::kPatienceMs));
    // The stall is lifted before the next wait because the new connection goes through the same
    // relay; its handshake would be held as well.
    relay.setStalled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
}

TEST(Session, RefusedConnectionIsRetriedAfterEachDelay) {
    ControllerFixture f(quickTimings());
    // The paired configuration is written directly, as no service is there to enroll with. The
    // listener is connected before load(), which starts the session loop, so that the first stages
    // are seen.
    runTask(f.store->saveConfig(AgentConfig{closedAddress(), u"t"_s, u"s"_s, true, {}}));
    QStringList stages;
    QObject::connect(f.controller.get(), &ReceiverController::changed, [&] {
        if (stages.isEmpty() || stages.last() != wordOf(f.controller->status().stage)) {
            stages.append(wordOf(f.controller->status().stage));
        }
    });
    // Counts one error line for each failed attempt. The first attempt comes at once and the
    // others 300 ms apart, so the third line can appear after about 600 ms at the earliest.
    const auto failures = [&] {
        int n = 0;
        for (const LogEntry& l : f.controller->logs()) {
            n += l.level() == u"error" && l.message().startsWith(u"连接失败"_s) ? 1 : 0;
        }
        return n;
    };
    QElapsedTimer clock;
    clock.start();
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures() >= 3; }, kPatienceMs));
    // One attempt at once, then one every 300 ms: never more than the delays allow.
    EXPECT_LE(failures(), 1 + clock.elapsed() / 300);
    EXPECT_TRUE(stages.contains(u"reconnecting"_s));
    EXPECT_FALSE(stages.contains(u"connected"_s));
}

// A reset must also end an attempt whose handshake is still under way. The relay holds the
// handshake, the reset comes in between, and then the relay lets it through: the answer arrives
// for a session that no longer exists.
TEST(Session, ResetWhileConnectingNeverShowsConnected) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    FaultRelay relay(service.port());
    ASSERT_NE(relay.start(), 0);
    ControllerFixture f(quickTimings());
    ReceiverController& c = *f.controller;
    // Pair directly at the service, then hold the session's handshake in the stalled relay.
    runTask(c.enroll(service.createPairingCode(), service.baseUrl().toString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    runTask(c.resetEnrollment());
    relay.setStalled(true);
    runTask(f.store->saveConfig(AgentConfig{relay.baseUrl(), u"tid000000000000000"_s, u"s"_s, true, {}}));
    // The service knows this terminal, so the held handshake would succeed if the receiver still
    // wanted it. With an unknown terminal a refusal could hide a connection that outlived the
    // reset.
    service.registerTerminal(u"tid000000000000000"_s, u"s"_s);
    // A second receiver whose load() meets the stalled relay from its first attempt. The first one
    // was reset above and opens no session any more.
    ControllerFixture g(quickTimings());
    runTask(g.store->saveConfig(AgentConfig{relay.baseUrl(), u"tid000000000000000"_s, u"s"_s, true, {}}));
    QStringList stages;
    QObject::connect(g.controller.get(), &ReceiverController::changed,
                     [&] { stages.append(wordOf(g.controller->status().stage)); });
    QSignalSpy told(&g.controller->sessionFeature(), &SessionFeature::connectionChanged);
    runTask(g.controller->load());
    // An accepted connection at the relay shows that the attempt has left the receiver; since the
    // relay passes nothing on, the stage must still be connecting when the reset follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.accepted() > 0; }, tidewick::test::kPatienceMs));
    EXPECT_EQ(g.controller->status().stage, SessionStage::Connecting);
    runTask(g.controller->resetEnrollment());
    relay.setStalled(false);
    // Twice the reconnect delay, so both the late handshake and a loop that had gone on would have
    // shown themselves by now.
    QTest::qWait(600);
    EXPECT_FALSE(stages.contains(u"connected"_s));
    EXPECT_EQ(g.controller->status().stage, SessionStage::Unbound);
    // The session never told of a connection either, and it ended with the reset.
    ASSERT_EQ(told.size(), 2);
    // The spy keeps the arguments as variants in the order of the signal: index 0 is whether it is
    // connected, index 1 the optional stage. The expected pair is (false, connecting) from the
    // start and (false, no stage) from the reset.
    const auto toldStage = [&](qsizetype i) { return told.at(i).at(1).value<std::optional<SessionStage>>(); };
    EXPECT_FALSE(told.at(0).at(0).toBool());
    EXPECT_EQ(toldStage(0), SessionStage::Connecting);
    EXPECT_FALSE(told.at(1).at(0).toBool());
    EXPECT_EQ(toldStage(1), std::nullopt);
    EXPECT_FALSE(g.controller->sessionFeature().connected());
    EXPECT_EQ(g.controller->openSocketCount(), 0);
    // The handshake the relay let through late may reach the service; its socket goes again.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return service.openSocketCount(u"tid000000000000000"_s) == 0; }, kPatienceMs));
}

TEST(Session, TellsItsConnectionAsItChangesAfterTheStatus) {
    Paired p;
    SessionFeature& session = p.c.sessionFeature();
    // One signal as a value, so that a whole sequence can be compared at once and a missing,
    // repeated or misplaced change shows in a single check.
    struct Told {
        bool connected;
        std::optional<SessionStage> stage;
        bool operator==(const Told&) const = default;
    };
    QList<Told> told;
    QObject::connect(&session, &SessionFeature::connectionChanged, &session,
                     [&](bool connected, std::optional<SessionStage> stage) {
                         told.append({connected, stage});
                         // Session and arguments must agree inside the handler. The receiver's
                         // status is compared only when there is a stage, because at a reset the
                         // session reports its end before the pairing is dropped and the status
                         // follows.
                         EXPECT_EQ(session.connected(), connected);
                         EXPECT_EQ(session.stage(), stage);
                         if (stage) {
                             // The receiver's status has taken the change already.
                             EXPECT_EQ(p.c.status().stage, *stage);
                             EXPECT_EQ(p.c.status().wsConnected, connected);
                         }
                     });
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(session.stage(), std::nullopt);

    p.pair();
    EXPECT_EQ(told, (QList<Told>{{false, SessionStage::Connecting}, {true, SessionStage::Connected}}));
    EXPECT_TRUE(session.loopRunning());

    // A drop by the service: told once per change, back to connected after the delay.
    told.clear();
    // The number returned is that of the sockets closed, so it also confirms that one was open.
    // The drop must then give exactly three reports: reconnecting as soon as the link is gone,
    // connecting after the delay, and connected.
    EXPECT_EQ(p.service.closeSockets(p.terminal()), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() >= 3; }, kPatienceMs));
    EXPECT_EQ(told, (QList<Told>{{false, SessionStage::Reconnecting},
                                 {false, SessionStage::Connecting},
                                 {true, SessionStage::Connected}}));

    // Reset ends the loop: told at once, and nothing follows.
    told.clear();
    runTask(p.c.resetEnrollment());
    EXPECT_EQ(told, (QList<Told>{{false, std::nullopt}}));
    EXPECT_FALSE(session.loopRunning());
    QTest::qWait(500); // longer than the reconnect delay
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(session.openSocketCount(), 0);
}

namespace {

// A session peer that sends raw frames, for frames the stand-in service never sends.
struct RawPeer {
    // The server takes a connection without checking path or credentials, so the tests can use a
    // stored configuration with made-up values such as "t" and "s".
    QWebSocketServer server{u"raw"_s, QWebSocketServer::NonSecureMode};
    // Guarded pointers, which become null when a socket is deleted, for instance together with the
    // server.
    QList<QPointer<QWebSocket>> sockets;
    QStringList received;
    // A null string means that nothing is sent on connecting. The frame goes out on each
    // connection, so a receiver that reconnects because of it meets it again.
    QString firstFrame;
    int connections = 0;

    RawPeer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* s = server.nextPendingConnection();
            ++connections;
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

// A text message (textId) and a file message (fileId) whose acknowledgements could not be sent.
void expectAckFailures(ReceiverController& c, qint64 textId, qint64 fileId) {
    // A message that is not there yet comes back as an empty entry whose status is not "failed",
    // so the wait below simply goes on until it appears.
    const auto byDelivery = [&](qint64 id) {
        for (const MessageEntry& m : c.messages()) {
            if (m.deliveryId() == id) {
                return m;
            }
        }
        return MessageEntry();
    };
    // Waiting for the file message is enough, because it was sent after the text and is handled
    // behind it: once it has failed, the text has its final status too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return byDelivery(fileId).status() == u"failed"; }, kPatienceMs));
    const QString reason = u"当前未连接到服务端"_s;
    EXPECT_EQ(byDelivery(textId).status(), u"failed"_s);
    EXPECT_EQ(byDelivery(textId).statusDetail(), u"发送 ack 失败："_s + reason);
    EXPECT_EQ(byDelivery(fileId).statusDetail(), u"发送 ack 失败："_s + reason);
    QStringList lines;
    for (const LogEntry& l : c.logs()) {
        lines.append(l.level() + u":"_s + l.message());
    }
    EXPECT_TRUE(lines.contains(u"error:ack 发送失败 delivery_id=%1 err=%2"_s.arg(textId).arg(reason)));
    EXPECT_TRUE(
        lines.contains(u"error:文件消息 ack 发送失败 delivery_id=%1 err=%2"_s.arg(fileId).arg(reason)));
    // The space after the number keeps one id from matching a longer one that begins the same way,
    // and leaving out the start of the line covers both wordings, with and without "文件消息".
    EXPECT_FALSE(lines.join(u'\n').contains(u"ack 已发送 delivery_id=%1 "_s.arg(textId)));
    EXPECT_FALSE(lines.join(u'\n').contains(u"ack 已发送 delivery_id=%1 "_s.arg(fileId)));
}

} // namespace

// Covers a text that is not JSON and three frames with a field of the wrong type. Such a frame is
// not skipped but ends the session, and it leaves neither a message nor an acknowledgement.
TEST(Frames, UndecodableFramesEndTheSessionAndReconnect) {
    const QString frames[] = {u"not json"_s, uR"({"type": 5})"_s, uR"({"type":"paste","body":7})"_s,
                              uR"({"type":"paste","auto_enter":"yes"})"_s};
    for (const QString& frame : frames) {
        RawPeer peer;
        peer.firstFrame = frame;
        ControllerFixture f(quickTimings());
        runTask(f.store->saveConfig(AgentConfig{peer.url(), u"t"_s, u"s"_s, true, {}}));
        runTask(f.controller->load());
        // A second connection is the proof that the frame ended the first session and that the
        // loop went on after it instead of giving up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections >= 2; }, tidewick::test::kPatienceMs))
            << frame.toStdString();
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
    runTask(f.store->saveConfig(AgentConfig{peer.url(), u"t"_s, u"s"_s, true, {}}));
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().stage == SessionStage::Connected; },
                                tidewick::test::kPatienceMs));
    QWebSocket* s = peer.sockets.first();
    // Valid JSON that is not an object is passed over: the pong sent next on the same socket still
    // arrives, so the session survived it.
    s->sendTextMessage(u"[1,2]"_s);
    s->sendTextMessage(uR"({"type":"pong"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().lastEvent == u"收到 pong"; },
                                tidewick::test::kPatienceMs));
    s->sendTextMessage(uR"({"hello":1})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->logs().first().message() == u"忽略未知帧 type="; },
                                tidewick::test::kPatienceMs));
    EXPECT_EQ(f.controller->logs().first().level(), u"debug"_s);
    // A paste without options, a fractional id, a blank body and a "file" without a name.
    s->sendTextMessage(uR"({"type":"paste","delivery_id":12.9,"body":"   ","content_type":"image/png"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.received.isEmpty(); }, tidewick::test::kPatienceMs));
    // The fraction of the id is cut off, not rounded: 12.9 is acknowledged as 12. The single call
    // to the processor shows that a frame with a file's content type but no file name is handled
    // as text, blanks and all.
    EXPECT_EQ(peer.received.first(), uR"({"type":"ack","delivery_id":12,"ok":true,"error":""})"_s);
    ASSERT_EQ(f.delivery->calls.size(), 1);
    // What applies when a frame names no options: Ctrl+Shift+V, followed by Enter.
    EXPECT_EQ(f.delivery->calls[0].options.pasteShortcut, u"ctrl_shift_v"_s);
    EXPECT_TRUE(f.delivery->calls[0].options.autoEnter);
    EXPECT_EQ(f.controller->messages().first().statusDetail(), u"处理成功并已发送 ack"_s);
    // The same frame twice: two messages, two acknowledgements. A 10 MB text frame is handled too.
    const QString big = QString(10 * 1024 * 1024 / 3, u'字'); // 10 MB of UTF-8
    // The id is no key for dropping repeats on this path: each frame is delivered, recorded and
    // acknowledged by itself, even when the same id comes twice on one connection.
    s->sendTextMessage(uR"({"type":"paste","delivery_id":40,"body":"a","paste_shortcut":"CTRL_V"})"_s);
    s->sendTextMessage(uR"({"type":"paste","delivery_id":40,"body":"a","paste_shortcut":"CTRL_V"})"_s);
    s->sendTextMessage(u"{\"type\":\"paste\",\"delivery_id\":41,\"body\":\""_s + big + u"\"}"_s);
    // Four acknowledgements in all: one for id 12, two for id 40 and one for id 41. When the count
    // is not reached, the message shows the log with each line cut to 200 characters, so the large
    // text does not flood the output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.received.size() == 4; }, tidewick::test::kPatienceMs))
        << peer.received.size() << " acks; log: " << [&] {
               QStringList lines;
               for (const LogEntry& l : f.controller->logs()) {
                   lines.append(l.message().left(200));
               }
               return lines.join(u" | "_s).toStdString();
           }();
    // Shortcut names are matched with their case: "CTRL_V" is not recognised, and the default
    // Ctrl+Shift+V is used instead of plain Ctrl+V.
    EXPECT_EQ(f.delivery->calls[1].options.pasteShortcut, u"ctrl_shift_v"_s);
    EXPECT_EQ(f.delivery->calls[3].text.size(), big.size());
    EXPECT_EQ(f.controller->messages().size(), 4);

    // The socket closes under a delivery: neither its acknowledgement nor the one of the file
    // message behind it can be sent, and both messages say so.
    f.delivery->hold = true;
    // The processor holds this text, so the file message behind it has to wait. That keeps both
    // acknowledgements unsent while the socket closes.
    s->sendTextMessage(uR"({"type":"paste","delivery_id":50,"body":"b"})"_s);
    s->sendTextMessage(
        uR"({"type":"paste","delivery_id":51,"content_type":"application/pdf","file_name":"a.pdf"})"_s);
    s->close();
    // Both conditions are needed before the release: the delivery must have begun, and the
    // receiver must have dropped its socket. Released earlier, the acknowledgement could still go
    // out on the open link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivery->holding() && f.controller->openSocketCount() == 0; },
                                kPatienceMs));
    f.delivery->release();
    expectAckFailures(*f.controller, 50, 51);
    for (const QString& ack : peer.received) {
        EXPECT_FALSE(ack.contains(u"\"delivery_id\":50"_s) || ack.contains(u"\"delivery_id\":51"_s))
            << ack.toStdString();
    }
}

// The other way of losing the link, where the web socket reports itself connected but takes no
// data. Asking for the state of the socket is not enough then; the sending itself has to be
// checked, or the message would be recorded as acknowledged.
TEST(Frames, AckOnASocketThatOnlyClaimsToBeOpenFails) {
    RawPeer peer;
    ControllerFixture f(quickTimings());
    // Manual copy: the hint to paste by hand is shown although the acknowledgement fails.
    runTask(f.store->saveConfig(AgentConfig{peer.url(), u"t"_s, u"s"_s, true, DeliveryMode::ManualCopy}));
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().stage == SessionStage::Connected; },
                                kPatienceMs));
    // Reaches the receiver's own socket through the object tree: the web socket is a direct child
    // of the session feature, and the TCP socket lies somewhere below it. A change of these
    // parents makes the lookup return null and stops the test here.
    auto* client =
        f.controller->sessionFeature().findChild<QWebSocket*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(client, nullptr);
    auto* link = client->findChild<QTcpSocket*>();
    ASSERT_NE(link, nullptr);
    f.delivery->hold = true;
    // Counts the frames at the receiver's end. Both must have arrived before the link is cut,
    // otherwise the file message would be lost with it and never recorded.
    QSignalSpy arrived(client, &QWebSocket::textMessageReceived);
    QWebSocket* s = peer.sockets.first();
    s->sendTextMessage(uR"({"type":"paste","delivery_id":60,"body":"b"})"_s);
    s->sendTextMessage(
        uR"({"type":"paste","delivery_id":61,"content_type":"image/png","file_name":"p.png"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == 2 && f.delivery->holding(); }, kPatienceMs));
    // The connection underneath goes away without the web socket hearing of it: it still reports
    // itself connected, and a send takes nothing.
    link->blockSignals(true);
    link->abort();
    // With its signals blocked, the TCP socket cannot report the abort. This line confirms the
    // situation the test is about; if the web socket had noticed, the rest would only repeat the
    // closed-socket case.
    ASSERT_EQ(client->state(), QAbstractSocket::ConnectedState);
    f.delivery->release();
    expectAckFailures(*f.controller, 60, 61);
    EXPECT_EQ(f.notifications->shown, (QStringList{u"b"_s}));
}

// Checks both sides of the spacing between history writes: a frame that is handled quickly costs
// one write, with its final status, while a delivery that hangs does not keep the received message
// out of the file for longer than the spacing.
TEST(Frames, AFrameReachesTheHistoryFileOnceHandledAndAHungDeliveryWithinTheSpacing) {
    constexpr int spacingMs = 1000;
    RawPeer peer;
    ControllerTimings t = quickTimings();
    t.stateSaveSpacing = std::chrono::milliseconds(spacingMs);
    ControllerFixture f(t);
    runTask(f.store->saveConfig(AgentConfig{peer.url(), u"t"_s, u"s"_s, true, {}}));
    runTask(f.controller->load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->status().stage == SessionStage::Connected; },
                                kPatienceMs));
    // Reads the stored state anew at each call, so it tells what a restart would find and not what
    // is in memory. An empty string means that the message is not stored yet.
    const auto savedStatus = [&](qint64 deliveryId) {
        const ReceiverPersistedState saved = runTask(f.store->loadState());
        for (const MessageEntry& m : saved.messages) {
            if (m.deliveryId() == deliveryId) {
                return m.status();
            }
        }
        return QString();
    };
    // The last write of the start (at most one spacing after its last change) lies a spacing back.
    QTest::qWait(2 * spacingMs + 100);
    QWebSocket* s = peer.sockets.first();

    // A frame handled within the spacing: nothing written halfway, one write with its final status.
    const int before = f.store->stateWritesDone();
    f.delivery->hold = true;
    s->sendTextMessage(uR"({"type":"paste","delivery_id":70,"body":"a"})"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.delivery->holding(); }, kPatienceMs));
    QTest::qWait(100);
    EXPECT_EQ(f.store->stateWritesDone(), before);
    f.delivery->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedStatus(70) == u"done"; }, kPatienceMs));
    EXPECT_EQ(peer.received.size(), 1);
    EXPECT_EQ(f.store->stateWritesDone() - before, 1);

    // A delivery that hangs: the received message is in the file after the spacing all the same.
    QTest::qWait(2 * spacingMs + 100);
    f.delivery->hold = true;
    s->sendTextMessage(uR"({"type":"paste","delivery_id":71,"body":"b"})"_s);
    // The status "processing" can only come from a write made while the delivery was still held; a
    // write after the release would show "done". Three spacings are allowed, although one should
    // be enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedStatus(71) == u"processing"; }, spacingMs * 3));
    EXPECT_TRUE(f.delivery->holding());
    f.delivery->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return savedStatus(71) == u"done"; }, kPatienceMs));
}

TEST(Frames, UncertainFocusAsksToPasteByHand) {
    // The detail names Enter only when it was pressed, and typing when the text was typed.
    struct Case {
        bool autoEnter;
        DeliveryMode mode;
        QString detail;
    };
    const Case cases[] = {
        {true, DeliveryMode::AutoPaste, u"已尝试自动粘贴并回车；如果没有粘贴成功，请手动按 Ctrl+V"_s},
        {false, DeliveryMode::AutoPaste, u"已尝试自动粘贴；如果没有粘贴成功，请手动按 Ctrl+V"_s},
        {false, DeliveryMode::TypeText, u"已尝试自动输入；如果没有输入成功，请手动按 Ctrl+V"_s},
        {true, DeliveryMode::TypeText, u"已尝试自动输入并回车；如果没有输入成功，请手动按 Ctrl+V"_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.detail.toStdString());
        // A new service and receiver for each case, so the checks on the first message, the first
        // acknowledgement and the list of hints see nothing of the case before.
        Paired p;
        p.pair();
        runTask(p.c.setDeliveryMode(test.mode));
        QSignalSpy acks(&p.service, &DevService::ackReceived);
        // The processor reports success, but with the flag that asks for a paste by hand. The
        // delivery still counts as done and is acknowledged as ok; the uncertainty appears only in
        // the detail and in the hint.
        p.f.delivery->pasteResult = DeliveryResult{true, false, true, QString()};
        const qint64 id = p.service.queueText(p.terminal(), u"焦点不明"_s, {}, test.autoEnter);
        ASSERT_TRUE(acks.wait(kPatienceMs));
        EXPECT_EQ(acks[0][0].toLongLong(), id);
        EXPECT_TRUE(acks[0][1].toBool());
        const MessageEntry m = p.c.messages().first();
        EXPECT_EQ(m.deliveryId(), id);
        EXPECT_EQ(m.status(), u"done"_s);
        EXPECT_EQ(m.statusDetail(), test.detail);
        EXPECT_EQ(p.f.notifications->shown, (QStringList{u"焦点不明"_s}));
        EXPECT_TRUE(p.logTexts().contains(u"info:ack 已发送 delivery_id=%1 ok=true"_s.arg(id)));
    }
}

// Takes the result by value, so the tables below can build it from a short initialiser list and
// add the note without a named variable for each case.
static DeliveryResult withNote(DeliveryResult result, const QString& note) {
    result.pasteNote = note;
    return result;
}

TEST(Frames, ConfirmedOrNotEditableFocusSetsStatusAndHint) {
    struct Case {
        const char* name;
        DeliveryResult result;
        QString status;
        QStringList hintReasons; // "" for the plain hint
        int hints;
    };
    // The processor's own words about the focus are carried into both the history detail and the
    // hint, so the same string is used for the input and for the expected texts.
    const QString role = u"焦点控件不可编辑 role=push button"_s;
    const Case cases[] = {
        {"confirmed editable",
         withNote({true, false, false, u"焦点控件可编辑 role=text"_s}, u"按终端设置使用 Ctrl+V"_s),
         u"处理成功并已发送 ack"_s,
         {},
         0},
        {"focused but not editable",
         withNote({true, false, true, role, true}, u"按规则 class=Sakura（内置）使用 Ctrl+Shift+V"_s),
         u"已尝试自动粘贴，但焦点控件不可编辑 role=push button；请点击目标输入框后按 Ctrl+V"_s,
         {u"焦点控件不可编辑 role=push button，文本可能没有粘贴进去。"_s},
         1},
    };
    for (const Case& c : cases) {
        Paired p;
        p.pair();
        QSignalSpy acks(&p.service, &DevService::ackReceived);
        p.f.delivery->pasteResult = c.result;
        p.service.queueText(p.terminal(), u"焦点"_s);
        ASSERT_TRUE(acks.wait(kPatienceMs)) << c.name;
        EXPECT_TRUE(acks[0][1].toBool()) << c.name;
        const MessageEntry m = p.c.messages().first();
        EXPECT_EQ(m.status(), u"done"_s) << c.name;
        EXPECT_EQ(m.statusDetail(), c.status) << c.name;
        // For a case without hints the wait is over at once, since a size of 0 already meets it;
        // the exact comparison after it then catches a hint that should not be there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.f.notifications->shown.size() >= c.hints; }, kPatienceMs));
        EXPECT_EQ(p.f.notifications->shown.size(), c.hints) << c.name;
        EXPECT_EQ(p.f.notifications->reasons, c.hintReasons) << c.name;
        // The processor got the paste rules, and the chord it names is in the run log.
        ASSERT_EQ(p.f.delivery->calls.size(), 1) << c.name;
        EXPECT_EQ(p.f.delivery->calls.first().options.pasteRules, builtInPasteRules()) << c.name;
        EXPECT_TRUE(p.logTexts().contains(u"info:粘贴方式 delivery_id=%1 "_s.arg(m.deliveryId()) +
                                          c.result.pasteNote))
            << c.name;
    }
}

TEST(Frames, NoWayToSendKeysCopiesAndSaysWhy) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    const QString reason = u"合成器不提供虚拟键盘协议，桌面也没有可用的远程桌面门户"_s;
    // The second flag says that the text was only copied. Together with a reason it gives the
    // status copied and an acknowledgement that is still ok, because the text did reach the user's
    // clipboard.
    p.f.delivery->pasteResult = DeliveryResult{true, true, false, reason};
    const qint64 id = p.service.queueText(p.terminal(), u"只能复制"_s);
    ASSERT_TRUE(acks.wait(kPatienceMs));
    EXPECT_TRUE(acks[0][1].toBool());
    const MessageEntry m = p.c.messages().first();
    EXPECT_EQ(m.status(), u"copied"_s);
    EXPECT_EQ(m.statusDetail(), u"已复制到剪贴板；无法自动粘贴："_s + reason +
                                    u"。请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
    EXPECT_EQ(p.f.notifications->shown, (QStringList{u"只能复制"_s}));
    // The hint uses a shorter sentence than the history: it names the reason but leaves out the
    // instructions that the history detail adds after it.
    const QString hintReason = u"无法自动粘贴："_s + reason + u"。"_s;
    EXPECT_EQ(p.f.notifications->reasons, (QStringList{hintReason}));
    EXPECT_TRUE(p.logTexts().contains(u"warn:无法自动粘贴 delivery_id=%1 原因："_s.arg(id) + reason));

    // In manual-copy mode the hint carries no reason: the user chose it.
    runTask(p.c.setDeliveryMode(DeliveryMode::ManualCopy));
    p.service.queueText(p.terminal(), u"手动"_s);
    ASSERT_TRUE(acks.wait(kPatienceMs));
    // One entry for each hint, in order. The second is empty, and it compares equal to a null
    // string, so only the absence of a reason is checked.
    EXPECT_EQ(p.f.notifications->reasons, (QStringList{hintReason, QString()}));
    EXPECT_EQ(p.c.messages().first().status(), u"copied"_s);
}

// The local history starts with one delivery already known and one hidden by the user; a third is
// known only to the service. The sync must add the new one, complete the known one and leave the
// hidden one out.
TEST(HistorySync, MergesNewAndUpdatedItemsAndKeepsHiddenOnesAway) {
    DevService service({.port = 0});
    ASSERT_NE(service.start(), 0);
    service.registerTerminal(u"tid"_s, u"sec"_s);
    const qint64 text1 = service.queueText(u"tid"_s, u"离线消息"_s);
    const qint64 hidden = service.queueText(u"tid"_s, u"已删除"_s);
    const qint64 file = service.queueFile(u"tid"_s, u"a.txt"_s, "abc");
    // One refused session attempt, then the loop rests, so that only the sync writes logs and saves.
    ControllerTimings timings = quickTimings();
    // With an hour until the next attempt, the loop adds no log lines or saves during the test, so
    // the comparisons of counts further down concern the sync alone.
    timings.reconnectDelay = std::chrono::hours(1);
    ControllerFixture f(timings);
    // The local history already has the file delivery as a text message, and the hidden id.
    MessageEntry::Fields local;
    // Stored as a failed text message with an old time, so each field the sync might overwrite
    // differs from what the service holds for the same delivery.
    local.id = 1;
    local.deliveryId = file;
    local.body = u"旧正文"_s;
    local.receivedAt = u"2020-01-01T00:00:00.000"_s;
    local.day = u"2020-01-01"_s;
    local.status = u"failed"_s;
    f.writeState(ReceiverPersistedState{{MessageEntry(local)}, {}, {hidden}});
    // Paired, but the service refuses the session, so the deliveries stay pending there.
    service.failNext(u"/api/agent/ws"_s, 1000, 401, u"拒绝"_s);
    runTask(f.store->saveConfig(AgentConfig{service.baseUrl().toString(), u"tid"_s, u"sec"_s, true, {}}));
    ReceiverController& c = *f.controller;
    runTask(c.load());
    // The refused attempt has to be over before the sync starts; its error line would otherwise be
    // logged in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.status().stage == SessionStage::Reconnecting; }, kPatienceMs));
    runTask(c.syncServerMessages());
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
    const MessageEntry updated = *byDelivery(file);
    // The local outcome and time win over the service's, since they tell what happened on this
    // machine; only the file details that were missing are taken over.
    EXPECT_EQ(updated.status(), u"failed"_s);
    EXPECT_EQ(updated.receivedAt(), u"2020-01-01T00:00:00.000"_s);
    EXPECT_EQ(updated.fileName(), u"a.txt"_s);
    EXPECT_TRUE(updated.isFile());
    // A sync that both adds and completes messages logs only the line about the added ones. The
    // line that starts with "已更新" belongs to a sync that completes messages without adding any.
    bool addedLine = false;
    for (const LogEntry& l : c.logs()) {
        addedLine = addedLine || l.message().startsWith(u"已从服务端同步 "_s);
        EXPECT_FALSE(l.message().startsWith(u"已更新 "_s));
    }
    EXPECT_TRUE(addedLine);
    EXPECT_EQ(f.savedState().messages, c.messages());
    // Nothing new: no save, no log line.
    const qsizetype logs = c.logs().size();
    const int writes = f.store->stateWritesDone();
    runTask(c.syncServerMessages());
    EXPECT_EQ(c.logs().size(), logs);
    (void)f.savedState(); // lands a save if one was asked for
    EXPECT_EQ(f.store->stateWritesDone(), writes);

    // A refused answer changes nothing.
    service.failNext(u"/api/agent/deliveries"_s, 1, 401, u"未授权"_s);
    const auto before = c.messages();
    runTask(c.syncServerMessages());
    EXPECT_EQ(c.messages(), before);
}

namespace {

// A paired controller whose service answers the delivery history with a scripted body. Its session
// attempt is refused once and the loop then rests, so only the sync logs and saves.
struct ScriptedHistory {
    ScriptedServer server;
    // The lambda is called at once, so the changed timings are ready when the fixture, and the
    // controller inside it, is built; the reference below depends on that fixture.
    ControllerFixture f{[] {
        ControllerTimings t = quickTimings();
        t.reconnectDelay = std::chrono::hours(1);
        return t;
    }()};
    ReceiverController& c = *f.controller;

    // The server has to listen first, because its address goes into the configuration. History and
    // configuration are both written before load(), which reads them and starts the session loop;
    // the wait then lets the one refused attempt pass.
    void start(const ReceiverPersistedState& local) {
        ASSERT_NE(server.start(), 0);
        f.writeState(local);
        f.writeConfig(AgentConfig{server.baseUrl(), u"tid"_s, u"sec"_s, true, {}});
        f.load();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return c.status().stage == SessionStage::Reconnecting; }, kPatienceMs));
    }
    // Can be called again in the same test to give the next sync a different history.
    void answer(const QJsonArray& deliveries) {
        server.answerJson("GET", u"/api/agent/deliveries"_s, 200,
                          QJsonDocument(QJsonObject{{u"deliveries"_s, deliveries}}).toJson());
    }
    std::optional<MessageEntry> byDelivery(qint64 id) const {
        for (const MessageEntry& m : c.messages()) {
            if (m.deliveryId() == id) {
                return m;
            }
        }
        return std::nullopt;
    }
    int linesStartingWith(const QString& prefix) const {
        int n = 0;
        for (const LogEntry& l : c.logs()) {
            n += l.message().startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
};

// Seconds since the epoch of a local date-time.
qint64 secondsAt(const QString& localIso) {
    // The text has no zone, so it is read as local time, the same kind of time the local history
    // uses. The order of service and local messages therefore does not depend on the machine's
    // zone.
    return QDateTime::fromString(localIso, Qt::ISODate).toSecsSinceEpoch();
}

} // namespace

TEST(HistorySync, MapsStatusesKeepsTheNewestAndSkipsUnusableTimes) {
    ScriptedHistory h;
    // 1500 local messages of 2024, oldest last.
    QList<MessageEntry> local;
    // Entry i lies i minutes after the start of 2024 and has the delivery id 100000 + i. Counting
    // down puts the newest first, the order the history keeps, and the high ids cannot meet the
    // service's 1 to 1000.
    for (int i = 1500; i >= 1; --i) {
        local.append(
            message(i, QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i * 60).toString(Qt::ISODateWithMs),
                    u"done"_s, 100000 + i));
    }
    h.start(ReceiverPersistedState{local, {}, {}});

    // A time in 2025, later than each local entry, so the limit on the history removes local
    // messages and none of the service's.
    const qint64 base = secondsAt(u"2025-05-01T08:00:00"_s);
    QJsonArray deliveries;
    // The service's status words, with and without an error text.
    const std::tuple<QString, std::optional<QString>, QString, QString> statuses[] = {
        {u"success"_s, std::nullopt, u"done"_s, u"来自服务端历史记录"_s},
        {u"failed"_s, u"目标窗口不可用"_s, u"failed"_s, u"目标窗口不可用"_s},
        {u"pushed"_s, std::nullopt, u"processing"_s, u"来自服务端历史记录"_s},
        {u"pending"_s, std::nullopt, u"received"_s, u"来自服务端历史记录"_s},
        {u"exploded"_s, std::nullopt, u"received"_s, u"来自服务端历史记录"_s},
        {QString(), std::nullopt, u"received"_s, u"来自服务端历史记录"_s},
    };
    // The six cases of the table get the ids 1 to 6. An error text replaces the general detail; an
    // unknown status word and a missing one both end as received.
    qint64 id = 1;
    for (const auto& [status, errorText, localStatus, detail] : statuses) {
        QJsonObject d{{u"id"_s, id}, {u"created_at"_s, base + id}, {u"body"_s, u"s%1"_s.arg(id)}};
        // A null status leaves the field out of the object altogether, which is the case of an
        // answer without it; an empty string would be a different input.
        if (!status.isNull()) {
            d.insert(u"status"_s, status);
        }
        if (errorText) {
            d.insert(u"error_text"_s, *errorText);
        }
        deliveries.append(d);
        ++id;
    }
    // One delivery stamped in milliseconds (a year far past 9999) among them, then 994 more.
    deliveries.append(QJsonObject{{u"id"_s, 999999}, {u"created_at"_s, base * 1000}, {u"body"_s, u"ms"_s}});
    // Continues with the ids 7 to 1000, which are 994 deliveries. With the six above that makes
    // the 1000 named in the log line; the one with the unusable time is not counted.
    for (; id <= 1000; ++id) {
        deliveries.append(
            QJsonObject{{u"id"_s, id}, {u"created_at"_s, base + id}, {u"status"_s, u"success"_s}});
    }
    h.answer(deliveries);
    runTask(h.c.syncServerMessages());

    qint64 n = 1;
    for (const auto& [status, errorText, localStatus, detail] : statuses) {
        const auto m = h.byDelivery(n++);
        ASSERT_TRUE(m.has_value()) << status.toStdString();
        EXPECT_EQ(m->status(), localStatus) << status.toStdString();
        EXPECT_EQ(m->statusDetail(), detail) << status.toStdString();
    }
    EXPECT_FALSE(h.byDelivery(999999).has_value());
    EXPECT_EQ(
        timesLogged(h.c, u"跳过创建时间无效的历史消息 delivery_id=999999 created_at=%1"_s.arg(base * 1000)),
        1);
    EXPECT_EQ(timesLogged(h.c, u"已从服务端同步 1000 条历史消息"_s), 1);
    // 2500 after merging: the newest 2000 stay (every service item and the newest 1000 local ones),
    // and that is what is saved.
    ASSERT_EQ(h.c.messages().size(), 2000);
    // Of the 1500 local and 1000 service messages the 500 oldest go. Those are the local entries 1
    // to 500, so 100501 is the oldest that stays and 100500 the newest that is dropped.
    EXPECT_TRUE(h.byDelivery(1000).has_value());
    EXPECT_TRUE(h.byDelivery(100000 + 501).has_value());
    EXPECT_FALSE(h.byDelivery(100000 + 500).has_value());
    EXPECT_EQ(h.f.savedState().messages, h.c.messages());

    // The same answer again: nothing new, no line (the skipped item is reported once), no save.
    const qsizetype lines = h.c.logs().size();
    const int writes = h.f.store->stateWritesDone();
    runTask(h.c.syncServerMessages());
    EXPECT_EQ(h.c.logs().size(), lines);
    (void)h.f.savedState();
    EXPECT_EQ(h.f.store->stateWritesDone(), writes);

    // A text message that turns out to carry a file gains the file's details and keeps its own time
    // and status; the line says what was updated.
    const MessageEntry before = *h.byDelivery(3);
    // Delivery 3 came in as "pushed" and is stored as processing. The service now says success and
    // gives a different creation time, yet status, time and local id must stay; only the file
    // details are new, and the body becomes the text shown for a file.
    h.answer({QJsonObject{{u"id"_s, 3},
                          {u"created_at"_s, base},
                          {u"content_type"_s, u"application/pdf"_s},
                          {u"file_name"_s, u"r.pdf"_s},
                          {u"file_size"_s, 2048},
                          {u"download_url"_s, u"https://files.example/r.pdf"_s},
                          {u"status"_s, u"success"_s}}});
    runTask(h.c.syncServerMessages());
    const MessageEntry after = *h.byDelivery(3);
    EXPECT_TRUE(after.isFile());
    EXPECT_EQ(after.body(), u"[文件] r.pdf"_s);
    EXPECT_EQ(after.fileSize(), 2048);
    EXPECT_EQ(after.receivedAt(), before.receivedAt());
    EXPECT_EQ(after.status(), before.status());
    EXPECT_EQ(after.id(), before.id());
    EXPECT_EQ(timesLogged(h.c, u"已更新 1 条消息的附件信息"_s), 1);
    EXPECT_EQ(h.f.savedState().messages, h.c.messages());
}

// Typing a long text takes time, so a newer paste must be able to stop it. The processor learns of
// that through a callable in its options, which it can ask again and again while it types.
TEST(Frames, TypingModeOptionsAndANewPasteFrameInterruptsTheTyping) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    p.service.setPushWindow(2); // the next frame arrives while the first is being typed
    runTask(p.c.setDeliveryMode(DeliveryMode::TypeText));
    EXPECT_TRUE(p.logTexts().contains(u"info:本地处理模式已切换为：模拟键入"_s));

    p.f.delivery->hold = true;
    const qint64 first = p.service.queueText(p.terminal(), u"正在键入的长文本"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.f.delivery->holding(); }, kPatienceMs));
    // A copy of the options is kept, but its callable still reads the live state, so the test can
    // ask the question of the delivery that is being held.
    const DeliveryOptions options = p.f.delivery->calls[0].options;
    EXPECT_TRUE(options.typeText);
    EXPECT_FALSE(options.manualCopy);
    EXPECT_TRUE(options.keepOutOfClipboardHistory);
    ASSERT_TRUE(options.interrupted);
    EXPECT_EQ(options.interrupted(), TypingStop::NotStopped);
    const qint64 second = p.service.queueText(p.terminal(), u"新消息"_s);
    // The answer changes as soon as the second frame arrives, although that frame is not handled
    // until the first delivery ends.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return options.interrupted() == TypingStop::NewMessage; }, kPatienceMs));
    p.f.delivery->release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return acks.size() == 2; }, kPatienceMs));
    // Acknowledgements keep the order of the frames: the interrupted delivery first, with ok=false
    // and the reason, then the new one.
    EXPECT_EQ(acks[0][0].toLongLong(), first);
    EXPECT_FALSE(acks[0][1].toBool());
    EXPECT_EQ(acks[0][2].toString(), u"模拟键入被新消息打断"_s);
    EXPECT_EQ(acks[1][0].toLongLong(), second);
    EXPECT_TRUE(acks[1][1].toBool());
    EXPECT_EQ(p.f.delivery->calls[1].options.interrupted(),
              TypingStop::NotStopped); // the new delivery starts afresh
    // The newest message is at index 0, so the interrupted one is at index 1.
    EXPECT_EQ(p.c.messages()[1].status(), u"failed"_s);
    EXPECT_EQ(p.c.messages()[1].body(), u"正在键入的长文本"_s); // the text stays in the history
    EXPECT_EQ(p.c.messages()[0].status(), u"done"_s);

    // The history switch reaches the options and the stored file.
    runTask(p.c.setKeepInClipboardHistory(true));
    EXPECT_TRUE(p.logTexts().contains(u"info:剪贴板历史：接收的文本可留在剪贴板历史中"_s));
    EXPECT_TRUE(runTask(p.f.store->loadConfig()).keepInClipboardHistory);
    p.service.queueText(p.terminal(), u"可留历史"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return acks.size() == 3; }, kPatienceMs));
    // The setting and the option have opposite senses: permission to stay in the clipboard history
    // turns the option that keeps the text out of it off.
    EXPECT_FALSE(p.f.delivery->calls.last().options.keepOutOfClipboardHistory);
}

TEST(Frames, RestoreClipboardSwitchReachesTheOptionsAndItsLaterNoteTheRunLog) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    p.service.queueText(p.terminal(), u"默认不恢复"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return acks.size() == 1; }, kPatienceMs));
    EXPECT_FALSE(p.f.delivery->calls.last().options.restoreClipboard);
    // With the switch off, no callback is handed over at all, so the processor has nothing to
    // report a restore to.
    EXPECT_FALSE(p.f.delivery->calls.last().options.restoreNote);

    runTask(p.c.setRestoreClipboardAfterPaste(true));
    EXPECT_TRUE(p.logTexts().contains(u"info:粘贴后恢复剪贴板：已开启"_s));
    EXPECT_TRUE(runTask(p.f.store->loadConfig()).restoreClipboardAfterPaste);
    p.service.queueText(p.terminal(), u"恢复"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return acks.size() == 2; }, kPatienceMs));
    // Copied because the callback is used after the delivery has returned: restoring the clipboard
    // comes later than the acknowledgement.
    const DeliveryOptions options = p.f.delivery->calls.last().options;
    EXPECT_TRUE(options.restoreClipboard);
    ASSERT_TRUE(options.restoreNote);
    // The restore ends after the frame was acknowledged; its line still reaches the run log.
    options.restoreNote(true, u"剪贴板未恢复 delivery_id=2：测试"_s);
    // The first argument chooses the level: true logs a warning, false an ordinary line. The text
    // is logged as it is given.
    options.restoreNote(false, u"剪贴板已恢复 delivery_id=2"_s);
    EXPECT_TRUE(p.logTexts().contains(u"warn:剪贴板未恢复 delivery_id=2：测试"_s));
    EXPECT_TRUE(p.logTexts().contains(u"info:剪贴板已恢复 delivery_id=2"_s));
}

// An unpairing while a text is being typed has two effects: the typing is told to stop, with a
// reason of its own, and the acknowledgement stays tied to the session that brought the frame,
// even when a new session is already connected.
TEST(Frames, UnpairingStopsTheTypingAndItsAckNeverGoesOutOnTheNextSession) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    runTask(p.c.setDeliveryMode(DeliveryMode::TypeText));
    p.f.delivery->hold = true;
    const qint64 first = p.service.queueText(p.terminal(), u"正在键入时解除配对"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.f.delivery->holding(); }, kPatienceMs));
    const DeliveryOptions options = p.f.delivery->calls[0].options;
    EXPECT_EQ(options.interrupted(), TypingStop::NotStopped);

    runTask(p.c.resetEnrollment());
    EXPECT_EQ(options.interrupted(), TypingStop::SessionEnded);
    // Paired again (a new terminal) before the typing gets to look: its session must not carry the
    // old delivery's acknowledgement.
    p.pair();
    const QString firstId = QString::number(first);
    // Released only now that the new session is up. If the acknowledgement were sent on whichever
    // session is current, it would go out here under the identity of another terminal.
    p.f.delivery->release();
    const auto firstMessage = [&]() -> std::optional<MessageEntry> {
        for (const MessageEntry& m : p.c.messages()) {
            if (m.deliveryId() == first) {
                return m;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstMessage() && firstMessage()->status() == u"failed"_s; },
                                kPatienceMs));
    // The detail ends with the failed acknowledgement, which came after the failed typing; the
    // reason why the typing stopped is found in the log.
    EXPECT_EQ(firstMessage()->statusDetail(), u"发送 ack 失败：收到此消息的连接已结束"_s);
    const QStringList logs = p.logTexts();
    // The held text has 9 characters and none of them was typed before the stop, which gives "0/9"
    // in the line.
    EXPECT_TRUE(
        logs.contains(u"error:本地处理失败 delivery_id="_s + firstId +
                      u" err=与服务端的会话已结束，模拟键入已停止，已输入 0/9 个字符；全文已在剪贴板"_s))
        << logs.join(u'\n').toStdString();
    EXPECT_TRUE(
        logs.contains(u"error:ack 发送失败 delivery_id="_s + firstId + u" err=收到此消息的连接已结束"_s));

    // The new session works, and no acknowledgement of the old delivery went out on it.
    const qint64 next = p.service.queueText(p.terminal(), u"新配对后的消息"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !acks.isEmpty() && acks.last()[0].toLongLong() == next; }, kPatienceMs));
    // The wait above ended with the acknowledgement of the later message, so an older one sent on
    // the same session before it would already be in the list.
    for (const QList<QVariant>& ack : acks) {
        EXPECT_NE(ack[0].toLongLong(), first);
    }
}

TEST(Frames, ATargetThatCannotTakeKeysFailsTheAckAndAsksToPasteByHandWithTheReason) {
    Paired p;
    p.pair();
    QSignalSpy acks(&p.service, &DevService::ackReceived);
    // Two texts for two places: failWith is the full message for the acknowledgement, the history
    // and the log, while failReason is the shorter sentence shown in the hint. A failure that
    // comes with such a reason still shows the hint, unlike the plain failure tested earlier.
    p.f.delivery->failWith = u"目标窗口以管理员身份运行，无法自动粘贴；文本已在剪贴板，请手动粘贴"_s;
    p.f.delivery->failReason = u"目标窗口以管理员身份运行，无法自动粘贴。"_s;
    const qint64 id = p.service.queueText(p.terminal(), u"给管理员窗口"_s);
    ASSERT_TRUE(acks.wait(kPatienceMs));
    EXPECT_FALSE(acks[0][1].toBool());
    EXPECT_EQ(acks[0][2].toString(), *p.f.delivery->failWith);
    const MessageEntry m = p.c.messages().first();
    EXPECT_EQ(m.status(), u"failed"_s);
    EXPECT_EQ(m.statusDetail(), *p.f.delivery->failWith);
    EXPECT_EQ(p.f.notifications->shown, (QStringList{u"给管理员窗口"_s}));
    EXPECT_EQ(p.f.notifications->reasons, (QStringList{p.f.delivery->failReason}));
    const QStringList logs = p.logTexts();
    const qsizetype failed =
        logs.indexOf(u"error:本地处理失败 delivery_id=%1 err=%2"_s.arg(id).arg(*p.f.delivery->failWith));
    ASSERT_GE(failed, 0);
    // The failed delivery is logged first and its acknowledgement directly after it, as an error
    // too, because the line carries ok=false.
    EXPECT_EQ(logs.indexOf(u"error:ack 已发送 delivery_id=%1 ok=false"_s.arg(id)), failed + 1);
}

// The banner of an action that failed because the service could not be reached goes when the
// session is connected again; a refusal by the service stays, since reconnecting changes nothing.
TEST(Session, ConnectionBannerClearsWhenTheConnectionIsBack) {
    struct Case {
        const char* name;
        bool refuse; // the relay stops listening; else the service refuses the send
        QString banner;
        bool clearedOnReturn;
    };
    const Case cases[] = {
        {"unreachable", true, u"无法连接服务端：连接被拒绝"_s, true},
        {"refused by the service", false, u"今日下发额度已用完"_s, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Paired p;
        // The relay stands between receiver and service, so the test can cut the link and refuse
        // new connections while the service itself keeps running and remembers the terminal.
        FaultRelay relay(p.service.baseUrl().port());
        const quint16 port = relay.start();
        ASSERT_NE(port, 0);
        p.pair(relay.baseUrl());
        if (test.refuse) {
            // Only new connections are refused by this; the reset below then ends the one that is
            // open. In the other case the relay keeps listening, and just the next send request is
            // answered with 403.
            relay.stopListening();
        } else {
            p.service.failNext(u"/api/agent/mobile-inbox"_s, 1, 403, u"今日下发额度已用完"_s);
        }
        relay.resetAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.c.status().stage != SessionStage::Connected; },
                                    tidewick::test::kPatienceMs));
        // Sent while the session is down, so that the banner is set before the reconnect whose
        // effect is to be seen. Both cases lose the link, and only the cause of the failed send
        // differs.
        EXPECT_THROW(runTask(p.c.downlinkFeature().sendMobileInboxText(u"hi"_s)), std::exception);
        EXPECT_EQ(p.c.errorMessage(), test.banner);
        if (test.refuse) {
            // The relay has to come back on the same port, because the paired configuration holds
            // that address.
            ASSERT_TRUE(relay.listenAgain(port));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.c.status().stage == SessionStage::Connected; },
                                    tidewick::test::kPatienceMs));
        EXPECT_EQ(p.c.errorMessage(), test.clearedOnReturn ? QString() : test.banner);
    }
}
