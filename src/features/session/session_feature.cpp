#include "features/session/session_feature.h"

#include "api/delivery_processor.h"
#include "api/detached.h"
#include "api/errors.h"
#include "api/notification_service.h"
#include "api/service_http.h"
#include "api/text_bounds.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/receiver_context.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroWebSocket>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QScopeGuard>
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

// A frame is read whole before it can be answered: the limit lets through any text up to
// maxPasteTextLength however it is encoded (at most 6 bytes a code unit, 24 MiB), and frames with
// longer texts up to it are read, refused and acknowledged. A larger frame closes the connection
// (code 1009) before anything of it can be recorded.
constexpr quint64 maxIncomingMessageBytes = 64ull * 1024 * 1024;

QUrl sessionUrl(const AgentConfig& config) {
    QUrl url(config.serverUrl());
    if (!url.isValid() || url.host().isEmpty()) {
        throw ReceiverException(u"服务端地址无效：%1"_s.arg(addressForDisplay(config.serverUrl())));
    }
    url.setScheme(url.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    url.setPath(u"/api/agent/ws"_s);
    url.setFragment(QString());
    url.setQuery(u"terminal_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(config.terminalId())));
    return url;
}

// The text of a delivery or send error: the message of our own errors, else the standard form.
QString failureDetail(const std::exception& e) {
    return errorText(e);
}

} // namespace

// The loop's steps check that the context's owner is still there rather than this object: it
// counts as gone as soon as its deletion begins, before its children (this among them) go.
SessionFeature::SessionFeature(ReceiverContext& context, MessageBookFeature& messages,
                               PairingFeature& pairing)
    : QObject(context.owner()), _context(context), _messages(messages), _pairing(pairing) {}

qint64 SessionFeature::_pushMessage(qint64 deliveryId, const QString& body, const QString& contentType,
                                    const QString& downloadUrl, const QString& fileName, qint64 fileSize,
                                    qint64 fullTextLength) {
    const qint64 id =
        _messages.addReceived(deliveryId, body, contentType, downloadUrl, fileName, fileSize, fullTextLength)
            .id();
    _context.saveState();
    _context.notifyChanged();
    return id;
}

void SessionFeature::_setMessageStatus(qint64 id, MessageStatus status, const QString& detail) {
    _messages.setStatus(id, status, detail);
    _context.saveState();
    _context.notifyChanged();
}

void SessionFeature::_noteFrameDuringTyping(const QString& text) {
    if (!_typingInProgress || _typingInterrupted) {
        return;
    }
    const QJsonValue value = json::parse(text.toUtf8());
    if (value.isObject() && value.toObject().value("type"_L1) == "paste"_L1) {
        _typingInterrupted = true;
    }
}

void SessionFeature::ensureLoop(bool forceRestart) {
    if (!_context.config().registered()) {
        return;
    }
    if (forceRestart) {
        _teardownSocket();
        ++_loopGeneration; // the old loop, if any, ends at its next step
        _loopActive = false;
        _noteConnection(false, std::nullopt);
    }
    if (!_loopActive) {
        _loopActive = true;
        _context.startDetached(_runLoop(++_loopGeneration));
    }
}

void SessionFeature::stop() {
    // The loop ends first, so that it does not reconnect or announce a connection.
    ++_loopGeneration;
    _loopActive = false;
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
    while (_context.config().registered()) {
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
        co_await _runAttempt(generation);
        if (!self || !_isCurrentLoop(generation)) {
            co_return;
        }
        if (!_context.config().registered()) {
            break;
        }
        _setConnection(u"连接断开，准备重连"_s, {.wsConnected = false, .stage = SessionStage::Reconnecting});
        co_await QCoro::sleepFor(_context.timings().reconnectDelay);
        if (!self || !_isCurrentLoop(generation)) {
            co_return;
        }
        reconnecting = true;
    }
    _loopActive = false;
    _noteConnection(false, std::nullopt);
}

QCoro::Task<void> SessionFeature::_runAttempt(quint64 generation) {
    QPointer<QObject> self(_context.owner());
    QPointer<QWebSocket> socket;
    QPointer<FrameInbox> inbox;
    QPointer<QTimer> idleTimer;
    try {
        const QUrl url = sessionUrl(_context.config());
        _setConnection(u"开始连接桌面接收端 WebSocket"_s, {.serverUrl = _context.config().serverUrl(),
                                                           .terminalId = _context.config().terminalId(),
                                                           .registered = true,
                                                           .wsConnected = false,
                                                           .stage = SessionStage::Connecting});
        _context.log(LogLevel::Info, u"开始连接 "_s + addressForDisplay(url.toString(QUrl::FullyEncoded)));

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
        request.setRawHeader("Authorization", "Bearer " + _context.config().secret().toUtf8());
        const auto openLimit = _context.timings().sessionOpenLimit;
        const bool opened = co_await qCoro(socket.data()).open(request, openLimit);
        if (!self || !_isCurrentLoop(generation)) {
            // Replaced or reset while connecting: close what was made without announcing it.
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
            co_return;
        }
        if (!opened && socket && socket->state() != QAbstractSocket::UnconnectedState) {
            // Still opening when the limit passed: given up (the socket is ended below).
            throw TimeoutError(u"WebSocket 连接超时：%1 秒内未完成连接与握手"_s.arg(
                QString::number(static_cast<double>(openLimit.count()) / 1000.0)));
        }
        if (!opened || !socket || socket->state() != QAbstractSocket::ConnectedState) {
            const QString reason = socket ? socket->errorString() : u"连接已关闭"_s;
            throw ConnectionError(http::withoutAddressSecrets(reason, url));
        }
        _socket = socket;
        _setConnection(u"WebSocket 已连接"_s, {.wsConnected = true, .stage = SessionStage::Connected});
        _context.log(LogLevel::Info, u"WebSocket 已连接"_s);

        if (_pingTimer) {
            _pingTimer->stop();
            _pingTimer->deleteLater();
        }
        _pingTimer = new QTimer(this);
        connect(_pingTimer, &QTimer::timeout, this, [this] {
            try {
                sendFrame({{u"type"_s, u"ping"_s}});
            } catch (const std::exception&) {
                // A keep-alive that cannot be sent is dropped.
            }
        });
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
        if (self && _isCurrentLoop(generation) && _context.config().registered()) {
            _context.log(LogLevel::Error, u"连接失败："_s + errorText(e));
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
        throw ConnectionError(reason.isEmpty() ? u"消息未能完整写入连接"_s : reason);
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

QCoro::Task<void> SessionFeature::handleFrame(QString text) {
    // The frame's text and its JSON form go as soon as its keys are read: a large text is then held
    // once while it is delivered, not three times.
    QJsonObject frame;
    {
        const QJsonValue value = json::parse(text.toUtf8());
        text = QString();
        if (!value.isObject()) {
            co_return;
        }
        frame = value.toObject();
    }
    const QString type = json::readText(frame, "type"_L1);
    if (type == u"pong") {
        _context.setStatus(u"收到 pong"_s);
        co_return;
    }
    if (type != u"paste") {
        _context.log(LogLevel::Debug, u"忽略未知帧 type="_s + type);
        co_return;
    }

    // The connection and the loop the frame came on: a typing that outlives them stops, and its
    // acknowledgement never goes out on a later session (another pairing's, perhaps).
    const QPointer<QWebSocket> frameSocket = _socket;
    const quint64 frameGeneration = _loopGeneration;

    _context.frameStarted();
    const auto handled = qScopeGuard([this, guard = QPointer<QObject>(_context.owner())] {
        if (guard) {
            _context.frameHandled();
        }
    });

    // Read every key before anything is recorded: a key of the wrong type rejects the whole frame.
    const qint64 deliveryId = json::readInt(frame, "delivery_id"_L1);
    const QString body = json::readText(frame, "body"_L1);
    const QString contentType = json::readText(frame, "content_type"_L1, u"text"_s);
    const QString fileName = json::readText(frame, "file_name"_L1);
    const qint64 fileSize = json::readInt(frame, "file_size"_L1);
    const QString downloadUrl = json::readText(frame, "download_url"_L1);
    const std::optional<QString> pasteShortcut = json::readOptionalText(frame, "paste_shortcut"_L1);
    const bool autoEnter = json::readFlag(frame, "auto_enter"_L1, true);
    frame = QJsonObject();

    DeliveryOptions options;
    options.pasteShortcut = pasteShortcut == u"ctrl_v"_s ? u"ctrl_v"_s : u"ctrl_shift_v"_s;
    options.autoEnter = autoEnter;
    options.manualCopy = _context.config().deliveryMode() == DeliveryMode::ManualCopy;
    options.typeText = _context.config().deliveryMode() == DeliveryMode::TypeText;
    options.keepOutOfClipboardHistory = !_context.config().keepInClipboardHistory();
    options.pasteRules = _context.pasteRules();

    const QString idText = QString::number(deliveryId);
    _context.log(LogLevel::Info, u"收到消息 delivery_id="_s + idText);
    const bool isFile = contentType != u"text" && !fileName.isEmpty();
    if (!isFile && body.size() > maxPasteTextLength) {
        _refuseOversizedText(deliveryId, body, contentType, downloadUrl, fileName, fileSize);
        co_return;
    }
    const qint64 id = _pushMessage(deliveryId, body, contentType, downloadUrl, fileName, fileSize);

    if (isFile) {
        _setMessageStatus(id, MessageStatus::Done, u"文件消息已记录，请在消息列表中打开或复制下载链接"_s);
        try {
            sendFrame({{u"type"_s, u"ack"_s}, {u"delivery_id"_s, deliveryId}, {u"ok"_s, true}});
            _context.log(LogLevel::Info, u"文件消息 ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
        } catch (const std::exception& e) {
            _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + failureDetail(e));
            _context.log(LogLevel::Error,
                         u"文件消息 ack 发送失败 delivery_id="_s + idText + u" err="_s + failureDetail(e));
        }
        co_return;
    }

    _setMessageStatus(id, MessageStatus::Processing,
                      options.manualCopy ? u"正在写入剪贴板并准备提醒手动粘贴"_s
                                         : u"正在处理本地剪贴板与按键"_s);
    QPointer<QObject> self(_context.owner());
    if (options.typeText) {
        // A paste frame that arrives while this text is being typed stops the typing.
        _typingInterrupted = false;
        _typingInProgress = true;
        options.interrupted = [self, session = QPointer<SessionFeature>(this), frameGeneration] {
            if (!self || !session || session->_loopGeneration != frameGeneration) {
                return TypingStop::SessionEnded;
            }
            return session->_typingInterrupted ? TypingStop::NewMessage : TypingStop::NotStopped;
        };
    }
    std::optional<DeliveryResult> result;
    QString deliveryError;
    QString manualPasteReason;
    try {
        result = co_await _context.deliveryProcessor().process(body, deliveryId, options);
    } catch (const DeliveryException& e) {
        deliveryError = e.message();
        manualPasteReason = e.manualPasteReason();
    } catch (const std::exception& e) {
        deliveryError = failureDetail(e);
    }
    if (!self) {
        co_return;
    }
    _typingInProgress = false;
    if (result && !result->pasteNote.isEmpty()) {
        _context.log(LogLevel::Info, u"粘贴方式 delivery_id="_s + idText + u" "_s + result->pasteNote);
    }
    if (!result) {
        // The reason goes to the run log too, not only to the acknowledgement and the message status.
        _context.log(LogLevel::Error, u"本地处理失败 delivery_id="_s + idText + u" err="_s + deliveryError);
    }
    // Only copied although keys were asked for: the desktop offers no way to send them, and the
    // result's detail says why; the hint and the status say it too.
    const bool copiedInstead = result && result->manualCopy && !options.manualCopy;
    if (copiedInstead && manualPasteReason.isEmpty()) {
        manualPasteReason = u"无法自动粘贴："_s + result->detail + u"。"_s;
    }
    const bool ok = result.has_value();
    std::optional<QString> ackError;
    try {
        if (_socket != frameSocket || _loopGeneration != frameGeneration) {
            throw ReceiverException(u"收到此消息的连接已结束"_s);
        }
        sendFrame({{u"type"_s, u"ack"_s},
                   {u"delivery_id"_s, deliveryId},
                   {u"ok"_s, ok},
                   {u"error"_s, ok ? QString() : deliveryError}});
    } catch (const std::exception& e) {
        ackError = failureDetail(e);
    }
    // Keys went to a control that is known to take no text: the hint says why the text may be missing.
    if (result && result->focusNotEditable && manualPasteReason.isEmpty()) {
        manualPasteReason = result->detail + u"，文本可能没有粘贴进去。"_s;
    }
    if ((result && (result->manualCopy || result->focusUncertain)) || !manualPasteReason.isEmpty()) {
        // The hint is handed to the system facility once the acknowledgement is on its way, and
        // its server's answer is not awaited: the phone does not wait for the desktop's
        // notification server. A facility that fails at once is logged right here (before the
        // acknowledgement's line), one that refuses later when its answer comes.
        startDetached(manualPasteReason.isEmpty()
                          ? _context.notifications().showManualPasteHint(body)
                          : _context.notifications().showManualPasteHintWithReason(body, manualPasteReason),
                      [this, self, idText](const QString& error) {
                          if (self) {
                              _context.log(LogLevel::Warn,
                                           u"系统通知发送失败 delivery_id="_s + idText + u" err="_s + error);
                          }
                      });
    }
    if (ackError) {
        _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + *ackError);
        _context.log(LogLevel::Error, u"ack 发送失败 delivery_id="_s + idText + u" err="_s + *ackError);
        co_return;
    }
    if (ok) {
        if (copiedInstead) {
            _setMessageStatus(id, MessageStatus::Copied,
                              u"已复制到剪贴板；无法自动粘贴："_s + result->detail +
                                  u"。请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
            _context.log(LogLevel::Warn,
                         u"无法自动粘贴 delivery_id="_s + idText + u" 原因："_s + result->detail);
        } else if (result->manualCopy) {
            _setMessageStatus(
                id, MessageStatus::Copied,
                u"已复制到剪贴板；如果没有粘贴成功，请点击目标输入框后按 Ctrl+V，必要时再按回车"_s);
        } else if (result->focusNotEditable) {
            _setMessageStatus(id, MessageStatus::Done,
                              u"已尝试自动粘贴，但"_s + result->detail + u"；请点击目标输入框后按 Ctrl+V"_s);
        } else if (result->focusUncertain) {
            _setMessageStatus(id, MessageStatus::Done,
                              u"已尝试自动粘贴并回车；如果没有粘贴成功，请手动按 Ctrl+V"_s);
        } else {
            _setMessageStatus(id, MessageStatus::Done, u"处理成功并已发送 ack"_s);
        }
        _context.log(LogLevel::Info, u"ack 已发送 delivery_id="_s + idText + u" ok=true"_s);
    } else {
        _setMessageStatus(id, MessageStatus::Failed, deliveryError);
        _context.log(LogLevel::Error, u"ack 已发送 delivery_id="_s + idText + u" ok=false"_s);
    }
}

void SessionFeature::_refuseOversizedText(qint64 deliveryId, QString body, const QString& contentType,
                                          const QString& downloadUrl, const QString& fileName,
                                          qint64 fileSize) {
    // Recorded with its beginning only, and answered like a failed delivery; nothing of it reaches
    // the clipboard.
    const qint64 length = body.size();
    const QString reason = oversizedPasteReason(length);
    const QString idText = QString::number(deliveryId);
    body.truncate(json::cutPoint(body, shortenedTextLength));
    body.squeeze();
    const qint64 id = _pushMessage(deliveryId, body, contentType, downloadUrl, fileName, fileSize, length);
    _context.log(LogLevel::Error, u"本地处理失败 delivery_id="_s + idText + u" err="_s + reason);
    try {
        sendFrame(
            {{u"type"_s, u"ack"_s}, {u"delivery_id"_s, deliveryId}, {u"ok"_s, false}, {u"error"_s, reason}});
    } catch (const std::exception& e) {
        _setMessageStatus(id, MessageStatus::Failed, u"发送 ack 失败："_s + failureDetail(e));
        _context.log(LogLevel::Error,
                     u"ack 发送失败 delivery_id="_s + idText + u" err="_s + failureDetail(e));
        return;
    }
    _setMessageStatus(id, MessageStatus::Failed, reason);
    _context.log(LogLevel::Error, u"ack 已发送 delivery_id="_s + idText + u" ok=false"_s);
}

} // namespace tidewick
