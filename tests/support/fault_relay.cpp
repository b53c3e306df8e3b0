#include "fault_relay.h"

namespace tidewick::test {

FaultRelay::FaultRelay(quint16 targetPort, QObject* parent) : QObject(parent), _targetPort(targetPort) {
    connect(&_server, &QTcpServer::newConnection, this, &FaultRelay::onNewConnection);
}

FaultRelay::~FaultRelay() {
    // Close what is still relayed before the members go: a socket's last signals must not reach
    // a half-destroyed relay.
    for (Link* link : std::as_const(_links)) {
        for (QTcpSocket* s : {link->client.data(), link->upstream.data()}) {
            if (s != nullptr) {
                s->disconnect(this);
                delete s;
            }
        }
        delete link;
    }
    _links.clear();
}

quint16 FaultRelay::start() {
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return _server.serverPort();
}

void FaultRelay::onNewConnection() {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
        ++_accepted;
        auto* link = new Link;
        link->client = client;
        link->upstream = new QTcpSocket(this);
        client->setParent(this);
        _links.append(link);
        connect(client, &QTcpSocket::readyRead, this, [this, link] {
            link->toUpstream += link->client->readAll();
            pump(link);
        });
        connect(link->upstream, &QTcpSocket::readyRead, this, [this, link] {
            link->toClient += link->upstream->readAll();
            pump(link);
        });
        connect(link->upstream, &QTcpSocket::connected, this, [this, link] { pump(link); });
        connect(client, &QTcpSocket::disconnected, this, [this, link] { closeLink(link, false); });
        connect(link->upstream, &QTcpSocket::disconnected, this, [this, link] { closeLink(link, false); });
        link->upstream->connectToHost(QHostAddress::LocalHost, _targetPort);
    }
}

void FaultRelay::pump(Link* link) {
    if (_stalled || !link->client || !link->upstream) {
        return;
    }
    if (link->upstream->state() == QAbstractSocket::ConnectedState && !link->toUpstream.isEmpty()) {
        link->upstream->write(link->toUpstream);
        link->toUpstream.clear();
    }
    if (!link->toClient.isEmpty()) {
        link->client->write(link->toClient);
        link->toClient.clear();
    }
}

void FaultRelay::closeLink(Link* link, bool reset) {
    if (!_links.contains(link)) {
        return;
    }
    _links.removeOne(link);
    for (QTcpSocket* s : {link->client.data(), link->upstream.data()}) {
        if (s == nullptr) {
            continue;
        }
        s->disconnect(this);
        if (reset) {
            s->abort();
        } else {
            s->disconnectFromHost();
        }
        s->deleteLater();
    }
    delete link;
}

void FaultRelay::dropAll() {
    const auto links = _links;
    for (Link* link : links) {
        closeLink(link, false);
    }
}

void FaultRelay::resetAll() {
    const auto links = _links;
    for (Link* link : links) {
        closeLink(link, true);
    }
}

void FaultRelay::setStalled(bool stalled) {
    _stalled = stalled;
    if (!stalled) {
        const auto links = _links;
        for (Link* link : links) {
            pump(link);
        }
    }
}

int FaultRelay::openLinks() const {
    return static_cast<int>(_links.size());
}

} // namespace tidewick::test
