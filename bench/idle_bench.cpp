// What the real receiver costs while nothing happens: starts tidewick_desktop as a process, paired and
// connected to the stand-in service in this process (a quiet peer: nothing is sent), with 2000
// messages and 1000 log lines, on the X display with a system tray, and measures over a window of
// time how often its threads wake (voluntary and involuntary context switches of all its threads,
// from /proc/<pid>/task/*/status) and how much CPU it uses, in each state a user leaves it in:
// shown on the home pane, shown on another pane (messages), hidden in the tray. In the same run a
// bare Qt Widgets window showing Chinese text is measured the same way, as the comparison point.
// Prints figures; asserts nothing.
//
//   tidewick_idle_bench [--seconds N] [--settle N]
//     --seconds N  length of each measuring window (default 60)
//     --settle N   seconds to wait after each change of state before measuring (default 5)
//
// Needs an X display of its own (run it under scripts/with-xvfb) and dbus-daemon; starts trayer as
// the system tray when the display has none.

#include "bench_support.h"
#include "dev_service.h"
#include "receiver_process.h"
#include "receiver_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace tidewick;
using namespace tidewick::bench;

namespace {

constexpr int kStartTimeoutMs = 60000;

// Context switches and CPU time of every thread of a process, by thread.
struct ThreadSample {
    QString name;
    qint64 switches = 0;
    qint64 cpuNs = 0;
};
using ProcessSample = QMap<qint64, ThreadSample>;

qint64 switchesOf(const QByteArray& status) {
    qint64 total = 0;
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

ProcessSample sample(qint64 pid) {
    ProcessSample threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = tasks.filePath(tid) + u'/';
        ThreadSample t;
        t.name = QString::fromUtf8(readFile(task + QStringLiteral("comm")).trimmed());
        t.switches = switchesOf(readFile(task + QStringLiteral("status")));
        t.cpuNs = threadCpuNs(pid, tid.toLongLong());
        if (tid.toLongLong() == pid) {
            t.name = QStringLiteral("main thread");
        }
        threads.insert(tid.toLongLong(), t);
    }
    return threads;
}

struct Figures {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
    // Wake-ups a second by thread name (threads of one name added up), the busiest first.
    QList<QPair<QString, double>> byThread;
};

// Measures a process for `seconds`: the threads that lived through the window count (one that ends
// meanwhile is left out; one that starts counts from zero).
Figures measure(qint64 pid, int seconds) {
    const ProcessSample before = sample(pid);
    QElapsedTimer clock;
    clock.start();
    // The benchmark itself stays asleep: one wake-up at the end of the window.
    waitUntil([&] { return clock.elapsed() >= qint64(seconds) * 1000; }, seconds * 1000 + 1000, 1000);
    const ProcessSample after = sample(pid);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    Figures f;
    QMap<QString, double> byName;
    qint64 switches = 0, cpu = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadSample start = before.value(it.key());
        const qint64 woke = it->switches - start.switches;
        switches += woke;
        cpu += it->cpuNs - start.cpuNs;
        byName[it->name] += double(woke) / elapsed;
    }
    f.wakeupsPerSecond = double(switches) / elapsed;
    f.cpuPercent = double(cpu) / (elapsed * 1e9) * 100;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        f.byThread.append({it.key(), it.value()});
    }
    std::sort(f.byThread.begin(), f.byThread.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return f;
}

void print(const char* state, const Figures& f, const char* wakeTarget, const char* cpuTarget) {
    std::printf("%s\n", state);
    bench::row("  wake-ups (context switches, all threads)", f.wakeupsPerSecond, "/s", wakeTarget);
    bench::row("  CPU", f.cpuPercent, "% core", cpuTarget);
    std::printf("  by thread:");
    for (const auto& [name, rate] : f.byThread) {
        if (rate >= 0.05) {
            std::printf(" %s %.2f/s;", qPrintable(name), rate);
        }
    }
    std::printf("\n");
}

// Waits `seconds` with the event loop running (what a change of state started settles meanwhile).
void settle(int seconds) {
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= qint64(seconds) * 1000; }, seconds * 1000 + 1000, 100);
}

int run(QCoreApplication& app) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    const auto count = [&args](const QString& name, int fallback) {
        const qsizetype at = args.indexOf(name);
        if (at < 0) {
            return fallback;
        }
        bool ok = false;
        const int value = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || value < 1) {
            fail(name + QStringLiteral(" needs a whole number of at least 1"));
        }
        args.remove(at, 2);
        return value;
    };
    const int seconds = count(QStringLiteral("--seconds"), 60);
    const int settleSeconds = count(QStringLiteral("--settle"), 5);
    if (!args.isEmpty()) {
        fail(QStringLiteral("unknown arguments: ") + args.join(u' '));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fail(QStringLiteral("needs an X display; run it under scripts/with-xvfb"));
    }
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    std::printf("measuring windows of %d s, each %d s after the change of state\n", seconds, settleSeconds);

    ReceiverWindow display;
    ChildProcess tray;
    if (!display.trayPresent()) {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty()) {
            fail(QStringLiteral("the display has no system tray and trayer is not installed"));
        }
        tray.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("32")});
        if (!waitUntil([&] { return display.trayPresent(); }, kStartTimeoutMs, 50)) {
            fail(QStringLiteral("trayer did not take the tray selection"));
        }
    }

    // The comparison point first: a bare window with Chinese text, shown.
    {
        ChildProcess bare;
        bare.start(QStringLiteral(TIDEWICK_BARE_WINDOW_EXE), {});
        if (!bare.waitForStarted(10000)) {
            fail(QStringLiteral("the bare window did not start"));
        }
        ReceiverWindow window;
        if (!waitUntil([&] { return window.find(bare.processId()); }, kStartTimeoutMs, 20)) {
            fail(QStringLiteral("the bare window is not on the display"));
        }
        settle(settleSeconds);
        print("bare Qt window with Chinese text, shown", measure(bare.processId(), seconds), "-", "-");
        endProcess(bare);
    }

    devservice::DevService service({.port = 0});
    if (service.start() == 0) {
        fail(QStringLiteral("service: ") + service.errorString());
    }
    ReceiverProfile profileData;
    profileData.serverUrl = service.baseUrl().toString();
    profileData.deliveryMode = DeliveryMode::ManualCopy;
    service.registerTerminal(profileData.terminalId, profileData.secret);
    QTemporaryDir profile;
    writeReceiverProfile(profile.path(), profileData);

    PrivateBus bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.path() + QStringLiteral("/.config"));
    ChildProcess receiver;
    ReceiverWindow window;
    startReceiver(
        receiver, env, profile.path(), [&] { return service.openSocketCount(profileData.terminalId) > 0; },
        window, kStartTimeoutMs);
    const qint64 pid = receiver.processId();
    std::printf("receiver: 2000 messages, 1000 log lines, paired and connected to a quiet service\n");

    window.typeControlDigit(1);
    settle(settleSeconds);
    print("receiver shown, home pane", measure(pid, seconds), "<= 60/s", "<= 1 %");

    window.typeControlDigit(2);
    settle(settleSeconds);
    print("receiver shown, messages pane", measure(pid, seconds), "as the bare window", "as the bare window");

    window.requestClose();
    if (!waitUntil([&] { return !window.mapped(); }, 10000, 20)) {
        fail(QStringLiteral("the receiver's window did not go to the tray when closed"));
    }
    settle(settleSeconds);
    print("receiver hidden in the tray", measure(pid, seconds), "<= 0.5/s", "none measurable");
    if (service.openSocketCount(profileData.terminalId) == 0) {
        std::printf("  (the session was not open at the end)\n");
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    endProcess(receiver);
    endProcess(tray);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run(app);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "idle-bench: %s\n", qPrintable(failure.what));
        return 1;
    }
}
