#include "scripted_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace tidewick::test {

QByteArray ScriptedRequest::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

bool ScriptedRequest::hasHeader(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return true;
        }
    }
    return false;
}

// The parse state of one connection: the head being read, then the body being counted.
struct ScriptedServer::Connection {
    QByteArray buffer;
    bool inBody = false;
    bool stalled = false;
    // A resumed body is read to its end but never answered.
    bool resumed = false;
    qsizetype stalledIndex = -1;
    ScriptedRequest request;
    qint64 bodyLeft = 0;
};

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent) {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            _connections.insert(socket, new Connection);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                delete _connections.take(socket);
                socket->deleteLater();
            });
        }
    });
}

ScriptedServer::~ScriptedServer() {
    for (auto it = _connections.begin(); it != _connections.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.value();
    }
}

quint16 ScriptedServer::start() {
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return _server.serverPort();
}

QString ScriptedServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void ScriptedServer::answer(const QByteArray& method, const QString& path, ScriptedReply reply) {
    _replies.insert(QString::fromLatin1(method) + u' ' + path, std::move(reply));
}

void ScriptedServer::answerJson(const QByteArray& method, const QString& path, int status,
                                const QByteArray& json) {
    answer(method, path, ScriptedReply{.status = status, .body = json});
}

void ScriptedServer::clear() {
    _replies.clear();
}

QList<ScriptedRequest> ScriptedServer::requestsTo(const QString& path) const {
    QList<ScriptedRequest> out;
    for (const ScriptedRequest& r : _requests) {
        if (r.path == path) {
            out.append(r);
        }
    }
    return out;
}

void ScriptedServer::resumeStalled() {
    for (auto it = _connections.begin(); it != _connections.end(); ++it) {
        if (it.value()->stalled) {
            it.value()->stalled = false;
            it.value()->resumed = true;
            QTcpSocket* socket = it.key();
            QTimer::singleShot(0, socket, [this, socket] { onReadyRead(socket); });
        }
    }
}

void ScriptedServer::onReadyRead(QTcpSocket* socket) {
    Connection* c = _connections.value(socket);
    if (c == nullptr || c->stalled) {
        return;
    }
    c->buffer += socket->readAll();
    for (;;) {
        if (!c->inBody) {
            const qsizetype end = c->buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = c->buffer.left(end).split('\n');
            c->buffer.remove(0, end + 4);
            c->request = ScriptedRequest();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            c->request.method = first.value(0);
            const QUrl target(QString::fromLatin1(first.value(1)));
            c->request.path = target.path(QUrl::FullyEncoded);
            c->request.query = target.query(QUrl::FullyEncoded);
            qint64 length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                c->request.headers.append({name, value});
                if (name == "content-length") {
                    length = value.toLongLong();
                }
            }
            c->inBody = true;
            c->bodyLeft = length;
            const QString route = QString::fromLatin1(c->request.method) + u' ' + c->request.path;
            if (_replies.value(route).stallBody) {
                // Leave the rest unread: the client's send buffer fills up and its upload stalls.
                c->stalled = true;
                c->stalledIndex = _requests.size();
                _requests.append(c->request);
                return;
            }
        }
        const qint64 take = std::min<qint64>(c->bodyLeft, c->buffer.size());
        if (c->request.body.size() + take <= _bodyKeepLimit) {
            c->request.body += c->buffer.left(take);
        }
        c->request.bodyLength += take;
        c->buffer.remove(0, take);
        c->bodyLeft -= take;
        if (c->bodyLeft > 0) {
            return;
        }
        c->inBody = false;
        if (c->resumed) {
            c->resumed = false;
            _requests[c->stalledIndex].bodyLength = c->request.bodyLength;
            continue;
        }
        const ScriptedRequest request = c->request;
        _requests.append(request);
        respond(socket, request);
        if (c->buffer.isEmpty()) {
            return;
        }
    }
}

int ScriptedServer::releaseHeld() {
    const auto held = std::exchange(_held, {});
    for (const auto& [socket, request] : held) {
        if (socket) {
            respond(socket, request, true);
        }
    }
    return static_cast<int>(held.size());
}

void ScriptedServer::respond(QTcpSocket* socket, const ScriptedRequest& request, bool released) {
    const ScriptedReply reply =
        _replies.value(QString::fromLatin1(request.method) + u' ' + request.path,
                       ScriptedReply{.status = 404, .body = R"({"error":"no route"})"});
    if (reply.hang) {
        return;
    }
    if (reply.hold && !released) {
        _held.append({QPointer<QTcpSocket>(socket), request});
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    if (!reply.contentType.isEmpty()) {
        out += "Content-Type: " + reply.contentType + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    out += reply.body;
    QPointer<QTcpSocket> target(socket);
    auto write = [target, out] {
        if (target) {
            target->write(out);
        }
    };
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, write);
    } else {
        write();
    }
}

} // namespace tidewick::test
