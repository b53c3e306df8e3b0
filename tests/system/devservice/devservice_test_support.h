#pragma once

#include "dev_service.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

namespace tidewick::devservice::test {

struct HttpResult {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json;
    QList<QNetworkReply::RawHeaderPair> headers;

    QString errorText() const { return json.value(QLatin1StringView("error")).toString(); }
    QByteArray header(const QByteArray& name) const;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A plain HTTP client; waits on the caller's event loop, so an in-process service keeps serving.
class Http {
public:
    HttpResult send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                    const Headers& headers = {}, int timeoutMs = tidewick::test::kPatienceMs);
    HttpResult sendDevice(const QByteArray& method, const QUrl& url, QIODevice* body, const Headers& headers,
                          int timeoutMs = 60000);
    QNetworkAccessManager& manager() { return _nam; }

private:
    HttpResult finish(QNetworkReply* reply, int timeoutMs);
    QNetworkAccessManager _nam;
};

// A receiver-like WebSocket client that keeps every frame it gets.
class SessionClient {
public:
    SessionClient();
    bool open(const QUrl& base, const QString& terminalId, const QString& secret,
              int timeoutMs = tidewick::test::kPatienceMs);
    // The next frame not yet taken; an empty object after the time-out.
    QJsonObject nextFrame(int timeoutMs = 5000);
    bool hasFrame() const { return !_frames.isEmpty(); }
    void send(const QByteArray& json);
    void ack(qint64 deliveryId, bool ok, const QString& error = {});
    QWebSocket& socket() { return *_socket; }
    // The first error the socket signalled while opening (a refused handshake reports
    // ConnectionRefusedError first, with the HTTP status in the text).
    QAbstractSocket::SocketError firstError() const { return _firstError; }
    QString firstErrorText() const { return _firstErrorText; }

private:
    QAbstractSocket::SocketError _firstError = QAbstractSocket::UnknownSocketError;
    QString _firstErrorText;
    std::unique_ptr<QWebSocket> _socket;
    QList<QByteArray> _frames;
};

// A started in-process service with one paired terminal.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QUrl url(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    // The terminal's address for an agent path: the query plus terminal_id.
    QUrl agentUrl(const QString& path, QList<QPair<QString, QString>> query = {}) const;
    Headers agentHeaders(bool json = false) const;
    Headers controlHeaders() const;
    // Pairs a terminal through the register endpoint; returns the HTTP status.
    int pair(const QString& terminalId, const QString& secret);

    DevService _service{DevServiceOptions{.port = 0}};
    Http _http;
    QString _terminalId = QStringLiteral("term0000000000000a");
    QString _secret = QStringLiteral("secret000000000000000000000000000000000000000001");
};

QJsonObject parseObject(const QByteArray& text);

} // namespace tidewick::devservice::test
