#pragma once

#include "front_server.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSaveFile>

#include <memory>

class QTcpSocket;

namespace tidewick::devservice {

class DevService;

// One request to the object store: a PUT of an upload ticket's object, streamed to disk with a
// bounded socket buffer, or a GET/HEAD of a stored object, streamed from disk. Lives on the socket
// until the answer is sent; a kept-alive connection then goes back to the front listener.
class StoreExchange final : public QObject {
    Q_OBJECT

public:
    StoreExchange(DevService* service, QTcpSocket* socket, RequestHead head);

    static constexpr qint64 socketBufferBytes = 1024 * 1024;
    static constexpr qint64 chunkBytes = 256 * 1024;

private:
    void proceed();
    void startUpload(const QString& objectId);
    void receive();
    void finishUpload();
    void startDownload(const QString& objectId);
    void sendMore();
    void respond(int status, const QByteArray& body, bool keepAlive, const HeaderPairs& headers = {});
    void refuse(int status, const QString& error);
    void done(bool keepAlive);

    DevService* _service;
    QPointer<QTcpSocket> _socket;
    RequestHead _head;
    QString _objectId;
    std::unique_ptr<QSaveFile> _upload;
    qint64 _expected = 0;
    qint64 _received = 0;
    std::unique_ptr<QFile> _download;
    qint64 _remaining = 0;
    qint64 _total = 0;
};

} // namespace tidewick::devservice
