// REST calls, the session WebSocket and streamed uploads to a server whose certificate is
// self-signed, expired or for another host all fail closed. A certificate from the test CA for
// the right host is the control: the same calls then go through.

#include "controller_fixture.h"
#include "core/service_http.h"

#include <QBuffer>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

// Each case runs a local TLS server with the certificate named by the test parameter, drives the
// client code against it and compares what both ends saw: the client's error or state, and the
// server's count of requests or sessions. The suite setup adds the test CA to the process-wide
// default TLS configuration first, because later connections start from that default. One test
// body serves accepted and refused certificates, since the expected values come from trusted().
const QString tlsDir = QStringLiteral(TIDEWICK_TLS_DIR);

// Whichever certificate is named, the key is server.key, so a certificate added here must be
// issued for that same key.
QSslConfiguration serverConfig(const QString& certFile) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile cert(tlsDir + u"/"_s + certFile);
    QFile key(tlsDir + u"/server.key"_s);
    EXPECT_TRUE(cert.open(QIODevice::ReadOnly));
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    // This concerns only a certificate from the client, which the server does not ask for; the
    // client's check of the server is unaffected.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// Answers every decrypted HTTP request with 201 and counts them.
struct TlsHttpServer {
    QSslServer server;
    int requests = 0;

    explicit TlsHttpServer(const QString& certFile) {
        server.setSslConfiguration(serverConfig(certFile));
        // QSslServer queues a connection only after its handshake, so a client that refuses the
        // certificate never gets as far as being counted.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // A request may arrive in several pieces; the handler's lambda shares ownership of
                // this buffer and so keeps it between reads.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:")) {
                            // 15 is the length of "content-length:"; trimming also drops the "\r"
                            // left by splitting at "\n". Without this header the length stays 0
                            // and the blank line ends the request.
                            length = line.mid(15).trimmed().toLongLong();
                        }
                    }
                    // With 120 bytes before the blank line and a body of 65536, the request is
                    // complete at 120 + 4 + 65536 = 65660 bytes.
                    if (buffer->size() < end + 4 + length) {
                        return; // the body is still coming
                    }
                    ++requests;
                    buffer->clear();
                    s->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back.
        server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return u"https://127.0.0.1:%1"_s.arg(server.serverPort()); }
};

class TlsTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(tlsDir + u"/ca.pem"_s);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    // Any other parameter counts as refused, so a second good certificate would need a change
    // here.
    bool trusted() const { return QString::fromLatin1(GetParam()) == u"valid.pem"; }
};

} // namespace

TEST_P(TlsTest, RestCallsFailClosed) {
    TlsHttpServer server(QString::fromLatin1(GetParam()));
    ControllerFixture f;
    bool failed = false;
    try {
        runTask(f.controller->enroll(u"123456"_s, server.url()));
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_EQ(failed, !trusted()) << f.controller->errorMessage().toStdString();
    // Zero requests shows that the pairing code was not sent before the certificate was checked.
    EXPECT_EQ(server.requests, trusted() ? 1 : 0);
    EXPECT_EQ(f.controller->config().registered, trusted());
}

TEST_P(TlsTest, StreamedUploadFailsClosed) {
    TlsHttpServer server(QString::fromLatin1(GetParam()));
    ControllerFixture f;
    QBuffer body;
    body.setData(QByteArray(64 * 1024, 'z'));
    body.open(QIODevice::ReadOnly);
    http::Request request;
    request.method = "PUT";
    request.url = QUrl(server.url() + u"/oss/upload/object"_s);
    request.headers = {{"Content-Type", "application/octet-stream"}};
    // The request holds a plain pointer; body outlives the transfer because runTask returns only
    // with its result.
    request.bodyDevice = &body;
    request.bodyLength = body.size();
    bool failed = false;
    try {
        const http::Response response = runTask(http::send(f.controller->httpClient(), request));
        EXPECT_EQ(response.status, 201);
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_EQ(failed, !trusted());
    EXPECT_EQ(server.requests, trusted() ? 1 : 0);
}

TEST_P(TlsTest, SessionFailsClosed) {
    QWebSocketServer server(u"tls"_s, QWebSocketServer::SecureMode);
    server.setSslConfiguration(serverConfig(QString::fromLatin1(GetParam())));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int sessions = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        ++sessions;
        // The caller owns the returned socket; the server as parent keeps it open until the test
        // ends.
        server.nextPendingConnection()->setParent(&server);
    });
    ControllerFixture f;
    // Stored as already registered, so that load() leads to a session attempt without enrolling.
    f.writeConfig(AgentConfig{u"https://127.0.0.1:%1"_s.arg(server.serverPort()), u"t"_s, u"s"_s, true, {}});
    f.load();
    // Matches the start of the log text, so rewording that message makes the refused cases time
    // out below.
    const auto failureLogged = [&] {
        for (const LogEntry& l : f.controller->logs()) {
            if (l.message().startsWith(u"连接失败："_s)) {
                return true;
            }
        }
        return false;
    };
    // Either way the first attempt ends: connected, or refused with its log line.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.controller->status().stage == SessionStage::Connected || failureLogged(); },
        tidewick::test::kPatienceMs));
    EXPECT_EQ(f.controller->status().stage == SessionStage::Connected, trusted());
    // Reconnects may raise the count above 1, but a refused certificate must leave it at 0.
    EXPECT_EQ(sessions > 0, trusted());
    EXPECT_EQ(failureLogged(), !trusted());
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsTest,
                         ::testing::Values("valid.pem", "self-signed.pem", "expired.pem", "wrong-host.pem"),
                         [](const auto& info) {
                             // Test names may not contain dots or dashes: "self-signed.pem"
                             // becomes "selfsigned".
                             QString name = QString::fromLatin1(info.param);
                             name.chop(4);
                             return name.remove(u'-').toStdString();
                         });
