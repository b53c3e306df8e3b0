#pragma once

// The session with the service: one WebSocket at a time, opened with the pairing's credential and
// opened again after a drop, its keep-alive and read-idle limit, and the frames that arrive on it
// (a paste frame becomes a message, is delivered and acknowledged). One object of the receiver's
// core: its context keeps the status, the run log and the saving, and the session writes to them
// through it; the message book takes the messages of the frames; the pairing gives the credential
// (and is asked for it again while the loop waits).

#include "core/json_read.h"
#include "core/models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWebSocket;

namespace tidewick {

class MessageBookFeature;
class PairingFeature;
class ReceiverContext;

class SessionFeature final : public QObject {
    Q_OBJECT

public:
    // The context gives the configuration, the time limits, the delivery and the notifications, and
    // takes the status changes and the run log's lines; the message book takes the messages of the
    // frames.
    SessionFeature(ReceiverContext& context, MessageBookFeature& messages, PairingFeature& pairing);

    // ---- The connection ----
    // A loop runs: connecting, connected, or waiting to connect again.
    bool loopRunning() const { return _loopActive; }
    // The session's socket is open.
    bool connected() const { return _connected; }
    // Where the loop is: "connecting", "connected", "reconnecting" (after a drop, or while the
    // credential cannot be read); none while no loop runs. The receiver's status has the same stage
    // (and other ones of its own, such as the pairing's).
    std::optional<SessionStage> stage() const { return _stage; }
    // Number of session sockets held open right now (0 or 1).
    int openSocketCount() const;

    // Starts the loop when the receiver is paired and none runs; forceRestart ends the running one
    // (and its socket) first.
    void ensureLoop(bool forceRestart = false);
    // Ends the loop and closes its socket: it neither connects again nor announces a connection.
    void stop();

    // ---- Frames ----
    // Sends one text frame holding the object (keys in the order given). Throws when there is no
    // open connection or the frame did not go out whole.
    void sendFrame(const json::OrderedObject& frame);
    // Handles one received frame: a pong, a paste (recorded, delivered, acknowledged), or another
    // type (logged and ignored).
    QCoro::Task<void> handleFrame(QString text);

Q_SIGNALS:
    // connected() or stage() changed, told after the receiver's status took the change.
    void connectionChanged(bool connected, std::optional<tidewick::SessionStage> stage);

private:
    QCoro::Task<void> _runLoop(quint64 generation);
    QCoro::Task<void> _runAttempt(quint64 generation);
    bool _isCurrentLoop(quint64 generation) const { return generation == _loopGeneration; }
    void _teardownSocket();
    // A text message longer than maxPasteTextLength: recorded as failed, acknowledged with ok false.
    void _refuseOversizedText(qint64 deliveryId, QString body, const QString& contentType,
                              const QString& downloadUrl, const QString& fileName, qint64 fileSize);
    void _noteFrameDuringTyping(const QString& text);
    // A received message on top of the message book, and a message's status; each saves and tells.
    qint64 _pushMessage(qint64 deliveryId, const QString& body, const QString& contentType,
                        const QString& downloadUrl, const QString& fileName, qint64 fileSize,
                        qint64 fullTextLength = 0);
    void _setMessageStatus(qint64 id, MessageStatus status, const QString& detail);
    // Sets the receiver's status (the changes hold the connection and the stage) and then the
    // session's own state, telling of the latter when it changed.
    void _setConnection(const QString& event, const StatusSnapshot::Changes& changes);
    void _noteConnection(bool connected, std::optional<SessionStage> stage);

    ReceiverContext& _context;
    MessageBookFeature& _messages;
    PairingFeature& _pairing;
    // The socket and keep-alive timer of the current loop, and the loop's generation. A loop whose
    // generation is no longer current stops at its next step.
    QPointer<QWebSocket> _socket;
    QPointer<QTimer> _pingTimer;
    quint64 _loopGeneration = 0;
    bool _loopActive = false;
    bool _connected = false;
    std::optional<SessionStage> _stage;
    // A typed delivery is under way, and a paste frame arrived meanwhile (which stops the typing).
    bool _typingInProgress = false;
    bool _typingInterrupted = false;
};

} // namespace tidewick
