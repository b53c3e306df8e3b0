#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each route with a canned reply and records every
// request. It lets tests hand the receiver answers that the stand-in service never gives (malformed
// bodies, odd statuses, a 204 from the object store).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace tidewick::test {

struct ScriptedReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Further header lines (a redirect's Location, ...).
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    // Never answer (the client's time limit must end the wait).
    bool hang = false;
    // Stop reading the request body after its head (the sender's uploads stall); implies hang.
    bool stallBody = false;
    // Keep the answer until releaseHeld(), which sends the route's reply of that moment.
    bool hold = false;
};

struct ScriptedRequest {
    QByteArray method;
    QString path;
    QString query;
    // Names in lower case, in the order received.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 bodyLength = 0;

    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
};

class ScriptedServer final : public QObject {
    Q_OBJECT

public:
    explicit ScriptedServer(QObject* parent = nullptr);
    ~ScriptedServer() override;

    // Listens on 127.0.0.1 on a free port; returns the port (0 on failure).
    quint16 start();
    QString baseUrl() const;
    quint16 port() const { return _server.serverPort(); }

    // The reply for every request of `method` to `path` (the path without its query). Routes without
    // a reply answer 404.
    void answer(const QByteArray& method, const QString& path, ScriptedReply reply);
    // A JSON reply with the given status.
    void answerJson(const QByteArray& method, const QString& path, int status, const QByteArray& json);
    void clear();

    // Reads the stalled request bodies again (their requests stay unanswered).
    void resumeStalled();
    // Answers the held requests, each with its route's reply now; returns how many there were.
    int releaseHeld();
    int heldCount() const { return static_cast<int>(_held.size()); }

    // Bodies longer than this are counted but not kept.
    void setBodyKeepLimit(qint64 bytes) { _bodyKeepLimit = bytes; }

    QList<ScriptedRequest> requests() const { return _requests; }
    // Requests to this path (query ignored), oldest first.
    QList<ScriptedRequest> requestsTo(const QString& path) const;
    void clearRequests() { _requests.clear(); }

private:
    struct Connection;
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const ScriptedRequest& request, bool released = false);

    QTcpServer _server;
    QHash<QString, ScriptedReply> _replies;
    QList<ScriptedRequest> _requests;
    QHash<QTcpSocket*, Connection*> _connections;
    QList<QPair<QPointer<QTcpSocket>, ScriptedRequest>> _held;
    qint64 _bodyKeepLimit = 64 * 1024 * 1024;
};

} // namespace tidewick::test
