// The session WebSocket: handshake check, ping/pong, pushing paste frames, recording acks.
#include "dev_service.h"

#include "front_server.h"
#include "http_types.h"

#include <QHttpServer>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace tidewick::devservice {

namespace {

// Upper bounds on the history kept in memory. The ack limit is strict; the delivery limit can be
// exceeded while the oldest delivery is unfinished, as createDelivery shows.
constexpr qsizetype maxAckRecords = 20000;
constexpr qsizetype maxDeliveries = 20000;
constexpr int refusedLingerMs = 5000;
// A pushed delivery that is not acknowledged in this time stops holding its push slot.
constexpr qint64 ackWaitLimitNs = 60LL * 1000 * 1000 * 1000;

// A refused handshake: the answer, then the client closes the connection (it reports the refusal
// with the status in its error text); a client that stays is cut off after a while.
void writeRefusal(QTcpSocket* socket, int status, const QByteArray& body) {
    socket->write(
        responseHead(status, {{"Content-Type", "application/json"}, {"Connection", "close"}}, body.size()));
    socket->write(body);
    // Connected before the timer is started, so the socket is freed whichever side closes first.
    // Because the socket is also the timer's context object, the callback is dropped if the socket
    // is destroyed within the five seconds.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(refusedLingerMs, socket, [socket] { socket->disconnectFromHost(); });
}

} // namespace

// Time on a clock that does not jump with the system time, used for durations. The added 1 keeps
// every reading above zero, so pushedAtNs == 0 can mean "not pushed" in onAck.
qint64 DevService::monotonicNs() const {
    return _clock.nsecsElapsed() + 1;
}

// Returns true when the request was answered or dropped here and the socket is dealt with; false
// means the upgrade may go ahead. Injected faults are taken first, before method, header and
// credential checks. Each path records the request once: with 0 for a dropped connection, 101 for
// an accepted one and otherwise the error status.
bool DevService::refuseHandshake(QTcpSocket* socket, const RequestHead& head) {
    const HttpCall call{head.method, head.path, head.query, head.headers, {}, socket->peerAddress()};
    if (const auto fault = takeFault(head.path)) {
        if (fault->kind == FaultKind::Drop) {
            recordRequest(call, 0);
            // The connection must be made before abort(), which can emit disconnected during the
            // call; made afterwards, the deletion would be missed.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->abort();
            return true;
        }
        if (fault->kind == FaultKind::Fail) {
            recordRequest(call, fault->status);
            writeRefusal(socket, fault->status, JsonText().add("error", fault->error).text());
            return true;
        }
    }
    int status = 0;
    QString error;
    HttpReply refusal;
    if (head.method != "GET") {
        status = 405;
        error = QStringLiteral("会话地址只接受 WebSocket 升级请求");
    } else if (head.header("upgrade").toLower() != "websocket") {
        status = 400;
        error = QStringLiteral("需要 WebSocket 升级请求");
    } else if (!authorize(call, refusal)) {
        recordRequest(call, refusal.status);
        socket->write(responseHead(refusal.status,
                                   {{"Content-Type", "application/json"}, {"Connection", "close"}},
                                   refusal.body.size()));
        socket->write(refusal.body);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return true;
    }
    if (status != 0) {
        recordRequest(call, status);
        writeRefusal(socket, status, JsonText().add("error", error).text());
        return true;
    }
    recordRequest(call, 101);
    return false;
}

// Drains all waiting upgrades, as one notification may stand for several. The socket is released
// from its smart pointer and given this object as parent, so it has an owner even if a later step
// gives up on it.
void DevService::acceptSessions() {
    while (_http && _http->hasPendingWebSocketConnections()) {
        QWebSocket* socket = _http->nextPendingWebSocketConnection().release();
        if (!socket) {
            break;
        }
        socket->setParent(this);
        // One frame per message: Qt 6.4 receivers reject a text message split into frames where a
        // multi-byte character straddles two frames.
        socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
        const QString terminalId =
            QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("terminal_id"), QUrl::FullyDecoded);
        if (_terminals.find(terminalId) == _terminals.end()) {
            // Unregistered between the handshake check and the upgrade.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("终端凭证无效"));
            socket->deleteLater();
            continue;
        }
        auto session = std::make_unique<Session>();
        session->socket = socket;
        session->terminalId = terminalId;
        // A rising number that lets activeSession tell which of a terminal's connections is the
        // newest.
        session->sequence = ++_sessionSequence;
        Session* raw = session.get();
        _sessions.emplace(socket, std::move(session));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { onFrame(raw, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { endSession(socket); });
        _terminals[terminalId].lastSeenAt = now();
        emit socketConnected(terminalId);
        // Deliveries queued while the terminal was offline go out now; this has to come after the
        // session is in _sessions, where pump looks for it.
        pump(terminalId);
    }
}

// Text that is not a JSON object, and frames of a type other than ping or ack, are ignored without
// an answer, and the connection stays open.
void DevService::onFrame(Session* session, const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        return;
    }
    const QJsonObject frame = doc.object();
    const QString type = frame.value(QLatin1StringView("type")).toString();
    if (type == QLatin1StringView("ping")) {
        session->socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
    } else if (type == QLatin1StringView("ack")) {
        onAck(session, frame);
    }
}

// Frees the push slot, settles the delivery if it is still open, records the ack and pushes the
// next one. The ack is recorded even when its delivery is unknown or belongs to another terminal,
// but it can then change no status. A missing ok counts as failure.
void DevService::onAck(Session* session, const QJsonObject& frame) {
    AckRecord ack;
    ack.deliveryId = toInteger(frame.value(QLatin1StringView("delivery_id"))).value_or(0);
    ack.terminalId = session->terminalId;
    ack.ok = frame.value(QLatin1StringView("ok")).toBool(false);
    ack.error = frame.value(QLatin1StringView("error")).toString();
    ack.receivedAtMs = nowMs();
    session->inFlight.remove(ack.deliveryId);

    const auto it = _deliveries.find(ack.deliveryId);
    if (it != _deliveries.end() && it->second.terminalId == session->terminalId) {
        DeliveryRecord& record = it->second;
        const qint64 at = monotonicNs();
        if (record.pushedAtNs > 0) {
            // Nanoseconds to milliseconds: a push at 2000000 and an ack at 14500000 give 12.5.
            ack.rttMs = double(at - record.pushedAtNs) / 1e6;
        }
        // The first acknowledgement decides; later ones are only recorded.
        if (record.status == QLatin1StringView("pushed") || record.status == QLatin1StringView("pending")) {
            finishDelivery(record, ack.ok, ack.error);
        }
    }
    _acks.push_back(ack);
    while (qsizetype(_acks.size()) > maxAckRecords) {
        _acks.pop_front();
    }
    emit ackReceived(ack.deliveryId, ack.ok, ack.error);
    pump(session->terminalId);
}

void DevService::finishDelivery(DeliveryRecord& record, bool ok, const QString& error) {
    record.status = ok ? QStringLiteral("success") : QStringLiteral("failed");
    record.errorText = ok ? QString() : (error.isEmpty() ? QStringLiteral("接收端处理失败") : error);
    record.finishedAtNs = monotonicNs();
    scheduleSave();
    // The waiters are moved out and their entries erased before any of them runs. A waiter sends a
    // reply and may lead to code that changes the map, which could invalidate the range being
    // walked.
    auto [first, last] = _deliveryWaiters.equal_range(record.id);
    std::vector<std::function<void()>> waiters;
    for (auto it = first; it != last; ++it) {
        waiters.push_back(std::move(it->second));
    }
    _deliveryWaiters.erase(first, last);
    for (auto& waiter : waiters) {
        waiter();
    }
}

// Reached through the socket's disconnected signal; a second call for the same socket finds no
// session and does nothing. The id is copied first because erasing destroys the session. The last
// pump lets another open connection of the same terminal take over what is still queued.
void DevService::endSession(QWebSocket* socket) {
    const auto it = _sessions.find(socket);
    if (it == _sessions.end()) {
        return;
    }
    const QString terminalId = it->second->terminalId;
    _sessions.erase(it);
    socket->deleteLater();
    emit socketDisconnected(terminalId);
    pump(terminalId);
}

// Picks the connected session with the highest sequence, so after a reconnect new pushes go to the
// latest socket even if the old one has not closed yet. Returns null when the terminal is offline.
DevService::Session* DevService::activeSession(const QString& terminalId) {
    Session* best = nullptr;
    for (auto& [socket, session] : _sessions) {
        if (session->terminalId == terminalId && socket->state() == QAbstractSocket::ConnectedState &&
            (!best || session->sequence > best->sequence)) {
            best = session.get();
        }
    }
    return best;
}

// Moves queued deliveries to the terminal's newest connection until the window is full. With a
// window of 2 and ids 5, 6, 7 queued, 5 and 6 are sent and 7 waits for an ack. It does nothing
// without a queue or a connection, so callers may call it after any change.
void DevService::pump(const QString& terminalId) {
    const auto queueIt = _pending.find(terminalId);
    if (queueIt == _pending.end() || queueIt->second.empty()) {
        return;
    }
    Session* session = activeSession(terminalId);
    if (!session) {
        return;
    }
    std::deque<qint64>& queue = queueIt->second;
    bool pushed = false;
    while (!queue.empty() && session->inFlight.size() < _pushWindow) {
        const qint64 id = queue.front();
        queue.pop_front();
        const auto it = _deliveries.find(id);
        // The queue holds just ids, so an entry may point to a delivery that was removed or
        // already settled; it is skipped and uses no slot.
        if (it == _deliveries.end() || it->second.status != QLatin1StringView("pending")) {
            continue;
        }
        DeliveryRecord& record = it->second;
        record.status = QStringLiteral("pushed");
        record.pushedAtNs = monotonicNs();
        session->inFlight.insert(id);
        session->socket->sendTextMessage(QString::fromUtf8(record.pasteFrame()));
        pushed = true;
        emit pastePushed(terminalId, id);
    }
    if (pushed) {
        scheduleSave();
    }
}

// Frees slots of deliveries pushed more than 60 seconds ago, so a receiver that stops
// acknowledging cannot block the queue for good. The delivery's status stays "pushed", which means
// that a late ack can still settle it.
void DevService::releaseStaleInFlight() {
    const qint64 limit = monotonicNs() - ackWaitLimitNs;
    QStringList stalled;
    for (auto& [socket, session] : _sessions) {
        for (auto it = session->inFlight.begin(); it != session->inFlight.end();) {
            const auto d = _deliveries.find(*it);
            if (d == _deliveries.end() || d->second.pushedAtNs < limit) {
                it = session->inFlight.erase(it);
                stalled.append(session->terminalId);
            } else {
                ++it;
            }
        }
    }
    // Pumping waits until the loops are done because it inserts into the same inFlight sets they
    // iterate over. A terminal listed twice is just pumped twice.
    for (const QString& terminalId : stalled) {
        pump(terminalId);
    }
}

// Sets id, creation time and status itself, whatever the passed record holds. The id, terminal and
// usage figures are taken out before the record is moved into the map. File deliveries count
// fileSize as uplink bytes; text counts as 0.
qint64 DevService::createDelivery(DeliveryRecord record) {
    record.id = _nextDeliveryId++;
    record.createdAt = now();
    record.status = QStringLiteral("pending");
    if (record.contentType.isEmpty()) {
        record.contentType = QStringLiteral("text");
    }
    const qint64 id = record.id;
    const QString terminalId = record.terminalId;
    UsageDay usage;
    usage.uplinkCount = 1;
    usage.uplinkBytes = record.contentType != QLatin1StringView("text") ? record.fileSize : 0;
    _deliveries.emplace(id, std::move(record));
    _pending[terminalId].push_back(id);
    while (qsizetype(_deliveries.size()) > maxDeliveries) {
        const auto oldest = _deliveries.begin();
        const QString& status = oldest->second.status;
        // Trimming removes the lowest ids first and stops at the first unfinished one, so open
        // deliveries are not lost, even if finished ones behind it keep the map above its limit.
        if (status == QLatin1StringView("pending") || status == QLatin1StringView("pushed")) {
            break;
        }
        _deliveries.erase(oldest);
    }
    addUsage(now(), usage);
    pump(terminalId);
    return id;
}

// Common entry for text and file pastes. It returns 0 for an unknown terminal. Shortcut and
// auto-enter are fixed now, from the request or the terminal's settings, so later setting changes
// do not affect a paste that is already queued.
qint64 DevService::queuePaste(const PasteRequest& paste) {
    const auto it = _terminals.find(paste.terminalId);
    if (it == _terminals.end()) {
        return 0;
    }
    DeliveryRecord record;
    record.terminalId = paste.terminalId;
    record.body = paste.body;
    record.contentType = paste.contentType;
    record.fileName = paste.fileName;
    record.fileSize = paste.fileSize;
    record.downloadUrl = paste.downloadUrl;
    record.pasteShortcut = paste.pasteShortcut.value_or(it->second.settings.pasteShortcut);
    record.autoEnter = paste.autoEnter.value_or(it->second.settings.autoEnter);
    return createDelivery(std::move(record));
}

qint64 DevService::queueText(const QString& terminalId, const QString& body,
                             std::optional<QString> pasteShortcut, std::optional<bool> autoEnter) {
    PasteRequest paste;
    paste.terminalId = terminalId;
    paste.body = body;
    paste.pasteShortcut = std::move(pasteShortcut);
    paste.autoEnter = autoEnter;
    return queuePaste(paste);
}

qint64 DevService::queueFile(const QString& terminalId, const QString& fileName, const QByteArray& content) {
    if (_terminals.find(terminalId) == _terminals.end() || _objectsDir.isEmpty()) {
        return 0;
    }
    StoredObject object;
    object.id = randomText(32);
    object.fileName = fileName;
    object.mimeType = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    object.size = content.size();
    // The object is registered after commit() succeeds, so a failed write leaves no entry that
    // points to a missing or partial file. The type comes from the file name's extension, not from
    // the content.
    QSaveFile file(objectPath(object.id));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        return 0;
    }
    _objects[object.id] = object;
    PasteRequest paste;
    paste.terminalId = terminalId;
    paste.contentType = object.mimeType;
    paste.fileName = fileName;
    paste.fileSize = object.size;
    paste.downloadUrl = downloadUrl(publicBase({}), object);
    return queuePaste(paste);
}

QList<AckRecord> DevService::acks() const {
    return QList<AckRecord>(_acks.begin(), _acks.end());
}

QList<DeliveryRecord> DevService::deliveries(const QString& terminalId) const {
    QList<DeliveryRecord> out;
    for (auto it = _deliveries.rbegin(); it != _deliveries.rend(); ++it) {
        if (terminalId.isEmpty() || it->second.terminalId == terminalId) {
            out.append(it->second);
        }
    }
    return out;
}

std::optional<DeliveryRecord> DevService::delivery(qint64 id) const {
    const auto it = _deliveries.find(id);
    if (it == _deliveries.end()) {
        return std::nullopt;
    }
    return it->second;
}

void DevService::setNextDeliveryId(qint64 id) {
    if (id > 0) {
        // Never goes back to an id in use: if the highest delivery is 40, asking for 10 gives 41
        // and asking for 100 gives 100. Zero and negative values are ignored.
        _nextDeliveryId = std::max(id, _deliveries.empty() ? 1 : _deliveries.rbegin()->first + 1);
    }
}

// At least one slot is kept, or nothing would ever be pushed. A larger window takes effect at once
// through the pumps; a smaller one recalls nothing and just holds back new pushes until enough
// acks arrive.
void DevService::setPushWindow(int window) {
    _pushWindow = std::max(1, window);
    for (const auto& [terminalId, queue] : _pending) {
        Q_UNUSED(queue);
        pump(terminalId);
    }
}

int DevService::openSocketCount(const QString& terminalId) const {
    int count = 0;
    for (const auto& [socket, session] : _sessions) {
        if (session->terminalId == terminalId && socket->state() == QAbstractSocket::ConnectedState) {
            ++count;
        }
    }
    return count;
}

// Collects the sockets before closing any, because abort() can emit disconnected right away and
// endSession then erases from _sessions during the loop. The result counts the sessions found,
// including those already closing, so it can be higher than openSocketCount.
int DevService::closeSockets(const QString& terminalId, bool abort) {
    QList<QWebSocket*> sockets;
    for (const auto& [socket, session] : _sessions) {
        if (session->terminalId == terminalId) {
            sockets.append(socket);
        }
    }
    for (QWebSocket* socket : sockets) {
        if (abort) {
            socket->abort();
        } else {
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("服务端关闭连接"));
        }
    }
    return int(sockets.size());
}

} // namespace tidewick::devservice
