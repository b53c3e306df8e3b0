#include "features/session/session_feature.h"

#include "core/network_failure.h"

#include "core/delivery_processor.h"
#include "core/detached.h"
#include "core/errors.h"
#include "core/notification_service.h"
#include "core/service_http.h"
#include "core/system_events.h"
#include "core/text_bounds.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/receiver_context.h"
#include "features/session/session_wait.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroWebSocket>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <deque>
#include <memory>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Frames of one connection, kept in arrival order until the loop reads them. QWebSocket does not
// buffer frames itself, so they are queued from the moment the socket exists.
class FrameInbox final : public QObject {
public:
    std::deque<QString> texts;
    bool ended = false;
    QElapsedTimer lastReceived; // monotonic: a wall-clock jump does not move it

    void push(const QString& text) {
        lastReceived.restart();
        texts.push_back(text);
        wake();
    }
    void end() {
        ended = true;
        wake();
    }

    // Awaits the next frame or the end of the connection. One waiter at a time; it is resumed once,
    // from the event loop, however many frames arrive meanwhile.
    auto next() {
        struct Awaiter {
            FrameInbox* box;
            bool await_ready() const { return !box->texts.empty() || box->ended; }
            void await_suspend(std::coroutine_handle<> handle) { box->_waiter = handle; }
            void await_resume() const {}
        };
        return Awaiter{this};
    }

private:
    void wake() {
        if (!_waiter) {
            return;
        }
        const std::coroutine_handle<> handle = std::exchange(_waiter, {});
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    std::coroutine_handle<> _waiter;
};

// A frame is read whole before it can be answered: the limit lets through any text up to
// maxPasteTextLength however it is encoded (at most 6 bytes a code unit, 24 MiB), and frames with
// longer texts up to it are read, refused and acknowledged. A larger frame closes the connection
// (code 1009) before anything of it can be recorded.
constexpr quint64 maxIncomingMessageBytes = 64ull * 1024 * 1024;

QUrl sessionUrl(const AgentConfig& config) {
    QUrl url(config.serverUrl);
    if (!url.isValid() || url.host().isEmpty()) {
        throw ReceiverException(u"服务端地址无效：%1"_s.arg(addressForDisplay(config.serverUrl)));
    }
    url.setScheme(url.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    url.setPath(u"/api/agent/ws"_s);
    url.setFragment(QString());
    url.setQuery(u"terminal_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(config.terminalId)));
    return url;
}

// Why an opening failed, in words a person can act on; the socket's own text goes after them in
// the run log.
ConnectionError openFailure(QAbstractSocket::SocketError error, const QString& technical,
                            const QString& host) {
    static const QRegularExpression statusCode(u"status code: (\\d{3})"_s);
    const QRegularExpressionMatch match = statusCode.match(technical);
    if (match.hasMatch()) {
        const int status = match.captured(1).toInt();
        if (status == 401 || status == 403) {
            return ConnectionError(
                u"服务端拒绝了本终端的凭据（HTTP %1），请通过窗口顶部的“终端与绑定”重新绑定终端。"_s.arg(
                    QString::number(status)),
                technical);
        }
        if (status >= 500) {
            return ConnectionError(
                u"服务端繁忙，暂时无法建立会话，稍后会自动重试（HTTP %1）。"_s.arg(QString::number(status)),
                technical);
        }
        return ConnectionError(u"服务端拒绝了会话连接（HTTP %1）。"_s.arg(QString::number(status)),
                               technical);
    }
    const http::NetworkFailure failure = http::classifySocketError(error, host);
    return ConnectionError(failure.connection ? u"无法连接服务端："_s + failure.reason : failure.reason,
                           technical);
}

// The number of seconds of a limit, for the log ("0.8", "10").
} // namespace

// The loop's steps check that the context's owner is still there rather than this object: it
// counts as gone as soon as its deletion begins, before its children (this among them) go.
SessionFeature::SessionFeature(ReceiverContext& context, MessageBookFeature& messages,
                               PairingFeature& pairing)
    : QObject(context.owner()), _context(context), _messages(messages), _pairing(pairing),
      _backoff(BackoffSettings{.base = context.timings().reconnectDelay,
                               .steadyFailures = context.timings().reconnectSteadyFailures,
                               .cap = context.timings().reconnectDelayCap}),
      _clock(sleepAwareNow) {
    _clockWatch = new QTimer(this);
    connect(_clockWatch, &QTimer::timeout, this, &SessionFeature::_lookAtClock);
}

void SessionFeature::ensureLoop(bool forceRestart) {
    if (!_context.config().registered) {
        return;
    }
    if (forceRestart) {
        _teardownSocket();
        ++_loopGeneration; // the old loop, if any, ends at its next step
        _loopActive = false;
        if (_wait) {
            _wait->wake();
        }
        _noteConnection(false, std::nullopt);
    }
    if (!_loopActive) {
        _loopActive = true;
        _backoff.reset();
        _failureLog.reset();
        _failuresSinceConnected = 0;
        _skipNextDelay = false;
        _lastClockLook.reset();
        _clockWatch->start(_context.timings().clockJumpCheck);
        _context.startDetached(_runLoop(++_loopGeneration));
    }
}

void SessionFeature::stop() {
    // The loop ends first, so that it does not reconnect or announce a connection.
    ++_loopGeneration;
    _loopActive = false;
    _clockWatch->stop();
    if (_wait) {
        _wait->wake();
    }
    _teardownSocket();
    _noteConnection(false, std::nullopt);
}

void SessionFeature::_setConnection(const QString& event, const StatusSnapshot::Changes& changes) {
    _context.setStatus(event, changes);
    _noteConnection(changes.wsConnected.value_or(_connected), changes.stage ? changes.stage : _stage);
}

void SessionFeature::_noteConnection(bool connected, std::optional<SessionStage> stage) {
    if (connected == _connected && stage == _stage) {
        return;
    }
    _connected = connected;
    _stage = stage;
    Q_EMIT connectionChanged(_connected, _stage);
}

QCoro::Task<void> SessionFeature::_runLoop(quint64 generation) {
    QPointer<QObject> self(_context.owner());
    bool reconnecting = false;
    while (_context.config().registered) {
        if (!_pairing.credentialUnreadable().isEmpty()) {
            // Without its credential the session cannot sign in. Rather than knocking at the service
            // with an empty one every 2 seconds, wait and ask the keyring again, quietly: unlocking
            // is left to the user (or to a refresh). A credential that comes restarts the loop.
            _setConnection(u"等待系统密钥环提供终端凭据"_s,
                           {.wsConnected = false, .stage = SessionStage::Reconnecting});
            co_await QCoro::sleepFor(_context.timings().credentialRetry);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
            co_await _pairing.retryCredential(SecretRead::Quietly);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
            continue;
        }
        if (reconnecting && _pairing.credentialUnsaved()) {
            co_await _pairing.retryCredential(SecretRead::MayAsk);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
        }
        const bool opened = co_await _runAttempt(generation);
        if (!self || !_isCurrentLoop(generation)) {
            co_return;
        }
        if (!_context.config().registered) {
            break;
        }
        std::chrono::milliseconds delay = opened ? _context.timings().reconnectDelay : _backoff.failed();
        if (std::exchange(_skipNextDelay, false)) {
            delay = std::chrono::milliseconds(0);
        }
        // The first wait of a run of failures says so in the words of a single drop; the later ones
        // count down to the next attempt.
        const bool announced = _failuresSinceConnected <= 1;
        _setConnection(announced ? u"连接断开，准备重连"_s
                                 : u"将在 %1 秒后重连"_s.arg((delay.count() + 999) / 1000),
                       {.wsConnected = false, .stage = SessionStage::Reconnecting});
        if (!co_await _pauseBeforeAttempt(generation, delay, announced)) {
            co_return;
        }
        reconnecting = true;
    }
    _loopActive = false;
    _noteConnection(false, std::nullopt);
}

QCoro::Task<bool> SessionFeature::_pauseBeforeAttempt(quint64 generation, std::chrono::milliseconds delay,
                                                      bool announced) {
    QPointer<QObject> self(_context.owner());
    QPointer<LoopWait> wait = new LoopWait(this);
    _wait = wait;
    const QDeadlineTimer deadline(delay);
    qint64 shown = (delay.count() + 999) / 1000;
    for (;;) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            break;
        }
        // Until the number of seconds shown changes (or the end, for a wait that shows none).
        const qint64 seconds = (remaining + 999) / 1000;
        if (!announced && seconds != shown) {
            shown = seconds;
            _setConnection(u"将在 %1 秒后重连"_s.arg(seconds), {});
        }
        const qint64 step = announced ? remaining : remaining - (seconds - 1) * 1000;
        co_await wait->sleep(std::chrono::milliseconds(std::max<qint64>(step, 1)));
        if (!self) {
            co_return false;
        }
        if (!_isCurrentLoop(generation) || !wait) {
            if (wait) {
                if (_wait == wait) {
                    _wait = nullptr;
                }
                wait->deleteLater();
            }
            co_return false;
        }
        if (wait->woken) {
            break;
        }
    }
    if (_wait == wait) {
        _wait = nullptr;
    }
    delete wait;
    co_return true;
}

QCoro::Task<bool> SessionFeature::_runAttempt(quint64 generation) {
    QPointer<QObject> self(_context.owner());
    QPointer<QWebSocket> socket;
    QPointer<FrameInbox> inbox;
    QPointer<QTimer> idleTimer;
    bool opened = false;
    try {
        const QUrl url = sessionUrl(_context.config());
        _setConnection(u"开始连接桌面接收端 WebSocket"_s, {.serverUrl = _context.config().serverUrl,
                                                           .terminalId = _context.config().terminalId,
                                                           .registered = true,
                                                           .wsConnected = false,
                                                           .stage = SessionStage::Connecting});
        // The later attempts of a run of failures go without this line: the failures' own lines
        // count them.
        if (_failuresSinceConnected == 0) {
            _context.log(LogLevel::Info,
                         u"开始连接 "_s + addressForDisplay(url.toString(QUrl::FullyEncoded)));
        }

        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // A long dictated text must get through whole; Qt's default limit is far smaller.
        socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
        inbox = new FrameInbox;
        inbox->setParent(socket);
        FrameInbox* box = inbox;
        connect(socket, &QWebSocket::textMessageReceived, box, [this, box](const QString& text) {
            ++_arrivals;
            box->push(text);
            _noteFrameDuringTyping(text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, box, [this, box](const QByteArray&) {
            ++_arrivals;
            box->lastReceived.restart();
        });
        // The answer to a protocol-level ping shows that the link carries, though not a frame.
        connect(socket, &QWebSocket::pong, box, [this] { ++_arrivals; });
        connect(socket, &QWebSocket::disconnected, box, [box] { box->end(); });

        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + _context.config().secret.toUtf8());
        const auto openLimit = _context.timings().sessionOpenLimit;
        // The socket tells of a refused upgrade only through its signal (its error() stays unset).
        auto told = std::make_shared<std::optional<QAbstractSocket::SocketError>>();
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), box,
                [told](QAbstractSocket::SocketError error) {
                    if (!*told) {
                        *told = error;
                    }
                });
        QElapsedTimer openClock;
        openClock.start();
        opened = co_await qCoro(socket.data()).open(request, openLimit);
        if (!self || !_isCurrentLoop(generation)) {
            // Replaced or reset while connecting: close what was made without announcing it.
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
            co_return false;
        }
        // A refused upgrade also leaves the socket in its closing states for a moment, with its
        // error told: only a wait that ended without one, or lasted its whole limit, is a time-out.
        if (!opened && socket && socket->state() != QAbstractSocket::UnconnectedState &&
            (!*told || openClock.elapsed() >= openLimit.count())) {
            // Still opening when the limit passed: given up (the socket is ended below).
            throw TimeoutError(u"WebSocket 连接超时：%1 秒内未完成连接与握手"_s.arg(
                QString::number(static_cast<double>(openLimit.count()) / 1000.0)));
        }
        if (!opened || !socket || socket->state() != QAbstractSocket::ConnectedState) {
            opened = false;
            const QString reason = socket ? socket->errorString() : u"连接已关闭"_s;
            const QAbstractSocket::SocketError error =
                told->value_or(socket ? socket->error() : QAbstractSocket::RemoteHostClosedError);
            throw openFailure(error, http::withoutAddressSecrets(reason, url), url.host());
        }
        _socket = socket;
        // The service is reached again: a banner saying it could not be is no longer true.
        _context.errors().clearUnreachable();
        _setConnection(u"WebSocket 已连接"_s, {.wsConnected = true, .stage = SessionStage::Connected});
        _context.log(LogLevel::Info, u"WebSocket 已连接"_s);
        if (_failuresSinceConnected > 0) {
            _context.log(LogLevel::Info, u"已恢复连接，期间失败 %1 次"_s.arg(_failuresSinceConnected));
        }
        _failuresSinceConnected = 0;
        _failureLog.reset();
        _lastFailureLine.reset();
        _backoff.reset();

        if (_pingTimer) {
            _pingTimer->stop();
            _pingTimer->deleteLater();
        }
        _pingTimer = new QTimer(this);
        connect(_pingTimer, &QTimer::timeout, this,
                [this] { _sendKeepAlive(_context.timings().keepAliveAnswerLimit, false); });
        _pingTimer->start(_context.timings().keepAlive);

        box->lastReceived.start();
        idleTimer = new QTimer(box);
        const auto idleLimit = _context.timings().idleLimit.count();
        connect(idleTimer, &QTimer::timeout, this, [this, box, idleLimit, generation, socket] {
            if (!_isCurrentLoop(generation) || box->ended || box->lastReceived.elapsed() <= idleLimit) {
                return;
            }
            _context.log(LogLevel::Warn, u"WebSocket 读空闲超时，准备重连"_s);
            if (socket) {
                socket->abort();
            }
        });
        idleTimer->start(_context.timings().idleCheck);

        for (;;) {
            if (!inbox) {
                break;
            }
            if (!inbox->texts.empty()) {
                QString text = std::move(inbox->texts.front());
                inbox->texts.pop_front();
                co_await handleFrame(std::move(text));
                if (!self || !_isCurrentLoop(generation)) {
                    break;
                }
                continue;
            }
            if (inbox->ended) {
                if (socket && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
                    // Nothing of the frame was read, so it can be neither recorded nor answered.
                    _context.log(LogLevel::Warn, u"收到的帧超过 64 MiB 上限，连接已关闭，该消息未能读取"_s);
                }
                break;
            }
            co_await inbox->next();
            if (!self || !_isCurrentLoop(generation)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        if (self && _isCurrentLoop(generation) && _context.config().registered) {
            const QString text = errorTextForLog(e);
            if (opened) {
                // A session that was open and failed: a drop, not one of a run of failures.
                _context.log(LogLevel::Error, u"连接失败："_s + text);
            } else {
                const int count = _failuresSinceConnected + 1;
                const std::chrono::milliseconds now = sleepAwareNow();
                const std::chrono::milliseconds since =
                    _lastFailureLine ? now - *_lastFailureLine : FailureLogSchedule::maxSpacing;
                if (_failureLog.shouldLog(count, text, since)) {
                    _lastFailureLine = now;
                    _context.log(LogLevel::Error, count == 1
                                                      ? u"连接失败："_s + text
                                                      : u"连接失败（已连续 %1 次）："_s.arg(count) + text);
                }
            }
        }
    }
    if (self && _isCurrentLoop(generation) && !opened) {
        ++_failuresSinceConnected;
    }
    if (idleTimer) {
        idleTimer->stop();
    }
    if (self && _isCurrentLoop(generation)) {
        _teardownSocket();
    }
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
    co_return opened;
}

void SessionFeature::_teardownSocket() {
    if (_pingTimer) {
        _pingTimer->stop();
        _pingTimer->deleteLater();
        _pingTimer = nullptr;
    }
    if (_socket) {
        QWebSocket* socket = _socket;
        _socket = nullptr;
        socket->abort();
    }
}

void SessionFeature::sendFrame(const json::OrderedObject& frame) {
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState || !_socket->isValid()) {
        throw ReceiverException(u"当前未连接到服务端"_s);
    }
    const QString text = QString::fromUtf8(json::writeCompact(frame));
    // The socket answers with the bytes it took; anything short of the whole frame is a failed send.
    const qint64 sent = _socket->sendTextMessage(text);
    if (sent != text.toUtf8().size()) {
        const QString reason = _socket ? _socket->errorString() : QString();
        throw ConnectionError(u"消息未能完整写入连接"_s, reason);
    }
    // The frame leaves now: the socket would otherwise write it only once the event loop turns,
    // after the status change and the log line that follow an acknowledgement.
    _socket->flush();
}

int SessionFeature::openSocketCount() const {
    int count = 0;
    for (const QWebSocket* socket : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            ++count;
        }
    }
    return count;
}

} // namespace tidewick
