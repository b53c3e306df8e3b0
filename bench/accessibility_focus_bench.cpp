// The accessibility bus's answer on the focused control, as each auto-paste on Linux asks it: time from
// the query to its verdict, for a GTK window with a focused entry and for one whose entry sits below 300
// buttons. Starts at-spi2-core's bus on the session bus it is given; run it through
// bench/accessibility-bench (a private session bus and an Xvfb).
#include "platform/linux/accessibility_focus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tidewick;

namespace {

template <typename T> T run(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out, QEventLoop& l) -> QCoro::Task<void> {
        out = co_await std::move(t);
        l.quit();
    }(std::move(task), result, loop);
    if (!result)
        loop.exec();
    return *result;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void report(const char* name, std::vector<double> millis, int unknown) {
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[static_cast<size_t>(q * double(millis.size() - 1))]; };
    std::printf("%-46s runs %4zu  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  no answer %d\n", name,
                millis.size(), at(0.5), at(0.99), millis.back(), unknown);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QProcess launcher;
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                   {QStringLiteral("--launch-immediately")});
    if (!waitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.a11y.Bus"));
            },
            10000)) {
        std::fprintf(stderr, "no accessibility bus (at-spi2-core)\n");
        return 1;
    }
    AccessibilityFocus focus;
    if (!run(focus.connectBus())) {
        std::fprintf(stderr, "accessibility bus unreachable: %s\n", qPrintable(focus.failure()));
        return 1;
    }
    std::printf("Accessibility query per auto-paste (limit %lld ms); target: p99 under 20 ms\n",
                static_cast<long long>(AccessibilityFocus::queryLimit.count()));
    struct Case {
        const char* name;
        const char* mode;
    };
    const Case cases[] = {{"GTK entry, focus window's process known", "entry"},
                          {"GTK entry below 300 buttons", "many"}};
    for (const Case& c : cases) {
        QTemporaryDir home;
        QProcess target;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        target.setProcessEnvironment(env);
        target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        target.start(QStringLiteral(TIDEWICK_GTK_FOCUS_TARGET), {QString::fromLatin1(c.mode)});
        QByteArray out;
        const bool ready = waitFor(
            [&] {
                out += target.readAllStandardOutput();
                return out.contains("READY") &&
                       run(focus.query(target.processId())).kind == AccessibleFocusVerdict::Kind::Editable;
            },
            20000);
        if (!ready) {
            std::fprintf(stderr, "%s: the target did not come up\n", c.mode);
            return 1;
        }
        std::vector<double> millis;
        int unknown = 0;
        for (int i = 0; i < 300; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const AccessibleFocusVerdict verdict = run(focus.query(target.processId()));
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (verdict.kind != AccessibleFocusVerdict::Kind::Editable)
                ++unknown;
        }
        report(c.name, millis, unknown);
        // A fresh connection has seen no focus event yet: its first query walks the trees.
        millis.clear();
        unknown = 0;
        for (int i = 0; i < 30; ++i) {
            AccessibilityFocus fresh;
            if (!run(fresh.connectBus()))
                return 1;
            const auto start = std::chrono::steady_clock::now();
            const AccessibleFocusVerdict verdict = run(fresh.query(target.processId()));
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (verdict.kind != AccessibleFocusVerdict::Kind::Editable)
                ++unknown;
        }
        report("  the same, first query of a connection", millis, unknown);
        target.kill();
        target.waitForFinished(5000);
    }
    launcher.terminate();
    launcher.waitForFinished(5000);
    return 0;
}
