// Start-up benchmark: time from process start to the first frame shown, and resident memory after
// start-up, of the receiver (host + app.so, with 2000 messages and 1000 log lines in its state)
// side by side with a bare Qt Widgets window, measured in the same run. Prints the figures and the
// ratios against the targets (time at most 1.5 × the bare window, memory at most bare + 25 MB).
//
//   tidewick_startup_bench [rounds] [--breakdown]
//       rounds default to 5; uses DISPLAY, or the offscreen platform. --breakdown also prints each
//       measured process's resident memory grouped by mapping; --profile DIR keeps the profile it
//       writes in DIR.
//   tidewick_startup_bench --write-profile DIR
//       only writes the profile into DIR (the Windows start-up benchmark uses it under wine).

#include "api/models.h"
#include "storage/desktop_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace tidewick;

namespace {

struct Sample {
    double firstFrameMs = 0; // from just before the process was started to its first frame
    double readyMs = 0;      // ... to the loaded screen (the same as first frame for the bare window)
    double rssMb = 0;        // resident memory a moment after start-up
};

std::optional<double> residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return std::nullopt;
}

// Resident memory of a process grouped by what is mapped (a file, or the heap and anonymous memory),
// largest first: where the receiver's memory over the bare window goes.
void printResidentBreakdown(qint64 pid, const char* title) {
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return;
    }
    QHash<QByteArray, double> byMapping;
    QByteArray current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-') && !line.startsWith("Rss")) {
            current = parts.size() >= 6 ? parts[5] : QByteArrayLiteral("[anonymous]");
        } else if (line.startsWith("Rss:") && parts.size() >= 2) {
            byMapping[current] += parts[1].toDouble() / 1024.0;
        }
    }
    std::vector<std::pair<double, QByteArray>> sorted;
    for (auto it = byMapping.cbegin(); it != byMapping.cend(); ++it) {
        sorted.emplace_back(it.value(), it.key());
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("resident memory of the %s by mapping:\n", title);
    for (size_t i = 0; i < sorted.size() && i < 25; ++i) {
        std::printf("  %8.1f MB  %s\n", sorted[i].first, sorted[i].second.constData());
    }
}

bool gBreakdown = false;

std::optional<Sample> measure(const QString& program, const QStringList& args,
                              const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        return std::nullopt;
    }
    Sample sample;
    bool first = false;
    bool ready = false;
    QByteArray pending;
    while (!ready && clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(30000 - static_cast<int>(clock.elapsed()))) {
            break;
        }
        const double now = clock.nsecsElapsed() / 1e6;
        pending += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.startsWith("tidewick-probe first-frame")) {
                sample.firstFrameMs = now;
                first = true;
            } else if (line.startsWith("tidewick-probe ready")) {
                sample.readyMs = now;
                ready = true;
            }
        }
    }
    if (first && ready) {
        // Let the start-up's background work (first requests, state write) settle.
        QThread::msleep(1500);
        sample.rssMb = residentMb(process.processId()).value_or(0);
        if (gBreakdown) {
            printResidentBreakdown(process.processId(), qPrintable(QFileInfo(program).fileName()));
        }
    }
    process.kill();
    process.waitForFinished(5000);
    if (!first || !ready) {
        std::fprintf(stderr, "startup-bench: %s reported no first frame\n%s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return sample;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// A paired receiver (its service on a closed loopback port) with full history and log.
void writeProfile(const QString& profile) {
    FileReceiverStore store(profile + QStringLiteral("/.config/tidewick"));
    QCoro::waitFor(store.saveConfig(
        AgentConfig(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("benchterminal00001"),
                    QStringLiteral("s").repeated(48), true, QStringLiteral("auto_paste"))));
    QList<MessageEntry> messages;
    const QDateTime base = QDateTime::currentDateTime();
    for (int i = 0; i < 2000; ++i) {
        MessageEntry::Fields f;
        f.id = 2000 - i;
        f.deliveryId = 100000 + 2000 - i;
        const QDateTime at = base.addSecs(-i * 97);
        f.receivedAt = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        f.day = at.toString(QStringLiteral("yyyy-MM-dd"));
        f.body = QStringLiteral("第 %1 条消息：今天的会议改到下午三点，请带上季度报表。").arg(2000 - i);
        f.status = i % 7 == 0 ? QStringLiteral("copied") : QStringLiteral("done");
        messages.append(MessageEntry(std::move(f)));
    }
    QList<LogEntry> logs;
    for (int i = 0; i < 1000; ++i) {
        logs.append(LogEntry(1000 - i,
                             base.addSecs(-i * 13).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                             i % 5 == 0 ? QStringLiteral("warn") : QStringLiteral("info"),
                             QStringLiteral("ack 已发送 delivery_id=%1 ok=true").arg(100000 + i)));
    }
    QCoro::waitFor(store.saveState(ReceiverPersistedState(messages, logs, {})));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QStringLiteral("--write-profile")) {
        writeProfile(args.at(1));
        return 0;
    }
    gBreakdown = args.removeAll(QStringLiteral("--breakdown")) > 0;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString receiver = QStringLiteral(TIDEWICK_RECEIVER_EXE);
    const QString bare = dir + QStringLiteral("/tidewick_startup_bare");

    // --profile DIR writes the benchmark's profile to DIR and keeps it, to start the receiver by hand
    // (USERPROFILE=DIR) under a profiler.
    QTemporaryDir temporaryProfile;
    QString profile = temporaryProfile.path();
    if (const qsizetype at = args.indexOf(QStringLiteral("--profile")); at >= 0 && at + 1 < args.size()) {
        profile = args.takeAt(at + 1);
        args.removeAt(at);
    }
    writeProfile(profile);
    const int rounds = !args.isEmpty() ? std::max(1, args.first().toInt()) : 5;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIDEWICK_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("USERPROFILE"), profile);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile);
    if (env.value(QStringLiteral("DISPLAY")).isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"),
                                       QStringLiteral("xcb on ") + env.value(QStringLiteral("DISPLAY")));

    std::vector<double> bareFrame, bareRss, appFrame, appReady, appRss;
    // One warm-up of each, then alternate so that both see the same machine state.
    measure(bare, {}, env);
    measure(receiver, {}, env);
    for (int i = 0; i < rounds; ++i) {
        if (auto s = measure(bare, {}, env)) {
            bareFrame.push_back(s->firstFrameMs);
            bareRss.push_back(s->rssMb);
        }
        if (auto s = measure(receiver, {}, env)) {
            appFrame.push_back(s->firstFrameMs);
            appReady.push_back(s->readyMs);
            appRss.push_back(s->rssMb);
        }
    }
    if (bareFrame.empty() || appFrame.empty()) {
        std::fprintf(stderr, "startup-bench: no complete measurement\n");
        return 1;
    }
    const double bf = median(bareFrame), af = median(appFrame), ar = median(appReady);
    const double bm = median(bareRss), am = median(appRss);
    std::printf("start-up, median of %d rounds (platform %s), state: 2000 messages, 1000 log lines\n", rounds,
                qPrintable(platform));
    std::printf("  %-34s %10s %12s\n", "", "first frame", "resident");
    std::printf("  %-34s %8.1f ms %9.1f MB\n", "bare Qt Widgets window", bf, bm);
    std::printf("  %-34s %8.1f ms %9.1f MB\n", "receiver (tidewick_desktop)", af, am);
    std::printf("  %-34s %8.1f ms\n", "receiver, loaded screen shown", ar);
    std::printf("  time ratio first frame  %.2fx   (target at most 1.50x)  %s\n", af / bf,
                af / bf <= 1.5 ? "met" : "NOT met");
    std::printf("  time ratio loaded screen %.2fx\n", ar / bf);
    std::printf("  memory over bare        %+.1f MB (target at most +25 MB)  %s\n", am - bm,
                am - bm <= 25 ? "met" : "NOT met");
    return 0;
}
