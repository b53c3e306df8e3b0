#pragma once

// A TCP relay on loopback that forwards to a target and can break the link on demand:
// drop every connection, reset it, or stall it (keep it open and forward nothing).

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tidewick::test {

class FaultRelay final : public QObject {
    Q_OBJECT
public:
    explicit FaultRelay(quint16 targetPort, QObject* parent = nullptr);
    ~FaultRelay() override;

    // Listens on 127.0.0.1 and returns the port (0 on failure).
    quint16 start();
    quint16 port() const { return _server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // Stops listening: new connections are refused (links already relayed stay) until listenAgain
    // listens on the same port.
    void stopListening() { _server.close(); }
    bool listenAgain(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }
    // Closes every relayed connection (both sides).
    void dropAll();
    // Resets every relayed connection.
    void resetAll();
    // While stalled, nothing is forwarded in either direction and new connections are held.
    void setStalled(bool stalled);
    int openLinks() const;
    int accepted() const { return _accepted; }

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray toUpstream;
        QByteArray toClient;
    };
    void onNewConnection();
    void pump(Link* link);
    void closeLink(Link* link, bool reset);

    QTcpServer _server;
    quint16 _targetPort;
    bool _stalled = false;
    int _accepted = 0;
    QList<Link*> _links;
};

} // namespace tidewick::test
