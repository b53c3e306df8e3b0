#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace tidewick::devservice {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// The request line and headers of one HTTP/1.x request.
struct RequestHead {
    QByteArray method;
    QByteArray target;
    QString path;
    QUrlQuery query;
    QByteArray version;
    // Names in lower case, in the order received.
    HeaderPairs headers;
    // Bytes of the head including the blank line.
    qsizetype length = 0;

    QByteArray header(QByteArrayView lowerName) const;
    bool hasHeader(QByteArrayView lowerName) const;
    bool keepAlive() const;
};

// Parses a head that ends with an empty line; false when it is not a valid HTTP/1.x request head.
bool parseRequestHead(const QByteArray& head, RequestHead& out);
QByteArray reasonPhrase(int status);
// Status line and headers of a response, with Content-Length, ending with the empty line.
QByteArray responseHead(int status, const HeaderPairs& headers, qint64 contentLength);

// Accepts every connection on the service's port and reads the first request head itself. The
// router may take the connection over (object store, refused handshakes); everything else is handed
// to the HTTP server bound to this listener, with the head still unread in the socket.
class FrontServer final : public QTcpServer {
    Q_OBJECT

public:
    // Returns true when it took the socket over.
    using Router = std::function<bool(QTcpSocket*, const RequestHead&)>;

    explicit FrontServer(Router router, QObject* parent = nullptr);

    // Starts reading the next request head of a connection that has no owner.
    void inspect(QTcpSocket* socket);

    static constexpr qsizetype maxHeadBytes = 16 * 1024;

protected:
    void incomingConnection(qintptr handle) override;

private:
    void examine(QTcpSocket* socket);
    void handOff(QTcpSocket* socket);
    static void refuse(QTcpSocket* socket, int status, const QString& error);

    Router _router;
};

} // namespace tidewick::devservice
