// A paste frame's trip from the stand-in service to its acknowledgement, with a full history
// loaded and the recording delivery (no waits): latency per frame and a burst's rate.

#include "bench_support.h"
#include "core/desktop_store.h"
#include "dev_service.h"
#include "fakes.h"
#include "receiver/receiver_controller.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

using namespace tidewick;

// Runs the service and the receiver's controller in one process on one event loop, so both make
// progress only while that loop is being run. The service starts first because its address goes
// into the saved config; state, terminal and config must all be in place before the controller
// loads them. Once connected, 500 frames go through singly for latency, then 1000 together for
// throughput. Failing to start or connect ends the run with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    devservice::DevService service({.port = 0});
    if (service.start() == 0) {
        std::fprintf(stderr, "service: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    auto store = std::make_shared<FileReceiverStore>(dir.path() + QStringLiteral("/state"));
    test::runTask(store->saveState(bench::fullState()));
    service.registerTerminal(QStringLiteral("benchterminal00001"), QStringLiteral("secret"));
    test::runTask(store->saveConfig(AgentConfig{service.baseUrl().toString(),
                                                QStringLiteral("benchterminal00001"),
                                                QStringLiteral("secret"),
                                                true,
                                                {}}));
    ReceiverController c(store, std::make_shared<test::FakeNotificationService>(),
                         std::make_shared<test::RecordingDeliveryProcessor>());
    test::runTask(c.load());
    QEventLoop wait;
    // Polls without sleeping, since AllEvents returns when nothing is pending, so no timer
    // interval is added to the measured times. The predicate is evaluated once more at the end, so
    // a condition met during the last pass still counts after the time is up.
    auto until = [&](auto predicate, int ms) {
        QElapsedTimer t;
        t.start();
        while (!predicate() && t.elapsed() < ms) {
            wait.processEvents(QEventLoop::AllEvents, 5);
        }
        return predicate();
    };
    if (!until([&] { return c.status().stage == SessionStage::Connected; }, 5000)) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }
    const QString terminal = QStringLiteral("benchterminal00001");

    // One frame at a time: push → ack as the service measures it.
    std::vector<double> rtt;
    for (int i = 0; i < 500; ++i) {
        const qint64 id = service.queueText(terminal, QStringLiteral("延迟测量 %1").arg(i));
        // Waiting here keeps one frame in flight at a time. The result is ignored: a frame without
        // success after 5 s doesn't stop the run.
        until(
            [&] { return service.delivery(id) && service.delivery(id)->status == QStringLiteral("success"); },
            5000);
    }
    for (const auto& ack : service.acks()) {
        if (ack.rttMs >= 0) {
            rtt.push_back(ack.rttMs);
        }
    }

    // A burst of 1000 frames queued at once.
    test::runTask(store->loadState());
    // Both counters are cumulative, so the burst is measured as a difference from these values.
    const int writesBefore = store->stateWritesDone();
    const qsizetype acksBefore = service.acks().size();
    QElapsedTimer burst;
    burst.start();
    qint64 lastId = 0;
    for (int i = 0; i < 1000; ++i) {
        lastId = service.queueText(terminal, QStringLiteral("突发 %1").arg(i));
    }
    // The single frames' acknowledgements are already in the list: with 500 there, this waits for
    // 1500.
    until([&] { return service.acks().size() >= acksBefore + 1000; }, 60000);
    // The clock started before queueing, so that time is included; 0.5 s gives 2000 frames/s.
    const double seconds = static_cast<double>(burst.nsecsElapsed()) / 1e9;
    test::runTask(store->loadState());
    const int writes = store->stateWritesDone() - writesBefore;
    const bool complete =
        service.delivery(lastId) && service.delivery(lastId)->status == QStringLiteral("success");

    std::printf("session: 2000 messages, 1000 log lines, recording delivery\n");
    bench::row("paste frame push -> ack, p50", bench::percentile(rtt, 0.5), "ms", "<= 1 ms");
    bench::row("paste frame push -> ack, p99", bench::percentile(rtt, 0.99), "ms", "<= 5 ms");
    bench::row("burst of 1000 frames", 1000.0 / seconds, "frames/s", ">= 500/s");
    bench::row("burst: state-file writes", writes, "writes", "-");
    std::printf("%-48s %12s\n", "burst: every frame acknowledged", complete ? "yes" : "NO");
    // Slow figures don't change the exit code.
    return complete ? 0 : 1;
}
