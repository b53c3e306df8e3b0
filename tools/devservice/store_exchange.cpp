/*
 * Answers one HTTP request whose head is already parsed, against the upload tickets and stored
 * objects that DevService keeps. The constructor applies a pending fault, then proceed() picks
 * upload or download from the path. Transfers run on socket signals: readyRead feeds receive()
 * until the declared length is in, and bytesWritten calls sendMore() as the output queue drains. A
 * finished upload marks its ticket used and adds the object record that startDownload() later
 * looks up. Each answer that is sent in full ends in done(), which gives up the socket.
 */
#include "store_exchange.h"

#include "dev_service.h"
#include "http_types.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tidewick::devservice {

StoreExchange::StoreExchange(DevService* service, QTcpSocket* socket, RequestHead head)
    : QObject(socket), _service(service), _socket(socket), _head(std::move(head)) {
    // The head's bytes are still in the socket, so they are discarded here; the next read then
    // starts at the first body byte.
    socket->read(_head.length);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (_upload) {
            // The client went away in the middle of the body: nothing of it is kept.
            _upload->cancelWriting();
            _upload.reset();
        }
        _socket->deleteLater();
    });

    const auto fault = _service->takeFault(_head.path);
    if (!fault) {
        proceed();
        return;
    }
    switch (fault->kind) {
    case FaultKind::Fail:
        refuse(fault->status, fault->error);
        return;
    case FaultKind::Drop:
        socket->abort();
        return;
    case FaultKind::Delay:
        // With this object as the timer's context, the delayed call is dropped if the client
        // disconnects and the exchange is destroyed first.
        QTimer::singleShot(fault->delayMs, this, [this] { proceed(); });
        return;
    }
}

void StoreExchange::proceed() {
    static const QString uploadPrefix = QStringLiteral("/oss/upload/");
    static const QString filePrefix = QStringLiteral("/oss/files/");
    if (_head.path.startsWith(uploadPrefix)) {
        if (_head.method != "PUT") {
            refuse(405, QStringLiteral("上传地址只接受 PUT 请求"));
            return;
        }
        startUpload(_head.path.mid(uploadPrefix.size()));
    } else if (_head.path.startsWith(filePrefix)) {
        if (_head.method != "GET" && _head.method != "HEAD") {
            refuse(405, QStringLiteral("文件地址只接受 GET 请求"));
            return;
        }
        // Only the first segment after the prefix counts: "/oss/files/abc/report.pdf" looks up
        // "abc", and the rest is ignored.
        startDownload(_head.path.mid(filePrefix.size()).section(u'/', 0, 0));
    } else {
        refuse(404, QStringLiteral("对象不存在"));
    }
}

void StoreExchange::startUpload(const QString& objectId) {
    const auto it = _service->_tickets.find(objectId);
    if (objectId.isEmpty() || it == _service->_tickets.end()) {
        refuse(404, QStringLiteral("上传地址不存在或已失效"));
        return;
    }
    UploadTicket& ticket = it->second;
    if (ticket.uploaded) {
        refuse(409, QStringLiteral("该上传地址已使用"));
        return;
    }
    // A ticket is still accepted at the exact moment of expiresAt, and expiry is checked only
    // here, so an upload that has started may finish later.
    if (ticket.expiresAt < _service->now()) {
        refuse(403, QStringLiteral("上传凭证已过期"));
        return;
    }
    // Both headers must match the ticket exactly: for a ticket of "text/plain", "text/plain;
    // charset=utf-8" is refused.
    if (_head.header("content-type") != ticket.mimeType.toUtf8() ||
        _head.header("x-upload-signature") != ticket.signature.toUtf8()) {
        refuse(403, QStringLiteral("上传请求头与上传凭证不符"));
        return;
    }
    if (_head.hasHeader("transfer-encoding") || !_head.hasHeader("content-length")) {
        refuse(411, QStringLiteral("上传请求必须带 Content-Length，且不能分块传输"));
        return;
    }
    bool ok = false;
    const qint64 length = _head.header("content-length").toLongLong(&ok);
    if (!ok || length < 0) {
        refuse(400, QStringLiteral("Content-Length 无效"));
        return;
    }
    if (length != ticket.declaredSize) {
        refuse(400, QStringLiteral("Content-Length（%1）与申报的文件大小（%2）不一致")
                        .arg(length)
                        .arg(ticket.declaredSize));
        return;
    }
    _objectId = objectId;
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a broken
    // upload never shows up under the object's path.
    _upload = std::make_unique<QSaveFile>(_service->objectPath(objectId));
    if (!_upload->open(QIODevice::WriteOnly)) {
        _upload.reset();
        refuse(500, QStringLiteral("对象存储无法写入文件"));
        return;
    }
    _expected = length;
    _received = 0;
    // Sent only after every check has passed, so a client that waits for it doesn't transmit a
    // body that would be refused.
    if (_head.header("expect").toLower() == "100-continue") {
        _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    // Once this much is waiting unread, the socket stops taking in more, which slows the sender
    // instead of filling memory.
    _socket->setReadBufferSize(socketBufferBytes);
    connect(_socket, &QTcpSocket::readyRead, this, &StoreExchange::receive);
    // Body bytes that arrived together with the head may not raise readyRead again, so they are
    // read at once. This call also completes an upload of length 0, for which no data will come.
    receive();
}

void StoreExchange::receive() {
    if (!_upload || !_socket) {
        return;
    }
    while (_received < _expected && _socket->bytesAvailable() > 0) {
        // Capping the read at what is left keeps bytes of a following request in the socket. With
        // 600 KiB expected, full reads take 256, 256 and 88 KiB.
        const QByteArray chunk = _socket->read(std::min(chunkBytes, _expected - _received));
        if (chunk.isEmpty()) {
            break;
        }
        if (_upload->write(chunk) != chunk.size()) {
            _upload->cancelWriting();
            _upload.reset();
            refuse(500, QStringLiteral("对象存储写入失败"));
            return;
        }
        _received += chunk.size();
    }
    if (_received == _expected) {
        finishUpload();
    }
}

void StoreExchange::finishUpload() {
    disconnect(_socket, &QTcpSocket::readyRead, this, &StoreExchange::receive);
    // Zero means unlimited, the default, so a kept-alive connection doesn't carry the upload's
    // limit into its next request.
    _socket->setReadBufferSize(0);
    const bool committed = _upload->commit();
    _upload.reset();
    if (!committed) {
        refuse(500, QStringLiteral("对象存储写入失败"));
        return;
    }
    // The ticket is looked up again by id because the body may have arrived over many event loop
    // turns, during which the map can change.
    const auto it = _service->_tickets.find(_objectId);
    if (it != _service->_tickets.end()) {
        UploadTicket& ticket = it->second;
        ticket.uploaded = true;
        _service->_objects[_objectId] = {_objectId, ticket.fileName, ticket.mimeType, _received};
        _service->scheduleSave();
    }
    // The ETag is the quoted object id, not a hash of the content.
    respond(200, JsonText().add("ok", true).add("size", _received).text(), _head.keepAlive(),
            {{"ETag", '"' + _objectId.toLatin1() + '"'}});
}

void StoreExchange::startDownload(const QString& objectId) {
    const auto it = _service->_objects.find(objectId);
    if (objectId.isEmpty() || it == _service->_objects.end()) {
        refuse(404, QStringLiteral("文件不存在"));
        return;
    }
    const StoredObject& object = it->second;
    _download = std::make_unique<QFile>(_service->objectPath(objectId));
    if (!_download->open(QIODevice::ReadOnly)) {
        _download.reset();
        refuse(404, QStringLiteral("文件不存在"));
        return;
    }
    _total = _download->size();
    // HEAD sends no body, but the response head below still gets the full size, as a GET would.
    _remaining = _head.method == "HEAD" ? 0 : _total;
    const QByteArray disposition = "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(object.fileName);
    const HeaderPairs headers{{"Content-Type", object.mimeType.toUtf8()},
                              {"Content-Disposition", disposition},
                              {"Connection", _head.keepAlive() ? "keep-alive" : "close"}};
    _socket->write(responseHead(200, headers, _total));
    _service->recordRequest(
        {_head.method, _head.path, _head.query, _head.headers, {}, _socket->peerAddress()}, 200);
    // HEAD requests and empty files end here, so they add nothing to the bandwidth usage.
    if (_remaining == 0) {
        done(_head.keepAlive());
        return;
    }
    connect(_socket, &QTcpSocket::bytesWritten, this, &StoreExchange::sendMore);
    sendMore();
}

void StoreExchange::sendMore() {
    if (!_download || !_socket) {
        return;
    }
    // Queues data until 1 MiB is pending, then returns and waits for bytesWritten. The limit is
    // tested before each chunk, so the queue can exceed it by less than one chunk of 256 KiB.
    while (_remaining > 0 && _socket->bytesToWrite() < socketBufferBytes) {
        const QByteArray chunk = _download->read(std::min(chunkBytes, _remaining));
        if (chunk.isEmpty()) {
            // The file shrank under us: the promised length cannot be kept.
            _socket->abort();
            return;
        }
        _socket->write(chunk);
        _remaining -= chunk.size();
    }
    if (_remaining == 0) {
        disconnect(_socket, &QTcpSocket::bytesWritten, this, &StoreExchange::sendMore);
        _download.reset();
        UsageDay usage;
        usage.bandwidthBytes = _total;
        // Bandwidth is counted once the whole file has been handed to the socket; a download cut
        // off earlier isn't counted.
        _service->addUsage(_service->now(), usage);
        done(_head.keepAlive());
    }
}

void StoreExchange::respond(int status, const QByteArray& body, bool keepAlive, const HeaderPairs& headers) {
    HeaderPairs all{{"Content-Type", "application/json"}, {"Connection", keepAlive ? "keep-alive" : "close"}};
    all.append(headers);
    _socket->write(responseHead(status, all, body.size()));
    _socket->write(body);
    _service->recordRequest(
        {_head.method, _head.path, _head.query, _head.headers, {}, _socket->peerAddress()}, status);
    // The request has to be recorded before this call, because done() gives the socket away.
    done(keepAlive);
}

void StoreExchange::refuse(int status, const QString& error) {
    // The body (if any) was not read, so the connection cannot carry another request.
    respond(status, JsonText().add("error", error).text(), false);
}

void StoreExchange::done(bool keepAlive) {
    QTcpSocket* socket = _socket;
    if (!socket) {
        return;
    }
    // Removes every connection from the socket to this object, including the disconnected handler
    // set in the constructor, so the exchange no longer reacts to a socket it has given up.
    socket->disconnect(this);
    // Deletion is deferred because the callers further up the stack are still running member
    // functions of this object.
    deleteLater();
    if (keepAlive && socket->state() == QAbstractSocket::ConnectedState) {
        _service->_front->inspect(socket);
    } else {
        // The constructor's handler is gone by now, so the socket must delete itself. This is
        // connected before closing, since disconnectFromHost() can emit disconnected immediately
        // when nothing is left to send; otherwise it first flushes the pending answer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
    }
}

} // namespace tidewick::devservice
