#include "service_fixture.h"

#include <QTcpServer>

namespace tidewick::test {

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tidewick::test
