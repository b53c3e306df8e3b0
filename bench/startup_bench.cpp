// Start-up benchmark: time from process start to the first frame shown, and resident memory after
// start-up, of the receiver (host + app.so, with 2000 messages and 1000 log lines in its state)
// side by side with two bare Qt Widgets windows, measured in the same run: one with a label in the
// toolkit's default font, and one that shows Chinese text in the receiver's font family, regular and
// bold. The second is the comparison point of the targets (time at most 1.5 × that window, memory at
// most that window + 20 MB); the first is printed for reference.
//
//   tidewick_startup_bench [rounds] [--breakdown]
//       rounds default to 5; uses DISPLAY, or the offscreen platform. --breakdown also prints each
//       measured process's resident memory grouped by mapping; --profile DIR keeps the profile it
//       writes in DIR.
//   tidewick_startup_bench --write-profile DIR
//       only writes the profile into DIR (the Windows start-up benchmark uses it under wine).

#include "receiver_profile.h"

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QStringLiteral("--write-profile")) {
        bench::writeReceiverProfile(args.at(1));
        return 0;
    }
    gBreakdown = args.removeAll(QStringLiteral("--breakdown")) > 0;
    const QString dir = QCoreApplication::applicationDirPath();
    // Another build's program can be measured with this benchmark (before/after comparisons).
    const QString receiver =
        qEnvironmentVariable("TIDEWICK_RECEIVER_EXE", QStringLiteral(TIDEWICK_RECEIVER_EXE));
    const QString bare = dir + QStringLiteral("/tidewick_startup_bare");
    const QString bareChinese = dir + QStringLiteral("/tidewick_startup_bare_chinese");

    // --profile DIR writes the benchmark's profile to DIR and keeps it, to start the receiver by hand
    // (USERPROFILE=DIR) under a profiler.
    QTemporaryDir temporaryProfile;
    QString profile = temporaryProfile.path();
    if (const qsizetype at = args.indexOf(QStringLiteral("--profile")); at >= 0 && at + 1 < args.size()) {
        profile = args.takeAt(at + 1);
        args.removeAt(at);
    }
    bench::writeReceiverProfile(profile);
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

    std::vector<double> bareFrame, bareRss, chineseFrame, chineseRss, appFrame, appReady, appRss;
    // One warm-up of each, then alternate so that all three see the same machine state.
    measure(bare, {}, env);
    measure(bareChinese, {}, env);
    measure(receiver, {}, env);
    for (int i = 0; i < rounds; ++i) {
        if (auto s = measure(bare, {}, env)) {
            bareFrame.push_back(s->firstFrameMs);
            bareRss.push_back(s->rssMb);
        }
        if (auto s = measure(bareChinese, {}, env)) {
            chineseFrame.push_back(s->firstFrameMs);
            chineseRss.push_back(s->rssMb);
        }
        if (auto s = measure(receiver, {}, env)) {
            appFrame.push_back(s->firstFrameMs);
            appReady.push_back(s->readyMs);
            appRss.push_back(s->rssMb);
        }
    }
    if (bareFrame.empty() || chineseFrame.empty() || appFrame.empty()) {
        std::fprintf(stderr, "startup-bench: no complete measurement\n");
        return 1;
    }
    const double bf = median(bareFrame), cf = median(chineseFrame), af = median(appFrame),
                 ar = median(appReady);
    const double bm = median(bareRss), cm = median(chineseRss), am = median(appRss);
    std::printf("start-up, median of %d rounds (platform %s), state: 2000 messages, 1000 log lines\n", rounds,
                qPrintable(platform));
    std::printf("  %-44s %10s %12s\n", "", "first frame", "resident");
    std::printf("  %-44s %8.1f ms %9.1f MB\n", "bare Qt Widgets window, default font", bf, bm);
    std::printf("  %-44s %8.1f ms %9.1f MB\n", "bare window, Chinese text in receiver's font", cf, cm);
    std::printf("  %-44s %8.1f ms %9.1f MB\n", "receiver (tidewick_desktop)", af, am);
    std::printf("  %-44s %8.1f ms\n", "receiver, loaded screen shown", ar);
    std::printf("  time ratio first frame, over the Chinese window    %.2fx   (target at most 1.50x)  %s\n",
                af / cf, af / cf <= 1.5 ? "met" : "NOT met");
    std::printf("  time ratio loaded screen, over the Chinese window  %.2fx\n", ar / cf);
    std::printf("  memory over the Chinese window                     %+.1f MB (target at most +20 MB)  %s\n",
                am - cm, am - cm <= 20 ? "met" : "NOT met");
    std::printf("  for reference, over the default-font window: time %.2fx, memory %+.1f MB\n", af / bf,
                am - bm);
    return 0;
}
