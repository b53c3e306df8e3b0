#include "api/service_http.h"
#include "api/tidewick_api.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroWebSocket>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <deque>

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

constexpr quint64 maxIncomingMessageBytes = 64ull * 1024 * 1024;

QUrl sessionUrl(const AgentConfig& config) {
    QUrl url(config.serverUrl());
    if (!url.isValid() || url.host().isEmpty()) {
        throw ReceiverException(u"服务端地址无效：%1"_s.arg(config.serverUrl()));
    }
    url.setScheme(url.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    url.setPath(u"/api/agent/ws"_s);
    url.setFragment(QString());
    url.setQuery(u"terminal_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(config.terminalId())));
    return url;
}

} // namespace

void ReceiverController::_noteFrameDuringTyping(const QString& text) {
    if (!_typingInProgress || _typingInterrupted) {
        return;
    }
    const QJsonValue value = json::parse(text.toUtf8());
    if (value.isObject() && value.toObject().value("type"_L1) == "paste"_L1) {
        _typingInterrupted = true;
    }
}

void ReceiverController::_ensureSessionLoop(bool forceRestart) {
    if (!_config.registered()) {
        return;
    }
    if (forceRestart) {
        _teardownSocket();
        ++_loopGeneration; // the old loop, if any, ends at its next step
        _sessionLoopActive = false;
    }
    if (!_sessionLoopActive) {
        _sessionLoopActive = true;
        _startDetached(_runSessionLoop(++_loopGeneration));
    }
}

QCoro::Task<void> ReceiverController::_runSessionLoop(quint64 generation) {
    QPointer<ReceiverController> self(this);
    bool reconnecting = false;
    while (_config.registered()) {
        if (!_credentialUnreadable.isEmpty()) {
            // Without its credential the session cannot sign in. Rather than knocking at the service
            // with an empty one every 2 seconds, wait and ask the keyring again, quietly: unlocking
            // is left to the user (or to a refresh). A credential that comes restarts the loop.
            _setStatus(u"等待系统密钥环提供终端凭据"_s, {.wsConnected = false, .stage = u"reconnecting"_s});
            co_await QCoro::sleepFor(_timings.credentialRetry);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
            co_await _retryCredential(SecretRead::Quietly);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
            continue;
        }
        if (reconnecting && _credentialUnsaved) {
            co_await _retryCredential(SecretRead::MayAsk);
            if (!self || !_isCurrentLoop(generation)) {
                co_return;
            }
        }
        co_await _runSessionAttempt(generation);
        if (!self || !_isCurrentLoop(generation)) {
            co_return;
        }
        if (!_config.registered()) {
            break;
        }
        _setStatus(u"连接断开，准备重连"_s, {.wsConnected = false, .stage = u"reconnecting"_s});
        co_await QCoro::sleepFor(_timings.reconnectDelay);
        if (!self || !_isCurrentLoop(generation)) {
            co_return;
        }
        reconnecting = true;
    }
    _sessionLoopActive = false;
}

QCoro::Task<void> ReceiverController::_runSessionAttempt(quint64 generation) {
    QPointer<ReceiverController> self(this);
    QPointer<QWebSocket> socket;
    QPointer<FrameInbox> inbox;
    QPointer<QTimer> idleTimer;
    try {
        const QUrl url = sessionUrl(_config);
        _setStatus(u"开始连接桌面接收端 WebSocket"_s, {.serverUrl = _config.serverUrl(),
                                                       .terminalId = _config.terminalId(),
                                                       .registered = true,
                                                       .wsConnected = false,
                                                       .stage = u"connecting"_s});
        _log(u"info"_s, u"开始连接 "_s + url.toString(QUrl::FullyEncoded));

        socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // A long dictated text must get through whole; Qt's default limit is far smaller.
        socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
        inbox = new FrameInbox;
        inbox->setParent(socket);
        FrameInbox* box = inbox;
        connect(socket, &QWebSocket::textMessageReceived, box, [this, box](const QString& text) {
            box->push(text);
            _noteFrameDuringTyping(text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, box,
                [box](const QByteArray&) { box->lastReceived.restart(); });
        connect(socket, &QWebSocket::disconnected, box, [box] { box->end(); });

        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + _config.secret().toUtf8());
        const bool opened = co_await qCoro(socket.data()).open(request);
        if (!self || !_isCurrentLoop(generation)) {
            // Replaced or reset while connecting: close what was made without announcing it.
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
            co_return;
        }
        if (!opened || !socket || socket->state() != QAbstractSocket::ConnectedState) {
            const QString reason = socket ? socket->errorString() : u"连接已关闭"_s;
            throw ConnectionError(reason);
        }
        _socket = socket;
        _setStatus(u"WebSocket 已连接"_s, {.wsConnected = true, .stage = u"connected"_s});
        _log(u"info"_s, u"WebSocket 已连接"_s);

        if (_pingTimer) {
            _pingTimer->stop();
            _pingTimer->deleteLater();
        }
        _pingTimer = new QTimer(this);
        connect(_pingTimer, &QTimer::timeout, this, [this] {
            try {
                _sendFrame({{u"type"_s, u"ping"_s}});
            } catch (const std::exception&) {
                // A keep-alive that cannot be sent is dropped.
            }
        });
        _pingTimer->start(_timings.keepAlive);

        box->lastReceived.start();
        idleTimer = new QTimer(box);
        const auto idleLimit = _timings.idleLimit.count();
        connect(idleTimer, &QTimer::timeout, this, [this, box, idleLimit, generation, socket] {
            if (!_isCurrentLoop(generation) || box->ended || box->lastReceived.elapsed() <= idleLimit) {
                return;
            }
            _log(u"warn"_s, u"WebSocket 读空闲超时，准备重连"_s);
            if (socket) {
                socket->abort();
            }
        });
        idleTimer->start(_timings.idleCheck);

        for (;;) {
            if (!inbox) {
                break;
            }
            if (!inbox->texts.empty()) {
                const QString text = std::move(inbox->texts.front());
                inbox->texts.pop_front();
                co_await _handleFrame(text);
                if (!self || !_isCurrentLoop(generation)) {
                    break;
                }
                continue;
            }
            if (inbox->ended) {
                break;
            }
            co_await inbox->next();
            if (!self || !_isCurrentLoop(generation)) {
                break;
            }
        }
    } catch (const std::exception& e) {
        if (self && _isCurrentLoop(generation) && _config.registered()) {
            _log(u"error"_s, u"连接失败："_s + errorText(e));
        }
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
}

void ReceiverController::_teardownSocket() {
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

void ReceiverController::_sendFrame(const json::OrderedObject& frame) {
    if (!_socket || _socket->state() != QAbstractSocket::ConnectedState || !_socket->isValid()) {
        throw ReceiverException(u"当前未连接到服务端"_s);
    }
    const QString text = QString::fromUtf8(json::writeCompact(frame));
    // The socket answers with the bytes it took; anything short of the whole frame is a failed send.
    const qint64 sent = _socket->sendTextMessage(text);
    if (sent != text.toUtf8().size()) {
        const QString reason = _socket ? _socket->errorString() : QString();
        throw ConnectionError(reason.isEmpty() ? u"消息未能完整写入连接"_s : reason);
    }
    // The frame leaves now: the socket would otherwise write it only once the event loop turns,
    // after the status change and the log line that follow an acknowledgement.
    _socket->flush();
}

int ReceiverController::openSocketCount() const {
    int count = 0;
    for (const QWebSocket* socket : findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly)) {
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            ++count;
        }
    }
    return count;
}

} // namespace tidewick
