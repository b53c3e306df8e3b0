// The real receiver, driven from outside as a user's phone drives it: starts tidewick_desktop as a
// process with its window on the X display, a state of 2000 messages and 1000 log lines, manual-copy
// delivery, a private session bus whose only service is a notification server that answers at once,
// and the stand-in service in this process as its peer. Measures the time from pushing a paste frame
// to its acknowledgement (single frames, with the home pane shown and with the messages pane shown),
// a burst of frames, and the receiver's UI-thread CPU time per frame. Prints figures; asserts
// nothing about time.
//
//   tidewick_receiver_bench [--frames N] [--burst N] [--beside-load N] [--screenshots DIR]
//                           [--profile DIR]
//     --frames N       single frames per pane (default 300)
//     --burst N        frames of each burst (default 1000)
//     --beside-load N  afterwards measures everything again with N busy processes running beside
//                      the receiver (ended by their process id at the end)
//     --screenshots DIR  writes the window as each pane was measured (PNG)
//     --profile DIR    writes the receiver's profile into DIR and keeps it
//
// Needs an X display (run it under scripts/with-xvfb: it types into the receiver's window) and
// dbus-daemon. Panes are chosen as a user does, with the receiver's keyboard shortcuts (Ctrl+1 home,
// Ctrl+2 messages), typed through XTEST into its window.

#include "bench_support.h"
#include "dev_service.h"
#include "fake_notification_server.h"
#include "receiver_process.h"
#include "receiver_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

using namespace tidewick;
using namespace tidewick::bench;

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kAckTimeoutMs = 20000;
// The receiver counts as idle again once its UI thread, within kIdleWindowMs, used no more than its
// background work (measured for each pane before its frames: the home pane's connection indicator
// is animated for good) plus kIdleMarginNs.
constexpr int kIdleWindowMs = 50;
constexpr qint64 kIdleMarginNs = 1'000'000;
constexpr int kIdleTimeoutMs = 3000;
constexpr int kSettleTimeoutMs = 15000;
constexpr int kBaselineMs = 1000;

// Share of pixels that differ between two pictures of the window.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 1;
    }
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            changed += (ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF);
        }
    }
    return double(changed) / (double(a.width()) * a.height());
}

struct PaneFigures {
    double uiBackground = 0;   // UI-thread CPU share while nothing arrives
    std::vector<double> rttMs; // single frames, push → ack
    // Single frames, UI-thread CPU from the push until the receiver was back to its background
    // work, that background work taken off.
    std::vector<double> uiBusyMs;
    int idleTimeouts = 0; // single frames after which the receiver did not go back to it
    int failed = 0;       // frames acknowledged with ok=false
    QString failure;      // the first failure's text
    double burstFramesPerSecond = 0;
    std::vector<double> burstRttMs;
    // CPU per frame over the burst and until the receiver was back to its background work, that
    // background work taken off: of the UI thread, and of the whole receiver process.
    double burstUiBusyMs = 0;
    double burstProcessCpuMs = 0;
    bool burstComplete = false;
};

class Bench {
public:
    Bench(devservice::DevService& service, QProcess& receiver, ReceiverWindow& window, QString terminal)
        : _service(service), _receiver(receiver), _window(window), _terminal(std::move(terminal)),
          _pid(receiver.processId()) {
        _acks = QObject::connect(&service, &devservice::DevService::ackReceived, [this] { ++_acksSeen; });
    }
    ~Bench() { QObject::disconnect(_acks); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    qint64 uiCpuNs() const { return threadCpuNs(_pid, _pid); }
    qint64 pid() const { return _pid; }

    // Waits until what the receiver started settled (its UI thread's CPU time grows evenly), then
    // measures the background work: CPU per second of the UI thread and of the whole process while
    // nothing arrives.
    void measureBackground() {
        qint64 previousUi = -1, previousProcess = -1;
        qint64 lastUi = uiCpuNs(), lastProcess = processCpuNs(_pid);
        QElapsedTimer window;
        window.start();
        // Within 2 ms per window for the UI thread; the process's count moves in clock ticks.
        const auto even = [](qint64 used, qint64 previous, qint64 tolerance) {
            return previous >= 0 && std::abs(used - previous) <= tolerance && used < 100'000'000;
        };
        waitUntil(
            [&] {
                if (window.elapsed() < 250) {
                    return false;
                }
                const qint64 ui = uiCpuNs(), process = processCpuNs(_pid);
                const bool settled = even(ui - lastUi, previousUi, 2'000'000) &&
                                     even(process - lastProcess, previousProcess, 20'000'000);
                previousUi = ui - lastUi;
                previousProcess = process - lastProcess;
                lastUi = ui;
                lastProcess = process;
                window.restart();
                return settled;
            },
            kSettleTimeoutMs, 10);
        const qint64 ui = uiCpuNs();
        const qint64 process = processCpuNs(_pid);
        QElapsedTimer clock;
        clock.start();
        waitUntil([&] { return clock.elapsed() >= kBaselineMs; }, kBaselineMs * 2, 20);
        const double ns = double(clock.nsecsElapsed());
        _uiBackground = double(uiCpuNs() - ui) / ns;
        _processBackground = double(processCpuNs(_pid) - process) / ns;
    }

    // Waits until the UI thread is back to its background work; false when it was not within
    // kIdleTimeoutMs.
    bool waitIdle() {
        qint64 last = uiCpuNs();
        QElapsedTimer since;
        since.start();
        return waitUntil(
            [&] {
                if (since.elapsed() < kIdleWindowMs) {
                    return false;
                }
                const qint64 now = uiCpuNs();
                const double allowed = _uiBackground * double(since.nsecsElapsed()) + kIdleMarginNs;
                const bool quiet = double(now - last) <= allowed;
                last = now;
                since.restart();
                return quiet;
            },
            kIdleTimeoutMs, 5);
    }

    // Chooses a pane with its keyboard shortcut; checks that the picture changed when it should.
    void choosePane(int digit, const char* name, const QImage& previous, const QString& screenshotDir) {
        _window.typeControlDigit(digit);
        if (!previous.isNull()) {
            const bool changed =
                waitUntil([&] { return changedShare(_window.grab(), previous) > 0.05; }, 10000, 20);
            if (!changed) {
                fail(QStringLiteral("Ctrl+%1 did not change the window to the %2 pane").arg(digit).arg(name));
            }
        }
        measureBackground();
        _shown = _window.grab();
        if (!screenshotDir.isEmpty()) {
            _shown.save(QDir(screenshotDir).filePath(QStringLiteral("%1-%2.png").arg(++_shots).arg(name)));
        }
    }
    const QImage& shown() const { return _shown; }

    PaneFigures measure(int frames, int burst) {
        PaneFigures f;
        f.uiBackground = _uiBackground;
        for (int i = 0; i < frames; ++i) {
            QElapsedTimer clock;
            clock.start();
            const qint64 before = uiCpuNs();
            const qint64 id = _service.queueText(
                _terminal, QStringLiteral("延迟测量 第 %1 条：今天下午三点在会议室讨论季度计划").arg(i));
            const auto record = waitAcknowledged(id);
            const bool idle = waitIdle();
            const double used = double(uiCpuNs() - before) - _uiBackground * double(clock.nsecsElapsed());
            f.uiBusyMs.push_back(used / 1e6);
            f.idleTimeouts += idle ? 0 : 1;
            note(f, *record);
            f.rttMs.push_back(double(record->finishedAtNs - record->pushedAtNs) / 1e6);
        }

        const qint64 uiBefore = uiCpuNs();
        const qint64 processBefore = processCpuNs(_pid);
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> ids;
        ids.reserve(burst);
        for (int i = 0; i < burst; ++i) {
            ids.push_back(
                _service.queueText(_terminal, QStringLiteral("突发 %1：请把这段文字粘贴到输入框").arg(i)));
        }
        const auto last = waitAcknowledged(ids.back());
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        waitIdle();
        const double ns = double(clock.nsecsElapsed());
        f.burstFramesPerSecond = burst / seconds;
        f.burstUiBusyMs = (double(uiCpuNs() - uiBefore) - _uiBackground * ns) / 1e6 / burst;
        f.burstProcessCpuMs =
            (double(processCpuNs(_pid) - processBefore) - _processBackground * ns) / 1e6 / burst;
        f.burstComplete = true;
        for (const qint64 id : ids) {
            const auto record = _service.delivery(id);
            if (!record || record->finishedAtNs == 0) {
                f.burstComplete = false;
                continue;
            }
            note(f, *record);
            f.burstRttMs.push_back(double(record->finishedAtNs - record->pushedAtNs) / 1e6);
        }
        f.burstComplete = f.burstComplete && last.has_value();
        return f;
    }

private:
    // Waits for the delivery's acknowledgement for as long as acknowledgements keep coming (a burst
    // may take long); fails when none came for kAckTimeoutMs.
    std::optional<devservice::DeliveryRecord> waitAcknowledged(qint64 id) {
        std::optional<devservice::DeliveryRecord> record;
        for (;;) {
            const quint64 acksBefore = _acksSeen;
            const bool woken = waitUntil(
                [&] {
                    record = _service.delivery(id);
                    return (record && record->finishedAtNs != 0) || _acksSeen != acksBefore;
                },
                kAckTimeoutMs);
            if (record && record->finishedAtNs != 0) {
                return record;
            }
            if (!woken) {
                if (_receiver.state() != QProcess::Running) {
                    fail(QStringLiteral("the receiver ended: ") +
                         QString::fromUtf8(_receiver.readAllStandardError()));
                }
                fail(QStringLiteral("no acknowledgement came for %1 s while waiting for delivery %2")
                         .arg(kAckTimeoutMs / 1000)
                         .arg(id));
            }
        }
    }

    static void note(PaneFigures& f, const devservice::DeliveryRecord& record) {
        if (record.status != QStringLiteral("success")) {
            ++f.failed;
            if (f.failure.isEmpty()) {
                f.failure = record.errorText;
            }
        }
    }

    devservice::DevService& _service;
    QProcess& _receiver;
    ReceiverWindow& _window;
    QString _terminal;
    qint64 _pid;
    QImage _shown;
    int _shots = 0;
    QMetaObject::Connection _acks;
    quint64 _acksSeen = 0;
    double _uiBackground = 0; // CPU nanoseconds per nanosecond while nothing arrives
    double _processBackground = 0;
};

void print(const char* pane, const PaneFigures& f, int burst) {
    std::printf("%s pane shown\n", pane);
    bench::row("  UI-thread CPU while nothing arrives", f.uiBackground * 100, "%", "-");
    bench::row("  paste frame push -> ack, p50", bench::percentile(f.rttMs, 0.5), "ms", "<= 1 ms");
    bench::row("  paste frame push -> ack, p99", bench::percentile(f.rttMs, 0.99), "ms", "<= 4 ms");
    bench::row("  UI-thread CPU per single frame, median", bench::percentile(f.uiBusyMs, 0.5), "ms", "-");
    // The slowest single frames, by their number in the run: whether the tail comes at a period
    // (a timer of the receiver) or at random (the machine).
    std::vector<size_t> order(f.rttMs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return f.rttMs[a] > f.rttMs[b]; });
    std::printf("  slowest single frames (frame: push -> ack ms / UI-thread CPU ms):");
    for (size_t i = 0; i < std::min<size_t>(5, order.size()); ++i) {
        std::printf(" %zu: %.1f / %.1f", order[i], f.rttMs[order[i]], f.uiBusyMs[order[i]]);
    }
    std::printf("\n");
    const QByteArray burstName = QStringLiteral("  burst of %1 frames").arg(burst).toUtf8();
    bench::row(burstName.constData(), f.burstFramesPerSecond, "frames/s", ">= 2000/s");
    bench::row("  burst: push -> ack, p50", bench::percentile(f.burstRttMs, 0.5), "ms", "-");
    bench::row("  burst: push -> ack, p99", bench::percentile(f.burstRttMs, 0.99), "ms", "-");
    bench::row("  burst: UI-thread CPU per frame", f.burstUiBusyMs, "ms", "-");
    bench::row("  burst: receiver process CPU per frame", f.burstProcessCpuMs, "ms", "-");
    if (f.idleTimeouts > 0) {
        std::printf(
            "  %d single frames left the UI thread busy for %d ms or more (its CPU counted up to then)\n",
            f.idleTimeouts, kIdleTimeoutMs);
    }
    if (f.failed > 0) {
        std::printf("  %d frames were acknowledged with ok=false, first: %s\n", f.failed,
                    qPrintable(f.failure));
    }
    std::printf("%-48s %12s\n", "  burst: every frame acknowledged", f.burstComplete ? "yes" : "NO");
}

int runNotificationServer(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::FakeNotificationServer server;
    // What the desktops' own notification servers answer (they all render markup in bodies).
    server.setCapabilities(
        {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    if (!server.start()) {
        std::fprintf(stderr, "notification server: could not take the name on the session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

[[noreturn]] void spin() {
    volatile unsigned long long n = 0;
    for (;;) {
        n = n + 1;
    }
}

int run(QCoreApplication& app) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a pipe
    QStringList args = app.arguments().mid(1);
    const auto option = [&args](const QString& name) -> std::optional<QString> {
        const qsizetype at = args.indexOf(name);
        if (at < 0) {
            return std::nullopt;
        }
        if (at + 1 >= args.size()) {
            fail(name + QStringLiteral(" needs a value"));
        }
        const QString value = args.takeAt(at + 1);
        args.removeAt(at);
        return value;
    };
    const auto count = [&option](const QString& name, int fallback, int minimum) {
        const auto text = option(name);
        if (!text) {
            return fallback;
        }
        bool ok = false;
        const int value = text->toInt(&ok);
        if (!ok || value < minimum) {
            fail(QStringLiteral("%1 needs a whole number of at least %2").arg(name).arg(minimum));
        }
        return value;
    };
    const int frames = count(QStringLiteral("--frames"), 300, 1);
    const int burst = count(QStringLiteral("--burst"), 1000, 1);
    const int besideLoad = count(QStringLiteral("--beside-load"), 0, 0);
    const QString screenshotDir = option(QStringLiteral("--screenshots")).value_or(QString());
    const std::optional<QString> keptProfile = option(QStringLiteral("--profile"));
    if (!args.isEmpty()) {
        fail(QStringLiteral("unknown arguments: ") + args.join(u' '));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fail(QStringLiteral("needs an X display; run it under scripts/with-xvfb"));
    }
    if (!screenshotDir.isEmpty() && !QDir().mkpath(screenshotDir)) {
        fail(QStringLiteral("cannot create ") + screenshotDir);
    }
    const QString loadBefore = loadAverage();

    // The peer: the stand-in service in this process, with the terminal already paired.
    devservice::DevService service({.port = 0});
    if (service.start() == 0) {
        fail(QStringLiteral("service: ") + service.errorString());
    }
    bench::ReceiverProfile profileData;
    profileData.serverUrl = service.baseUrl().toString();
    profileData.deliveryMode = DeliveryMode::ManualCopy;
    service.registerTerminal(profileData.terminalId, profileData.secret);

    QTemporaryDir temporaryProfile;
    const QString profile = keptProfile.value_or(temporaryProfile.path());
    bench::writeReceiverProfile(profile, profileData);

    PrivateBus bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ChildProcess notifications;
    notifications.setProcessEnvironment(env);
    notifications.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--notification-server")});
    if (!waitUntil(
            [&] { return notifications.canReadLine() || notifications.state() == QProcess::NotRunning; },
            kStartTimeoutMs) ||
        !notifications.readLine().startsWith("ready")) {
        fail(QStringLiteral("the notification server did not start: ") +
             QString::fromUtf8(notifications.readAllStandardError()));
    }

    ChildProcess receiver;
    ReceiverWindow window;
    startReceiver(
        receiver, env, profile, [&] { return service.openSocketCount(profileData.terminalId) > 0; }, window,
        kStartTimeoutMs);
    Bench bench(service, receiver, window, profileData.terminalId);
    bench.measureBackground();
    const double startRss = residentMb(bench.pid());

    std::printf(
        "receiver program: 2000 messages, 1000 log lines, manual copy, window on %s, private session bus\n",
        qgetenv("DISPLAY").constData());
    std::printf("receiver process id %lld (for a profiler to attach to)\n",
                static_cast<long long>(bench.pid()));
    std::printf("load average before: %s\n", qPrintable(loadBefore));
    std::printf("%d single frames per pane (each after the receiver went idle), bursts of %d frames\n",
                frames, burst);

    const auto runPanes = [&](const char* title) {
        std::printf("-- %s\n", title);
        bench.choosePane(1, "home", bench.shown(), screenshotDir);
        const PaneFigures home = bench.measure(frames, burst);
        print("home", home, burst);
        bench.choosePane(2, "messages", bench.shown(), screenshotDir);
        const PaneFigures messages = bench.measure(frames, burst);
        print("messages", messages, burst);
    };
    runPanes("quiet (nothing of the benchmark's own beside the receiver)");

    if (besideLoad > 0) {
        std::vector<std::unique_ptr<ChildProcess>> load;
        for (int i = 0; i < besideLoad; ++i) {
            load.push_back(std::make_unique<ChildProcess>());
            load.back()->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--spin")});
            if (!load.back()->waitForStarted(10000)) {
                fail(QStringLiteral("a busy process did not start"));
            }
        }
        runPanes(
            qPrintable(QStringLiteral("beside %1 busy processes (one spinning loop each)").arg(besideLoad)));
        for (auto& process : load) {
            endProcess(*process);
        }
    }

    std::printf("-- receiver\n");
    bench::row("  resident memory after start-up", startRss, "MB", "-");
    bench::row("  resident memory after the run", residentMb(bench.pid()), "MB", "-");
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    endProcess(receiver);
    endProcess(notifications);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--notification-server") == 0) {
        return runNotificationServer(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], "--spin") == 0) {
        spin();
    }
    QCoreApplication app(argc, argv);
    try {
        return run(app);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "receiver-bench: %s\n", qPrintable(failure.what));
        return 1;
    }
}
