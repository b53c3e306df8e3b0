// The real controller against a service that misbehaves on the network: requests held without an
// answer or answered late, answers that are garbage, cut short, an HTML page or 50 MiB, upgrades
// that hang or are refused, a link that goes silent. After each, a paste is still acknowledged and
// the history file is whole.

#include "controller_fixture.h"
#include "scripted_server.h"
#include "service_front.h"
#include "ui/panes/pane_loads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <memory>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto requestLimit = std::chrono::milliseconds(800);

ControllerTimings shortTimings() {
    ControllerTimings t = ControllerFixture::fastTimings();
    t.requestLimit = requestLimit;
    t.sessionOpenLimit = std::chrono::milliseconds(800);
    t.reconnectDelay = std::chrono::milliseconds(200);
    return t;
}

// Seen through to its end without blocking the test for good when it never ends; its error (if
// any) is dropped.
QCoro::Task<void> awaitAndMark(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
    *done = true;
}

bool finishes(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    auto runner = awaitAndMark(std::move(task), done);
    return QTest::qWaitFor([&] { return *done; }, kPatienceMs);
}

const QString deliveriesPath = u"/api/agent/deliveries"_s;
const QString homeContextPath = u"/api/agent/home-context"_s;
const QString terminalConfigPath = u"/api/agent/terminal-config"_s;
const QString plansPath = u"/api/membership/plans"_s;
const QString membershipPath = u"/api/agent/membership"_s;
// The calls load() makes, and the membership load, whose error field shows what the receiver read.
const QStringList startPaths{deliveriesPath, homeContextPath, terminalConfigPath, plansPath, membershipPath};

// A paired receiver with some history, on a service of the test's own.
struct Misbehaving {
    ScriptedServer rest;
    std::unique_ptr<ServiceFront> front;
    ControllerFixture f;
    ReceiverController& c = *f.controller;
    QList<qint64> acknowledged;
    qint64 nextDelivery = 500;

    explicit Misbehaving(ControllerTimings timings = shortTimings()) : f(timings) {
        EXPECT_NE(rest.start(), 0);
        front = std::make_unique<ServiceFront>(rest.port());
        EXPECT_NE(front->start(), 0);
        answerWell();
        f.writeConfig(AgentConfig{front->baseUrl(), u"tid000000000000001"_s, u"sec"_s, true, {}});
        f.writeState(ReceiverPersistedState{{message(3, u"2024-05-03T10:00:00.000"_s, u"done"_s, 103),
                                             message(2, u"2024-05-02T10:00:00.000"_s, u"done"_s, 102),
                                             message(1, u"2024-05-01T10:00:00.000"_s, u"failed"_s, 101)},
                                            {},
                                            {}});
    }

    void answerWell(const QJsonArray& deliveries = {}) {
        rest.clear();
        rest.answerJson("GET", deliveriesPath, 200,
                        QJsonDocument(QJsonObject{{u"deliveries"_s, deliveries}}).toJson());
        rest.answerJson("GET", homeContextPath, 200, R"({"terminal_name":"书房","membership_code":"free"})");
        rest.answerJson("GET", terminalConfigPath, 200, R"({"terminal":{"paste_shortcut":"ctrl_v"}})");
        rest.answerJson("GET", plansPath, 200, R"({"plans":[]})");
        rest.answerJson("GET", membershipPath, 200, R"({"membership":{"plan_code":"free"}})");
    }

    std::optional<QString> homeTerminalName() const {
        const auto& context = c.terminalConfigFeature().homeContext();
        return context ? std::optional(context->terminalName) : std::nullopt;
    }
    bool hasDelivery(qint64 id) const {
        return std::any_of(c.messages().cbegin(), c.messages().cend(),
                           [id](const MessageEntry& m) { return m.deliveryId() == id; });
    }

    // A paste is acknowledged ok, and the history file holds every message it should.
    void expectHealthy() {
        const qint64 id = nextDelivery++;
        const QString ack = front->pasteAndWaitForAck(id, u"正常的一条 %1"_s.arg(id), kPatienceMs);
        ASSERT_FALSE(ack.isEmpty()) << "no acknowledgement of delivery " << id;
        EXPECT_TRUE(QJsonDocument::fromJson(ack.toUtf8()).object().value("ok"_L1).toBool())
            << ack.toStdString();
        acknowledged.append(id);
        const ReceiverPersistedState saved = f.savedState();
        for (qint64 delivery : QList<qint64>{101, 102, 103} + acknowledged) {
            EXPECT_TRUE(std::any_of(saved.messages.cbegin(), saved.messages.cend(),
                                    [delivery](const MessageEntry& m) { return m.deliveryId() == delivery; }))
                << "delivery " << delivery << " missing from the history file";
        }
        for (const MessageEntry& m : saved.messages) {
            if (acknowledged.contains(m.deliveryId())) {
                EXPECT_EQ(m.status(), u"done"_s) << m.deliveryId();
            }
        }
    }
};

} // namespace

TEST(MisbehavingHttp, HeldRequestsAreGivenUpSoThatARefreshReachesTheServiceAgainAndLateAnswersAreIgnored) {
    Misbehaving s;
    for (const QString& path : {deliveriesPath, homeContextPath, terminalConfigPath}) {
        s.rest.answer("GET", path, {.hold = true});
    }
    s.f.load();
    // Far more requests than connections to one host: every pane switch starts three more.
    for (int i = 0; i < 4; ++i) {
        panes::startChosenPaneLoads(s.c, Pane::Home);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.rest.heldCount() >= 6; }, kPatienceMs));
    // Each held request ends with its time limit, and so does its connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.front->openRelays() == 0; }, kPatienceMs))
        << s.front->openRelays() << " connections still held";
    EXPECT_FALSE(s.homeTerminalName().has_value());

    // The service answers again: a refresh gets through at once.
    s.answerWell({QJsonObject{{u"id"_s, 77}, {u"body"_s, u"服务端补发"_s}, {u"status"_s, u"success"_s}}});
    s.rest.releaseHeld(); // too late for anyone: nothing is read, nothing breaks
    ASSERT_TRUE(finishes(panes::refreshPane(s.c, Pane::Home)));
    EXPECT_TRUE(s.hasDelivery(77));
    EXPECT_EQ(s.homeTerminalName(), u"书房"_s);

    // Answers that come after the limit are not taken.
    s.rest.answer(
        "GET", deliveriesPath,
        {.body = R"({"deliveries":[{"id":78,"body":"迟到"}]})", .delayMs = 3 * int(requestLimit.count())});
    s.rest.answer("GET", homeContextPath,
                  {.body = R"({"terminal_name":"迟到"})", .delayMs = 3 * int(requestLimit.count())});
    ASSERT_TRUE(finishes(panes::refreshPane(s.c, Pane::Home)));
    QTest::qWait(4 * int(requestLimit.count()));
    EXPECT_FALSE(s.hasDelivery(78));
    EXPECT_EQ(s.homeTerminalName(), u"书房"_s);
    s.expectHealthy();
}

TEST(MisbehavingHttp, BadAnswersToTheStartCallsLoseNothingAndHangNothing) {
    const QByteArray fiftyMiB(50 * 1024 * 1024, 'x');
    const QByteArray jsonHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QString tooLarge = u"服务端响应过大（超过 16 MiB），已停止读取"_s;
    struct Case {
        const char* name;
        ScriptedReply reply;     // relayed from the scripted server
        QByteArray raw;          // or written verbatim
        QString membershipError; // empty: any error text
    };
    const Case cases[] = {
        {"garbage", {.contentType = "application/octet-stream", .body = QByteArray("\x00\xff\xfe{]\x01", 6)}},
        {"truncated JSON", {.body = R"({"deliveries":[{"id":9,"body":"半)"}},
        {"HTML page",
         {.contentType = "text/html", .body = "<html><body><h1>请先登录网络</h1></body></html>"}},
        {"cut short", {}, jsonHead + "Content-Length: 5000\r\n\r\n{\"deliveries\":["},
        {"50 MiB",
         {},
         jsonHead + "Content-Length: " + QByteArray::number(fiftyMiB.size()) + "\r\n\r\n" + fiftyMiB,
         tooLarge},
        {"50 MiB without a length", {}, jsonHead + "Connection: close\r\n\r\n" + fiftyMiB, tooLarge},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Five answers of 50 MiB at once take a while on a busy machine: the size limit, not the
        // time limit, must be what ends them.
        ControllerTimings timings = shortTimings();
        timings.requestLimit = std::chrono::seconds(10);
        Misbehaving s(timings);
        for (const QString& path : startPaths) {
            if (bad.raw.isEmpty()) {
                s.rest.answer("GET", path, bad.reply);
            } else {
                s.front->answerRaw(path, bad.raw);
            }
        }
        s.f.load();
        ASSERT_TRUE(finishes(panes::refreshPane(s.c, Pane::Home)));
        ASSERT_TRUE(finishes(s.c.membershipFeature().load()));
        ASSERT_TRUE(s.c.membershipFeature().error().has_value());
        if (bad.membershipError.isEmpty()) {
            EXPECT_FALSE(s.c.membershipFeature().error()->isEmpty());
        } else {
            EXPECT_EQ(*s.c.membershipFeature().error(), bad.membershipError);
        }
        // Nothing was taken from the answers, and nothing of the history went.
        EXPECT_FALSE(s.homeTerminalName().has_value());
        EXPECT_FALSE(s.c.terminalConfigFeature().terminalConfig().has_value());
        EXPECT_EQ(s.c.messages().size(), 3);
        s.expectHealthy();

        // The service comes back: the same calls take its answers.
        for (const QString& path : startPaths) {
            s.front->answerRaw(path, {});
        }
        s.answerWell();
        ASSERT_TRUE(finishes(panes::refreshPane(s.c, Pane::Home)));
        EXPECT_EQ(s.homeTerminalName(), u"书房"_s);
    }
}

TEST(MisbehavingSession, AnUpgradeThatNeverCompletesIsGivenUpAndTheNextOneGoesThrough) {
    Misbehaving s;
    s.front->setUpgrade(ServiceFront::Upgrade::Hold);
    s.f.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.front->upgradeAttempts() >= 1; }, kPatienceMs));
    EXPECT_EQ(s.c.status().stage, SessionStage::Connecting);
    // Given up at its limit: the socket is ended and the loop retries after its delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.front->upgradeAttempts() >= 2; }, kPatienceMs));
    EXPECT_EQ(timesLogged(s.c, u"连接失败：WebSocket 连接超时：0.8 秒内未完成连接与握手"_s), 1);
    EXPECT_LE(s.front->heldOpen(), 1); // only the attempt now under way

    s.front->setUpgrade(ServiceFront::Upgrade::Accept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.c.status().stage == SessionStage::Connected; }, kPatienceMs));
    EXPECT_EQ(s.front->heldOpen(), 0);
    s.expectHealthy();
}

TEST(MisbehavingSession, RefusedUpgradesAreRetriedAfterTheDelay) {
    struct Case {
        const char* name;
        ServiceFront::Upgrade how;
        QByteArray refusal;
    };
    const Case cases[] = {
        {"401", ServiceFront::Upgrade::Refuse,
         "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 24\r\n\r\n"
         R"({"error":"unauthorized"})"},
        {"500", ServiceFront::Upgrade::Refuse,
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!"},
        {"reset", ServiceFront::Upgrade::Reset, {}},
    };
    Misbehaving s;
    s.f.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.c.status().stage == SessionStage::Connected; }, kPatienceMs));
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        const auto failures = [&] {
            int n = 0;
            for (const LogEntry& l : s.c.logs()) {
                n += l.level() == u"error" && l.message().startsWith(u"连接失败"_s) ? 1 : 0;
            }
            return n;
        };
        const int failedBefore = failures();
        const int attemptsBefore = s.front->upgradeAttempts();
        s.front->setUpgrade(refused.how, refused.refusal);
        s.front->session()->close();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return s.front->upgradeAttempts() >= attemptsBefore + 3; }, kPatienceMs));
        EXPECT_GE(failures(), failedBefore + 2);
        EXPECT_NE(s.c.status().stage, SessionStage::Connected);
        s.front->setUpgrade(ServiceFront::Upgrade::Accept);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return s.c.status().stage == SessionStage::Connected; }, kPatienceMs));
        s.expectHealthy();
    }
}

TEST(MisbehavingSession, ALinkThatGoesSilentIsGivenUpByTheReadIdleLimit) {
    ControllerTimings t = shortTimings();
    t.keepAlive = std::chrono::milliseconds(100);
    t.idleCheck = std::chrono::milliseconds(50);
    t.idleLimit = std::chrono::milliseconds(500);
    Misbehaving s(t);
    s.f.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.c.status().stage == SessionStage::Connected; }, kPatienceMs));
    // Answered pings keep the link: no idle end across several limits.
    QTest::qWait(1500);
    EXPECT_EQ(s.front->sessionsOpened(), 1);

    // The peer stays connected and says nothing more.
    s.front->setAnswerPings(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timesLogged(s.c, u"WebSocket 读空闲超时，准备重连"_s) > 0; },
                                kPatienceMs));
    s.front->setAnswerPings(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.front->sessionsOpened() >= 2 && s.front->session() != nullptr; }, kPatienceMs));
    s.expectHealthy();
}

TEST(MisbehavingSession, ARefreshConnectsAtOnceWhenTheDelayHasGrown) {
    ControllerTimings t = shortTimings();
    t.reconnectDelay = 60ms;
    t.reconnectSteadyFailures = 0;
    t.reconnectDelayCap = 20s;
    Misbehaving s(t);
    s.front->setUpgrade(ServiceFront::Upgrade::Refuse,
                        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    s.f.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.front->upgradeAttempts() >= 6; }, kPatienceMs));
    // The next attempt is now at least about 1.9 s away; the refresh brings it forward.
    const int before = s.front->upgradeAttempts();
    s.front->setUpgrade(ServiceFront::Upgrade::Accept);
    auto refresh = panes::refreshPane(s.c, Pane::Logs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.c.status().stage == SessionStage::Connected; }, 1000));
    EXPECT_EQ(s.front->upgradeAttempts(), before + 1);
    EXPECT_EQ(timesLogged(s.c, u"已恢复连接，期间失败 %1 次"_s.arg(before)), 1);
    s.expectHealthy();
}
