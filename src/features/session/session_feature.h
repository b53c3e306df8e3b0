#pragma once

// The session with the service: one WebSocket at a time, opened with the pairing's credential and
// opened again after a drop, its keep-alive and read-idle limit, and the frames that arrive on it
// (a paste frame becomes a message, is delivered and acknowledged). One object of the receiver's
// core: its context keeps the status, the run log and the saving, and the session writes to them
// through it; the message book takes the messages of the frames; the pairing gives the credential
// (and is asked for it again while the loop waits).

#include "core/json_read.h"
#include "core/models.h"
#include "features/session/reconnect_backoff.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QWebSocket;

namespace tidewick {

class MessageBookFeature;
class PairingFeature;
class ReceiverContext;
class LoopWait;
class SystemEvents;

// Why the link is looked at out of turn.
enum class LinkCheck {
    Resumed,        // the system woke from sleep (or its clock jumped ahead as after one)
    NetworkChanged, // the system's network changed
};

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

    // ---- Out of turn ----
    // The system woke or its network changed: logs why, brings the reconnection delay back to its
    // first value, and looks at the link at once. An open link is sent a keep-alive and given
    // linkCheckLimit to answer; one that does not is ended and connected again without the delay.
    // A loop waiting to connect again connects now.
    void checkLink(LinkCheck why);
    // A refresh: the reconnection delay comes back to its first value, and a loop waiting to connect
    // again connects now.
    void retryNow();
    // Follows the system's wake-ups and network changes (checkLink), and logs the sources it
    // cannot follow. The events must outlive the session or be deleted first.
    void followSystemEvents(SystemEvents& events);
    // Failed attempts since the session was last open.
    int failuresSinceConnected() const { return _failuresSinceConnected; }
    // The clock the session compares its timer with to notice a sleep nobody told of; it must run
    // on while the system sleeps. Tests give one of their own.
    void setSleepAwareClock(std::function<std::chrono::milliseconds()> clock);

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
    // Whether the attempt opened the session.
    QCoro::Task<bool> _runAttempt(quint64 generation);
    // The wait before the next attempt; false when the loop was ended meanwhile. A wait that was not
    // announced with the words of a first failure counts down in the status.
    QCoro::Task<bool> _pauseBeforeAttempt(quint64 generation, std::chrono::milliseconds delay,
                                          bool announced);
    // A keep-alive on the open link (the service's ping frame and a protocol-level ping); when
    // nothing at all arrives within answerLimit the link is ended, and with restartAtOnce the next
    // attempt skips its delay.
    void _sendKeepAlive(std::chrono::milliseconds answerLimit, bool restartAtOnce);
    void _lookAtClock();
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

    // The delay policy and the run of failed attempts since the session was last open, with the
    // choice of which of them get a line.
    ReconnectBackoff _backoff;
    FailureLogSchedule _failureLog;
    int _failuresSinceConnected = 0;
    std::optional<std::chrono::milliseconds> _lastFailureLine;
    // The next attempt comes without its delay (a link that failed a check after a wake-up).
    bool _skipNextDelay = false;
    // The current loop's wait before its next attempt, while it waits.
    QPointer<LoopWait> _wait;
    // Everything that arrived on the session's sockets (frames, pongs): a keep-alive's answer is
    // anything that makes it move.
    quint64 _arrivals = 0;
    // The look at the sleep-aware clock, and when it was last looked at.
    QTimer* _clockWatch = nullptr;
    std::function<std::chrono::milliseconds()> _clock;
    std::optional<std::chrono::milliseconds> _lastClockLook;
};

} // namespace tidewick
