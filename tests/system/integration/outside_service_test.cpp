// The receiver against a stand-in service running in a process of its own, reached over loopback:
// pairing, the stored credential, a paste delivered and acknowledged, and a restart that stays paired.
// The Windows build runs it under wine against the Linux service, with the credential protected by
// the user-scoped data protection API.

#include "controller_fixture.h"
#include "controller_test_access.h"

#ifdef Q_OS_WIN
#include "core/secret_protector.h"
#endif

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// The service's control endpoints (what the sender app would do), found through the folder that
// tests/system/integration/outside-service fills: url and token.
class OutsideService {
public:
    bool open() {
        const QString dir = qEnvironmentVariable("TIDEWICK_TEST_SERVICE_DIR");
        if (dir.isEmpty()) {
            return false;
        }
        _url = QString::fromUtf8(readFile(dir + u"/url"_s)).trimmed();
        _token = QString::fromUtf8(readFile(dir + u"/token"_s)).trimmed();
        return !_url.isEmpty() && !_token.isEmpty();
    }
    const QString& url() const { return _url; }

    // One control call, waited for in a nested event loop (which also runs the receiver's session).
    QJsonObject call(const QByteArray& method, const QString& path, const QJsonObject& body, int* status) {
        QNetworkRequest request(QUrl(_url + path));
        request.setRawHeader("Authorization", "Bearer " + _token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        std::unique_ptr<QNetworkReply> reply(
            _network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QString pairingCode() {
        int status = 0;
        const QJsonObject answer =
            call("POST", u"/control/pairing-codes"_s, {{u"ttl_seconds"_s, 600}}, &status);
        EXPECT_EQ(status, 201);
        return answer.value("code"_L1).toString();
    }

    // Sends a text paste to the terminal and waits for its acknowledgement; the delivery's record.
    QJsonObject paste(const QString& terminal, const QString& text) {
        int status = 0;
        const QJsonObject answer =
            call("POST", u"/control/deliveries"_s,
                 {{u"terminal_id"_s, terminal}, {u"body"_s, text}, {u"wait_ms"_s, 30000}}, &status);
        EXPECT_EQ(status, 201);
        return answer.value("delivery"_L1).toObject();
    }

private:
    QNetworkAccessManager _network;
    QString _url;
    QString _token;
};

std::shared_ptr<SecretProtector> protector() {
#ifdef Q_OS_WIN
    return platformSecretProtector();
#else
    return std::make_shared<PlainSecretProtector>();
#endif
}

struct Receiver {
    std::shared_ptr<FileReceiverStore> store;
    std::shared_ptr<RecordingDeliveryProcessor> delivery = std::make_shared<RecordingDeliveryProcessor>();
    std::unique_ptr<ReceiverController> controller;

    explicit Receiver(const QString& folder) {
        store = std::make_shared<FileReceiverStore>(folder, protector());
        controller = std::make_unique<ReceiverController>(store, std::make_shared<FakeNotificationService>(),
                                                          delivery, ControllerFixture::fastTimings());
        runTask(controller->load());
    }
    bool connected() {
        return QTest::qWaitFor([this] { return controller->status().wsConnected; }, 20000);
    }
};

const QString kText = u"你好，世界 👋 second line"_s;

} // namespace

TEST(OutsideService, PairsDeliversAndStaysPairedAcrossARestart) {
    OutsideService service;
    ASSERT_TRUE(service.open()) << "TIDEWICK_TEST_SERVICE_DIR names no running stand-in service "
                                   "(tests/system/integration/outside-service starts one)";
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/state"_s;

    QString terminal;
    QString secret;
    {
        Receiver r(folder);
        runTask(r.controller->enroll(service.pairingCode(), service.url()));
        ASSERT_TRUE(r.controller->config().registered);
        terminal = r.controller->config().terminalId;
        secret = r.controller->config().secret;
        ASSERT_FALSE(secret.isEmpty());
        ASSERT_TRUE(r.connected());

        const QJsonObject delivery = service.paste(terminal, kText);
        EXPECT_EQ(delivery.value("status"_L1).toString(), u"success"_s);
        ASSERT_EQ(r.delivery->calls.size(), 1);
        EXPECT_EQ(r.delivery->calls[0].text, kText);
        ASSERT_FALSE(r.controller->messages().isEmpty());
        EXPECT_EQ(r.controller->messages().first().body(), kText);
        EXPECT_EQ(r.controller->messages().first().status(), u"done"_s);
        ReceiverControllerTestAccess::flushStateSave(*r.controller);
    }

    // The credential on disk: protected for this user on Windows, never in the clear there.
    const QJsonObject agent = QJsonDocument::fromJson(readFile(folder + u"/agent.json"_s)).object();
    const QString stored = agent.value("secret"_L1).toString();
#ifdef Q_OS_WIN
    EXPECT_TRUE(stored.startsWith(u"dpapi:"_s)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(secret));
#else
    EXPECT_EQ(stored, secret);
#endif

    // A restart reads the credential back, reconnects and keeps the history.
    Receiver again(folder);
    EXPECT_TRUE(again.controller->config().registered);
    EXPECT_EQ(again.controller->config().terminalId, terminal);
    EXPECT_EQ(again.controller->config().secret, secret);
    ASSERT_FALSE(again.controller->messages().isEmpty());
    EXPECT_EQ(again.controller->messages().first().body(), kText);
    ASSERT_TRUE(again.connected());
    const QJsonObject second = service.paste(terminal, u"再来一次"_s);
    EXPECT_EQ(second.value("status"_L1).toString(), u"success"_s);
    ASSERT_EQ(again.delivery->calls.size(), 1);
    EXPECT_EQ(again.delivery->calls[0].text, u"再来一次"_s);
}

TEST(OutsideService, AWrongPairingCodeLeavesTheReceiverUnpaired) {
    OutsideService service;
    ASSERT_TRUE(service.open());
    QTemporaryDir dir;
    Receiver r(dir.path() + u"/state"_s);
    EXPECT_ANY_THROW(runTask(r.controller->enroll(u"000000"_s, service.url())));
    EXPECT_FALSE(r.controller->config().registered);
    EXPECT_FALSE(r.controller->errorMessage().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + u"/state/agent.json"_s) &&
                 QJsonDocument::fromJson(readFile(dir.path() + u"/state/agent.json"_s))
                     .object()
                     .value("registered"_L1)
                     .toBool());
}
