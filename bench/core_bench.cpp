// Run-log bursts and start-up load with a full history: UI-thread time per call, file writes, and
// the time of load. Prints figures; asserts nothing about time.

#include "bench_support.h"
#include "controller_test_access.h"
#include "core/desktop_store.h"
#include "fakes.h"
#include "receiver/receiver_controller.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

using namespace tidewick;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto store = std::make_shared<FileReceiverStore>(dir.path() + QStringLiteral("/state"));
    test::runTask(store->saveState(bench::fullState()));

    std::vector<double> loads;
    for (int run = 0; run < 10; ++run) {
        ReceiverController c(store, std::make_shared<test::FakeNotificationService>(),
                             std::make_shared<test::RecordingDeliveryProcessor>());
        QElapsedTimer t;
        t.start();
        test::runTask(c.load());
        loads.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        test::runTask(store->saveState(bench::fullState())); // keep the state at full size
    }

    ReceiverController c(store, std::make_shared<test::FakeNotificationService>(),
                         std::make_shared<test::RecordingDeliveryProcessor>());
    test::runTask(c.load());
    // Let the writes of load land so the burst starts from a quiet queue.
    test::runTask(store->loadState());
    const int writesBefore = store->stateWritesDone();
    std::vector<double> perCall;
    perCall.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        c.log(LogLevel::Info, QStringLiteral("突发日志 %1").arg(i));
        perCall.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    ReceiverControllerTestAccess::flushStateSave(
        c); // the burst ran within one event: its snapshot is taken now
    const ReceiverPersistedState last = test::runTask(store->loadState());
    const int writes = store->stateWritesDone() - writesBefore;
    const bool landed = !last.logs.isEmpty() &&
                        last.logs.first().message() == QStringLiteral("突发日志 999") &&
                        last.logs.size() == 1000 && last.messages.size() == 2000;

    // Encoding the state file, which the store's writer thread does after every change of the
    // history (one core of two on the machine we measure on). The first encoding makes each
    // record's text; later ones reuse the texts of the records that did not change.
    const ReceiverPersistedState full = bench::fullState();
    std::vector<double> encodes;
    qsizetype encodedBytes = 0;
    for (int run = 0; run < 30; ++run) {
        QElapsedTimer t;
        t.start();
        encodedBytes = full.encode().size();
        encodes.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    std::printf("core: 2000 messages, 1000 log lines\n");
    bench::row("load() median", bench::percentile(loads, 0.5), "ms", "<= 50 ms");
    bench::row("load() max", bench::percentile(loads, 1.0), "ms", "<= 50 ms");
    bench::row("_log burst: UI-thread time per call, median", bench::percentile(perCall, 0.5), "ms",
               "<= 0.5 ms");
    bench::row("_log burst: UI-thread time per call, p99", bench::percentile(perCall, 0.99), "ms", "-");
    bench::row("_log burst: file writes for 1000 calls", writes, "writes", "far fewer than 1000");
    bench::row("state file encode, first", encodes.front(), "ms", "-");
    bench::row("state file encode, again, median", bench::percentile(encodes, 0.5), "ms", "-");
    bench::row("state file size", double(encodedBytes) / 1024, "KiB", "-");
    std::printf("%-48s %12s\n", "_log burst: file ends with the last snapshot", landed ? "yes" : "NO");
    return landed ? 0 : 1;
}
