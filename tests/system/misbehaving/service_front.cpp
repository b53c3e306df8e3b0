/*
 * Takes each connection on one local port, peeks at its first request and hands the socket to one
 * of three ends: the upgrade handling with its WebSocket peer, a stored raw answer, or a relay to
 * the REST port. Since the head is only peeked, whichever end takes over still finds the whole
 * request in the socket. Everything runs from signals on the event loop, and the chosen behaviour
 * is looked up when a head is complete, so a change affects connections routed after it. Closed
 * sockets delete themselves, and the lists see that through QPointer entries that turn null.
 */
#include "service_front.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <sys/socket.h>

namespace tidewick::test {

namespace {

// A head that reaches this size without a blank line is routed as it stands, so route() does not
// wait for its end forever.
constexpr qsizetype maxHead = 64 * 1024;

// Ends the connection with a reset instead of an orderly close.
void resetConnection(QTcpSocket* socket) {
    // Linger on with a time of zero makes the close drop unsent data and send RST instead of FIN.
    // It has to be set before abort(), which closes the descriptor.
    const linger hard{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

} // namespace

ServiceFront::ServiceFront(quint16 restPort, QObject* parent) : QObject(parent), _restPort(restPort) {
    connect(&_server, &QTcpServer::newConnection, this, &ServiceFront::onNewConnection);
    connect(&_peer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* s = _peer.nextPendingConnection()) {
            ++_sessionsOpened;
            // Taken over from the peer, so that the destructor finds the session among its direct
            // children.
            s->setParent(this);
            _sessions.append(s);
            connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                if (frame.value(QStringLiteral("type")) == QStringLiteral("ping")) {
                    // An unanswered ping is still swallowed here, so received() holds no pings in
                    // either mode.
                    if (_answerPings) {
                        s->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
                    }
                    return;
                }
                _received.append(text);
            });
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

ServiceFront::~ServiceFront() {
    // Every socket goes before the members its signals reach (the sessions first: they may own
    // the connection they came on).
    _server.close();
    // findChildren() returns a list of its own, so deleting while looping is fine. The second
    // search runs after the sessions are gone and cannot meet a connection that went with one.
    // Upstream sockets are children of their client and go with it.
    for (QWebSocket* s : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
        s->disconnect(this);
        delete s;
    }
    for (QTcpSocket* s : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        s->disconnect(this);
        delete s;
    }
}

quint16 ServiceFront::start() {
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return _server.serverPort();
}

QString ServiceFront::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void ServiceFront::setUpgrade(Upgrade how, QByteArray refusal) {
    _upgrade = how;
    _refusal = std::move(refusal);
}

int ServiceFront::heldOpen() const {
    int n = 0;
    for (const QTcpSocket* s : _held) {
        n += s != nullptr && s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return n;
}

void ServiceFront::answerRaw(const QString& path, QByteArray bytes) {
    if (bytes.isEmpty()) {
        _raw.remove(path);
    } else {
        _raw.insert(path, std::move(bytes));
    }
}

int ServiceFront::openRelays() const {
    int n = 0;
    for (const QTcpSocket* s : _relays) {
        n += s != nullptr && s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return n;
}

QWebSocket* ServiceFront::session() const {
    // Closed sessions stay in the list, as null or in another state, so the search runs backwards
    // past them: of {null, connected, closing} it returns the middle one.
    for (auto it = _sessions.crbegin(); it != _sessions.crend(); ++it) {
        if (*it && (*it)->state() == QAbstractSocket::ConnectedState) {
            return *it;
        }
    }
    return nullptr;
}

// Waits up to waitMs for a session and again up to waitMs for the ack, so a call can take twice
// that. The search covers all frames since the start: use a new delivery id for each call, or an
// older ack matches at once.
QString ServiceFront::pasteAndWaitForAck(qint64 deliveryId, const QString& body, int waitMs) {
    QString ack;
    const auto found = [&] {
        for (const QString& text : std::as_const(_received)) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QStringLiteral("type")) == QStringLiteral("ack") &&
                frame.value(QStringLiteral("delivery_id")).toInteger() == deliveryId) {
                ack = text;
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor([&] { return session() != nullptr; }, waitMs)) {
        return {};
    }
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("paste")},
                      {QStringLiteral("delivery_id"), deliveryId},
                      {QStringLiteral("body"), body}};
    session()->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return QTest::qWaitFor(found, waitMs) ? ack : QString();
}

void ServiceFront::onNewConnection() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        // Bound to this object, unlike the deleteLater below, so that route() can drop this
        // handler alone.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { route(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ServiceFront::route(QTcpSocket* socket) {
    const QByteArray head = socket->peek(maxHead);
    // Runs again on the next readyRead; nothing was consumed, so the next peek sees the head from
    // its start.
    if (!head.contains("\r\n\r\n") && head.size() < maxHead) {
        return; // the rest of the head is still on its way
    }
    // The route is chosen once: later bytes go to the handlers of the chosen end.
    socket->disconnect(this);
    // "GET /api/agent/ws?x=1 HTTP/1.1" gives "/api/agent/ws". A line without a second word gives
    // an empty path.
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = QUrl(QString::fromLatin1(first.value(1))).path();
    if (path == QStringLiteral("/api/agent/ws")) {
        ++_upgradeAttempts;
        switch (_upgrade) {
        case Upgrade::Accept:
            // The peer reads the handshake from the socket (nothing of it was taken yet).
            _peer.handleConnection(socket);
            return;
        case Upgrade::Hold:
            _held.append(socket);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            // The head has already been signalled, so it is read here; the handler above only sees
            // what comes later.
            socket->readAll();
            return;
        case Upgrade::Refuse:
            // Read before closing, because a close with unread input can turn into a reset that
            // costs the client the answer. disconnectFromHost() then waits until the written bytes
            // are out.
            socket->readAll();
            socket->write(_refusal);
            socket->disconnectFromHost();
            return;
        case Upgrade::Reset:
            resetConnection(socket);
            return;
        }
    }
    if (_raw.contains(path)) {
        socket->readAll();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        socket->write(_raw.value(path));
        socket->disconnectFromHost();
        return;
    }
    relay(socket);
}

void ServiceFront::relay(QTcpSocket* client) {
    auto* upstream = new QTcpSocket(client);
    _relays.append(client);
    QPointer<QTcpSocket> c(client);
    // Serves both signals below. What the client sends before the upstream is connected, the
    // peeked head included, stays in the client's buffer and goes out in one write on connected.
    const auto forward = [c, upstream] {
        if (c && upstream->state() == QAbstractSocket::ConnectedState) {
            upstream->write(c->readAll());
        }
    };
    connect(client, &QTcpSocket::readyRead, upstream, forward);
    connect(upstream, &QTcpSocket::connected, upstream, forward);
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    // Either side's end ends the other.
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->abort(); });
    upstream->connectToHost(QHostAddress::LocalHost, _restPort);
}

} // namespace tidewick::test
