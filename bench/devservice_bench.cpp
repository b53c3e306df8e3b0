// Paste frames pushed by the stand-in service to one connected terminal and acknowledged by a
// minimal client, in-process on loopback. Prints frames per second for several push windows.
#include "dev_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

using tidewick::devservice::DevService;
using tidewick::devservice::DevServiceOptions;

struct Figures {
    int frames = 0;
    double seconds = 0;
    bool complete = false;
};

Figures measure(int window, int frames) {
    DevService service(DevServiceOptions{.port = 0});
    if (service.start() == 0) {
        std::fprintf(stderr, "cannot start the service: %s\n", qPrintable(service.errorString()));
        return {};
    }
    const QString terminal = QStringLiteral("benchterminal0001");
    service.registerTerminal(terminal, QStringLiteral("benchsecret0000000001"));
    service.setPushWindow(window);

    QWebSocket client;
    int acked = 0;
    QEventLoop loop;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        const QByteArray ack = "{\"type\":\"ack\",\"delivery_id\":" +
                               QByteArray::number(frame.value(QLatin1StringView("delivery_id")).toInteger()) +
                               ",\"ok\":true,\"error\":\"\"}";
        client.sendTextMessage(QString::fromUtf8(ack));
    });
    QObject::connect(&service, &DevService::ackReceived, [&] {
        if (++acked == frames) {
            loop.quit();
        }
    });
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QNetworkRequest request(QUrl(
        QStringLiteral("ws://127.0.0.1:%1/api/agent/ws?terminal_id=%2").arg(service.port()).arg(terminal)));
    request.setRawHeader("Authorization", "Bearer benchsecret0000000001");
    client.open(request);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    if (client.state() != QAbstractSocket::ConnectedState) {
        std::fprintf(stderr, "the client did not connect\n");
        return {};
    }

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i) {
        service.queueText(
            terminal, QStringLiteral("基准测试文本 %1：The quick brown fox jumps over the lazy dog.").arg(i));
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return {acked, double(clock.nsecsElapsed()) / 1e9, acked == frames};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    std::printf("devservice paste push + ack, one terminal, in-process loopback, %d frames per run\n",
                frames);
    std::printf("%-8s %10s %12s %14s\n", "window", "frames", "seconds", "frames/s");
    for (const int window : {1, 8, 64}) {
        const Figures f = measure(window, frames);
        std::printf("%-8d %10d %12.3f %14.0f%s\n", window, f.frames, f.seconds,
                    f.seconds > 0 ? f.frames / f.seconds : 0.0, f.complete ? "" : "  (incomplete)");
        std::fflush(stdout);
    }
    return 0;
}
