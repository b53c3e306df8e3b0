// The delivery history answer of the history sync, fetched from a local responder that answers every
// request with the fuzzer's bytes. The merge keeps the history within its cap, local ids unique and
// hidden deliveries out.

#include "controller_fixture.h"
#include "fuzz_support.h"

#include <cstdlib>

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace tidewick;

// Answers every HTTP request on 127.0.0.1 with status 200 and the current body, then closes.
class Responder final : public QTcpServer {
public:
    QByteArray body = QByteArrayLiteral("{}");

    Responder() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _seen[socket].append(socket->readAll());
                    if (!_seen[socket].contains("\r\n\r\n")) {
                        return;
                    }
                    _seen.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QHash<QTcpSocket*, QByteArray> _seen;
};

Responder* responder = nullptr;
test::ControllerFixture* fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    static Responder server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        fuzz::fail("no local port for the responder");
    }
    responder = &server;
    ControllerTimings timings = test::ControllerFixture::fastTimings();
    timings.reconnectDelay = std::chrono::hours(1); // the session loop tries once and then rests
    fixture = new test::ControllerFixture(timings);
    // One hidden delivery that no answer may bring back.
    fixture->writeState(ReceiverPersistedState{{}, {}, {7}});
    fixture->writeConfig(AgentConfig{QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                     QStringLiteral("fuzz-terminal"), QStringLiteral("fuzz-credential"), true,
                                     DeliveryMode::AutoPaste});
    fixture->load();
    // The controller ends, and its store's writers finish, before the static objects they use go away
    // (waiting for the first save here makes sure those objects exist before the exit handler).
    (void)fixture->savedState();
    std::atexit([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    responder->body = fuzz::bytes(data, size);
    ReceiverController& controller = *fixture->controller;
    tidewick::test::runTask(controller.syncServerMessages());
    if (controller.messages().size() > MessageBookFeature::maxMessages) {
        fuzz::fail("history beyond its cap");
    }
    QSet<qint64> ids;
    for (const MessageEntry& m : controller.messages()) {
        if (m.deliveryId() == 7) {
            fuzz::fail("a hidden delivery came back");
        }
        if (ids.contains(m.id())) {
            fuzz::fail("two messages share a local id");
        }
        ids.insert(m.id());
    }
    return 0;
}
