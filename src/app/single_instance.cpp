#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace tidewick {

namespace {

constexpr char kShowRequest[] = "show\n";

QString folderKey(const QString& stateFolder) {
    const QString canonical = QDir::cleanPath(QFileInfo(stateFolder).absoluteFilePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool askRunningInstance(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1500)) {
        return false;
    }
    socket.write(kShowRequest);
    socket.waitForBytesWritten(1500);
    socket.disconnectFromServer();
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& lockPath) : _lock(lockPath) {
    _lock.setStaleLockTime(0); // only a dead owner makes the lock stale
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& stateFolder) {
    return QStringLiteral("tidewick-receiver-") + folderKey(stateFolder);
}

QString SingleInstance::lockPath(const QString& stateFolder) {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tidewick-receiver-%1.lock").arg(folderKey(stateFolder)));
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& stateFolder) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(lockPath(stateFolder)));
    const QString name = serverName(stateFolder);
    if (!instance->_lock.tryLock(0)) {
        if (instance->_lock.error() == QLockFile::LockFailedError) {
            askRunningInstance(name);
            return nullptr;
        }
        // The lock file cannot be made at all (temporary folder not writable): run without the
        // guard rather than not at all.
        instance->_listen(name);
        return instance;
    }
    instance->_listen(name);
    return instance;
}

bool SingleInstance::_listen(const QString& name) {
    // We hold the lock, so a socket of that name is a leftover of a crashed run.
    QLocalServer::removeServer(name);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one request is understood; anything else is dropped.
                if (socket->readAll().startsWith("show")) {
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return _server->listen(name);
}

} // namespace tidewick
