/*
 * Holds each new TCP connection until its first request head is complete, then decides who answers
 * it. A socket goes from incomingConnection() to inspect(), which arms a timer and the signals,
 * and then to examine(), which may run many times as bytes trickle in. The head is only peeked at,
 * so whoever receives the socket next finds every byte still in its buffer. A valid head goes to
 * the router first and, if that declines, to the pending queue of the server; a bad or oversized
 * one gets a JSON error and a close.
 */
#include "front_server.h"

#include "json_text.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tidewick::devservice {

namespace {

// Counts from inspect() and is not restarted by arriving data, so a complete head has 30 seconds
// in total.
constexpr int idleLimitMs = 30000;
const char* const idleTimerName = "tidewick_front_idle";

} // namespace

// A repeated header yields its first value. Names were lowered when parsed, so an argument with
// capitals never matches. A missing header and an empty one look the same here; hasHeader() tells
// them apart.
QByteArray RequestHead::header(QByteArrayView lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

bool RequestHead::hasHeader(QByteArrayView lowerName) const {
    for (const auto& h : headers) {
        if (h.first == lowerName) {
            return true;
        }
    }
    return false;
}

// HTTP/1.0 closes unless asked to stay open, while later 1.x versions stay open unless asked to
// close. The value is lowered first so that "Keep-Alive" matches too.
bool RequestHead::keepAlive() const {
    const QByteArray connection = header("connection").toLower();
    if (version == "HTTP/1.0") {
        return connection.contains("keep-alive");
    }
    return !connection.contains("close");
}

// On false, out may already be partly filled and must not be used.
bool parseRequestHead(const QByteArray& head, RequestHead& out) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) {
        return false;
    }
    // Trimming removes the carriage return that splitting on newlines leaves behind. Exactly three
    // parts are required, so "GET  /a HTTP/1.1" with a doubled space gives four and is refused.
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/1.")) {
        return false;
    }
    out.method = parts[0];
    out.target = parts[1];
    out.version = parts[2];
    const QUrl url(QString::fromLatin1(out.target), QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    // The path has its percent escapes decoded, so "/a%20b" becomes "/a b", while target keeps the
    // text as received.
    out.path = url.path();
    out.query = QUrlQuery(url);
    out.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Only the first colon separates, so "Host: a:80" gives "host" and "a:80". A line without
        // a colon, or with nothing before it, fails the whole head.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        out.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    out.length = head.size();
    return true;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // Codes not listed still get a word, which keeps the status line in its usual three-part form.
    default:
        return "Status";
    }
}

// Adds Content-Length itself, so callers leave it out of headers or it would appear twice.
QByteArray responseHead(int status, const HeaderPairs& headers, qint64 contentLength) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
    return out;
}

FrontServer::FrontServer(Router router, QObject* parent) : QTcpServer(parent), _router(std::move(router)) {}

// Replaces the default behaviour, which would queue the socket as pending at once, before its head
// could be examined.
void FrontServer::incomingConnection(qintptr handle) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    inspect(socket);
}

void FrontServer::inspect(QTcpSocket* socket) {
    socket->setParent(this);
    auto* idle = new QTimer(socket);
    idle->setObjectName(QLatin1StringView(idleTimerName));
    idle->setSingleShot(true);
    idle->start(idleLimitMs);
    // The abort also raises disconnected, and the handler below then deletes the socket.
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { examine(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    // Bytes that are already buffered raise no further readyRead, so the check is queued by hand.
    // It runs from the event loop, after inspect() has returned.
    if (socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, socket, [this, socket] { examine(socket); });
    }
}

void FrontServer::examine(QTcpSocket* socket) {
    // A refused socket can still deliver data while it is closing; this keeps it from being
    // answered twice.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const QByteArray data = socket->peek(maxHeadBytes);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        // The blank line must fall within the first 16384 bytes; a full window without one means
        // the head is too long.
        if (data.size() >= maxHeadBytes) {
            refuse(socket, 431, QStringLiteral("请求头过大"));
        }
        return;
    }
    RequestHead head;
    if (!parseRequestHead(data.left(end + 4), head)) {
        refuse(socket, 400, QStringLiteral("无效的 HTTP 请求"));
        return;
    }
    // Drops this server's readyRead and disconnected handlers before anyone else uses the socket.
    // The deletion on disconnect goes with them, so that duty passes to the new owner. The timer
    // is connected to the socket itself and must be deleted separately, or it would abort a
    // connection already being served.
    socket->disconnect(this);
    delete socket->findChild<QTimer*>(QLatin1StringView(idleTimerName), Qt::FindDirectChildrenOnly);
    if (_router && _router(socket, head)) {
        return;
    }
    handOff(socket);
}

void FrontServer::handOff(QTcpSocket* socket) {
    addPendingConnection(socket);
    // The socket joins the queue well after it was accepted, so the signal has to be raised here
    // for the listener's user to collect it.
    emit newConnection();
    // The head is still in the socket's buffer: let the new owner read it.
    QTimer::singleShot(0, socket, [socket] { emit socket->readyRead(); });
}

void FrontServer::refuse(QTcpSocket* socket, int status, const QString& error) {
    const QByteArray body = JsonText().add("error", error).text();
    socket->write(
        responseHead(status, {{"Content-Type", "application/json"}, {"Connection", "close"}}, body.size()));
    socket->write(body);
    // Closes only after the pending bytes are written. The handlers from inspect() are still
    // connected at this point: they delete the socket, and the timer aborts it if the peer stalls.
    socket->disconnectFromHost();
}

} // namespace tidewick::devservice
