// Many receivers against a service that goes down and comes back, simulated with the session's own
// delay policy (ReconnectBackoff) and log schedule (FailureLogSchedule): attempts per second at the
// peak and over time, the run-log lines one receiver writes meanwhile, and how long after the
// service's return 99 % (and all) of them are connected again. The old fixed 2-second retry is the
// same model with a delay that never grows.
//
//   tidewick_reconnect_sim_bench [--receivers N] [--down SECONDS] [--capacity HANDSHAKES_PER_S]
//
// A model, not timers: every receiver is an entry in a queue ordered by its next attempt. An attempt
// takes `kAttemptMs` (the refused handshake's round trip). While the service is down every attempt
// fails. Once it is back, an attempt succeeds unless the service already took `capacity` handshakes
// in that second (0: no limit); a refused one counts as a failure like any other.

#include "features/session/reconnect_backoff.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <vector>

using namespace tidewick;
using namespace std::chrono;

namespace {

constexpr qint64 kAttemptMs = 20;

struct Receiver {
    ReconnectBackoff backoff;
    FailureLogSchedule logSchedule;
    int failures = 0;
    qint64 lastLineAt = std::numeric_limits<qint64>::min() / 2;
    qint64 logLines = 0;
    bool connected = false;
};

struct Result {
    qint64 attempts = 0;
    qint64 peakPerSecond = 0;
    qint64 peakAfterFirstMinute = 0; // while still down
    qint64 peakAfterReturn = 0;
    std::map<qint64, qint64> perMinute; // minute → attempts
    double logLinesPerReceiver = 0;
    double to99 = -1; // seconds after the return
    double toAll = -1;
};

Result simulate(int receivers, qint64 downMs, qint64 capacity, bool backoff, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    BackoffSettings settings;
    if (!backoff) {
        settings.steadyFailures = std::numeric_limits<int>::max();
    }
    std::vector<Receiver> all;
    all.reserve(receivers);
    for (int i = 0; i < receivers; ++i) {
        all.push_back(
            {ReconnectBackoff(settings, [&random, &unit] { return unit(random); }), {}, 0, {}, 0, false});
    }
    // (time of the next attempt, receiver). The service goes down at 0: every session ends within
    // its first 100 ms and waits the 2 s that follow an open session.
    using Entry = std::pair<qint64, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int i = 0; i < receivers; ++i) {
        queue.push({static_cast<qint64>(unit(random) * 100) + 2000, i});
    }
    Result r;
    std::map<qint64, qint64> perSecond;
    std::map<qint64, qint64> acceptedInSecond;
    int connected = 0;
    const int target99 = (receivers * 99 + 99) / 100;
    while (!queue.empty()) {
        const auto [at, i] = queue.top();
        queue.pop();
        Receiver& rec = all[static_cast<size_t>(i)];
        ++r.attempts;
        ++perSecond[at / 1000];
        ++r.perMinute[at / 60'000];
        const qint64 done = at + kAttemptMs;
        bool ok = done >= downMs;
        if (ok && capacity > 0) {
            qint64& taken = acceptedInSecond[done / 1000];
            ok = taken < capacity;
            taken += ok ? 1 : 0;
        }
        if (ok) {
            rec.connected = true;
            if (rec.failures > 0) {
                ++rec.logLines; // "已恢复连接，期间失败 N 次"
            }
            rec.logLines += 1; // "WebSocket 已连接"
            ++connected;
            const double after = static_cast<double>(done - downMs) / 1000.0;
            if (connected == target99) {
                r.to99 = after;
            }
            if (connected == receivers) {
                r.toAll = after;
            }
            continue;
        }
        ++rec.failures;
        if (backoff) {
            if (rec.failures == 1) {
                ++rec.logLines; // "开始连接 …", on the first attempt of the run only
            }
            const QString text = QStringLiteral("无法连接服务端：Connection refused");
            if (rec.logSchedule.shouldLog(rec.failures, text, milliseconds(done - rec.lastLineAt))) {
                ++rec.logLines;
                rec.lastLineAt = done;
            }
        } else {
            rec.logLines += 2; // "开始连接 …" and "连接失败：…" every time
        }
        queue.push({done + rec.backoff.failed().count(), i});
    }
    for (const auto& [second, n] : perSecond) {
        r.peakPerSecond = std::max(r.peakPerSecond, n);
        if (second >= 60 && second * 1000 < downMs) {
            r.peakAfterFirstMinute = std::max(r.peakAfterFirstMinute, n);
        }
        if (second * 1000 >= downMs) {
            r.peakAfterReturn = std::max(r.peakAfterReturn, n);
        }
    }
    qint64 lines = 0;
    for (const Receiver& rec : all) {
        lines += rec.logLines;
    }
    r.logLinesPerReceiver = static_cast<double>(lines) / receivers;
    return r;
}

qint64 optionValue(const QStringList& args, const QString& name, qint64 fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toLongLong() : fallback;
}

void report(const char* policy, const Result& r, qint64 downMs, int receivers) {
    std::printf(
        "  %-22s attempts %9lld (%.1f per receiver), peak %lld/s (after the first minute %lld/s, after "
        "the return %lld/s), log lines per receiver %.1f, 99%% back after %.1f s, all after %.1f s\n",
        policy, static_cast<long long>(r.attempts), static_cast<double>(r.attempts) / receivers,
        static_cast<long long>(r.peakPerSecond), static_cast<long long>(r.peakAfterFirstMinute),
        static_cast<long long>(r.peakAfterReturn), r.logLinesPerReceiver, r.to99, r.toAll);
    std::printf("  %-22s attempts/s by minute:", "");
    for (const auto& [minute, n] : r.perMinute) {
        if (minute * 60'000 > downMs + 120'000) {
            break;
        }
        std::printf(" [%lld] %.0f", static_cast<long long>(minute), static_cast<double>(n) / 60.0);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int receivers = static_cast<int>(optionValue(args, QStringLiteral("--receivers"), 10'000));
    const qint64 downMs = optionValue(args, QStringLiteral("--down"), 300) * 1000;
    const qint64 capacity = optionValue(args, QStringLiteral("--capacity"), -1);
    std::printf("reconnection of %d receivers, service down %lld s from 0 (a model with the session's delay "
                "policy; attempts take %lld ms)\n",
                receivers, static_cast<long long>(downMs / 1000), static_cast<long long>(kAttemptMs));
    for (const qint64 limit : capacity >= 0 ? std::vector<qint64>{capacity} : std::vector<qint64>{0, 1000}) {
        if (limit > 0) {
            std::printf("service takes at most %lld handshakes a second once back:\n",
                        static_cast<long long>(limit));
        } else {
            std::printf("service takes every handshake once back:\n");
        }
        report("fixed 2 s", simulate(receivers, downMs, limit, false, 1), downMs, receivers);
        report("back-off with jitter", simulate(receivers, downMs, limit, true, 1), downMs, receivers);
    }
    return 0;
}
