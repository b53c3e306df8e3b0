/*
 * Sends HTTP requests and WebSocket frames to a service and turns what comes back into plain
 * values that a test can compare. Both ways of sending a request end in one shared step that waits
 * for the reply, copies out its parts and releases it. The WebSocket client queues incoming text
 * from construction on and hands it out one frame at a time. The fixture starts the service and
 * registers a terminal before a test body runs, and its URL and header helpers build on that id,
 * secret and base address.
 */
#include "devservice_test_support.h"

#include <QSignalSpy>
#include <QTimer>

namespace tidewick::devservice::test {

QByteArray HttpResult::header(const QByteArray& name) const {
    // The first match wins when a header is repeated, and names compare without case, as HTTP
    // requires.
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            return v;
        }
    }
    return {};
}

QJsonObject parseObject(const QByteArray& text) {
    // Text that is not valid JSON, or whose top level is not an object, gives an empty object, so
    // callers see missing keys and no parse error.
    return QJsonDocument::fromJson(text).object();
}

HttpResult Http::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                      const Headers& headers, int timeoutMs) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    return finish(_nam.sendCustomRequest(request, method, body), timeoutMs);
}

HttpResult Http::sendDevice(const QByteArray& method, const QUrl& url, QIODevice* body,
                            const Headers& headers, int timeoutMs) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // The reply reads from body while finish waits, so the device must stay open until this
    // returns.
    return finish(_nam.sendCustomRequest(request, method, body), timeoutMs);
}

HttpResult Http::finish(QNetworkReply* reply, int timeoutMs) {
    // A reply that is already finished will not signal again, and waiting for it would use up the
    // whole time-out.
    if (!reply->isFinished()) {
        QSignalSpy spy(reply, &QNetworkReply::finished);
        spy.wait(timeoutMs);
    }
    HttpResult r;
    // Without an HTTP response the attribute is invalid and toInt gives 0, so status 0 means that
    // no answer came.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    r.json = parseObject(r.body);
    r.headers = reply->rawHeaderPairs();
    // The fields are copied before the abort, so a time-out does not show up as a cancelled
    // operation in r.error.
    if (!reply->isFinished()) {
        reply->abort();
    }
    reply->deleteLater();
    return r;
}

SessionClient::SessionClient() : _socket(std::make_unique<QWebSocket>()) {
    // Connected before any open, so a frame that arrives right after the handshake is queued even
    // when nobody is waiting in nextFrame.
    QObject::connect(_socket.get(), &QWebSocket::textMessageReceived,
                     [this](const QString& text) { _frames.append(text.toUtf8()); });
}

bool SessionClient::open(const QUrl& base, const QString& terminalId, const QString& secret, int timeoutMs) {
    QUrl url = base;
    // Only scheme, path and query are replaced; host and port stay those of the base address.
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/api/agent/ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("terminal_id"), terminalId);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    // Both spies exist before open so that neither outcome can be missed.
    QSignalSpy connected(_socket.get(), &QWebSocket::connected);
    QSignalSpy failed(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    _socket->open(request);
    QElapsedTimer clock;
    clock.start();
    // A spy can wait for one signal only, so the wait runs in slices of 50 ms and a failure is
    // noticed after at most about one slice.
    while (connected.isEmpty() && failed.isEmpty() && clock.elapsed() < timeoutMs) {
        connected.wait(50);
    }
    if (!failed.isEmpty()) {
        _firstError = failed.first().first().value<QAbstractSocket::SocketError>();
        _firstErrorText = _socket->errorString();
    }
    return !connected.isEmpty();
}

QJsonObject SessionClient::nextFrame(int timeoutMs) {
    if (_frames.isEmpty()) {
        // The spy only ends the wait; the handler connected in the constructor is what fills
        // _frames.
        QSignalSpy spy(_socket.get(), &QWebSocket::textMessageReceived);
        spy.wait(timeoutMs);
    }
    if (_frames.isEmpty()) {
        return {};
    }
    // A frame that is not a JSON object also comes back empty, just like a time-out.
    return parseObject(_frames.takeFirst());
}

void SessionClient::send(const QByteArray& json) {
    _socket->sendTextMessage(QString::fromUtf8(json));
}

void SessionClient::ack(qint64 deliveryId, bool ok, const QString& error) {
    send(JsonText()
             .add("type", "ack")
             .add("delivery_id", deliveryId)
             .add("ok", ok)
             .add("error", error)
             .text());
}

void ServiceFixture::SetUp() {
    // Must come before pair, which needs the running service's address; a result of 0 means that
    // the start failed.
    ASSERT_NE(_service.start(), 0) << _service.errorString().toStdString();
    ASSERT_EQ(pair(_terminalId, _secret), 201);
}

QUrl ServiceFixture::url(const QString& path, const QList<QPair<QString, QString>>& query) const {
    QUrl u = _service.baseUrl();
    u.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        q.setQueryItems(query);
        u.setQuery(q);
    }
    return u;
}

QUrl ServiceFixture::agentUrl(const QString& path, QList<QPair<QString, QString>> query) const {
    // The list was taken by value, so the caller's query does not gain the extra item.
    query.append({QStringLiteral("terminal_id"), _terminalId});
    return url(path, query);
}

Headers ServiceFixture::agentHeaders(bool json) const {
    Headers h{{"Accept", "application/json"}, {"Authorization", "Bearer " + _secret.toUtf8()}};
    if (json) {
        h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    return h;
}

Headers ServiceFixture::controlHeaders() const {
    return {{"Authorization", "Bearer " + _service.controlToken().toUtf8()},
            {"Content-Type", "application/json"}};
}

int ServiceFixture::pair(const QString& terminalId, const QString& secret) {
    // The code comes straight from the service object and not over HTTP, so pairing needs no
    // control token.
    const QString code = _service.createPairingCode();
    const QByteArray body =
        JsonText().add("code", code).add("terminal_id", terminalId).add("secret", secret).text();
    return _http
        .send("POST", url(QStringLiteral("/api/terminals/register")), body,
              {{"Content-Type", "application/json"}, {"Accept", "application/json"}})
        .status;
}

} // namespace tidewick::devservice::test
