#pragma once

// One address for a service of the test's own that can misbehave: the session's upgrade
// (/api/agent/ws) goes to a WebSocket peer here, or is held, refused or reset; any other request is
// relayed to a ScriptedServer (held, late or odd answers), or answered with raw bytes that the
// scripted server cannot send (no length, cut short). A connection's route is chosen by its first
// request: raw answers and upgrades end their connection, relayed ones stay relayed.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>

class QTcpSocket;
class QWebSocket;

namespace tidewick::test {

class ServiceFront final : public QObject {
    Q_OBJECT

public:
    enum class Upgrade {
        Accept, // the peer here takes the session
        Hold,   // the handshake is read and never answered
        Refuse, // answered with the refusal bytes, then closed
        Reset,  // the connection is reset
    };

    explicit ServiceFront(quint16 restPort, QObject* parent = nullptr);
    ~ServiceFront() override;

    // Listens on 127.0.0.1 on a free port; returns the port (0 on failure).
    quint16 start();
    QString baseUrl() const;

    // How the next upgrades are met; for Refuse, the whole HTTP answer to write.
    void setUpgrade(Upgrade how, QByteArray refusal = {});
    int upgradeAttempts() const { return _upgradeAttempts; }
    // Held upgrades whose connection the receiver still keeps open.
    int heldOpen() const;

    // Every request to this path (query ignored) is answered with these bytes, then the connection
    // is closed. An empty text ends the raw answers of the path.
    void answerRaw(const QString& path, QByteArray bytes);
    int openRelays() const;

    // ---- The session peer ----
    int sessionsOpened() const { return _sessionsOpened; }
    // The newest session that is still open, or none.
    QWebSocket* session() const;
    // Text frames the receiver sent, in order (keep-alive pings left out).
    const QStringList& received() const { return _received; }
    // The peer answers every keep-alive ping with a pong unless told not to (a link gone silent).
    void setAnswerPings(bool answer) { _answerPings = answer; }
    // Sends a paste frame on the open session and waits for its acknowledgement; returns the ack's
    // text, or "" when none came within the wait.
    QString pasteAndWaitForAck(qint64 deliveryId, const QString& body, int waitMs);

private:
    void onNewConnection();
    void route(QTcpSocket* socket);
    void relay(QTcpSocket* client);

    quint16 _restPort;
    QTcpServer _server;
    QWebSocketServer _peer{QStringLiteral("misbehaving"), QWebSocketServer::NonSecureMode};
    Upgrade _upgrade = Upgrade::Accept;
    QByteArray _refusal;
    int _upgradeAttempts = 0;
    QList<QPointer<QTcpSocket>> _held;
    QHash<QString, QByteArray> _raw;
    QList<QPointer<QTcpSocket>> _relays;
    QList<QPointer<QWebSocket>> _sessions;
    int _sessionsOpened = 0;
    QStringList _received;
    bool _answerPings = true;
};

} // namespace tidewick::test
