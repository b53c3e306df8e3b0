// Redraw of the messages and logs panes with a full history (2000 messages, 1000 log lines): the
// time from one new log line or one new message to the pane laid out and painted again. Runs on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints figures; not a test.
//
//   <build>/bench/tidewick_panes_bench [rounds]

#include "controller_test_access.h"
#include "core/desktop_store.h"
#include "fakes.h"
#include "receiver/receiver_controller.h"
#include "ui/panes/home/home_pane.h"
#include "ui/panes/logs/logs_pane.h"
#include "ui/panes/messages/messages_pane.h"
#include "ui/theme/tidewick_theme.h"
#include "ui_seams.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// Blocks until the coroutine finishes, running a nested Qt event loop meanwhile, so the
// application object must exist first.
template <typename T> T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// Takes the vector by value: sorting the copy leaves the caller's samples in the order they were
// measured.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Nearest rank, no interpolation: for 200 samples p = 0.95 gives 0.95 * 199 + 0.5 = 189.55, so
    // index 189; p = 0.5 gives index 100, the upper of the two middle values. The min keeps the
    // index inside the vector.
    const auto index = std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// 2000 messages over 10 days (today first, 200 a day) and 1000 log lines of mixed levels.
ReceiverPersistedState fullState() {
    static const QStringList statuses = {u"done"_s, u"done"_s, u"copied"_s, u"failed"_s, u"received"_s};
    static const QStringList levels = {u"info"_s, u"info"_s, u"warn"_s, u"error"_s, u"debug"_s};
    QList<MessageEntry> messages;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 2000; ++i) {
        // Each group of 200 goes back one more day; within it the messages are a minute apart,
        // from 10 minutes (i % 200 = 0) to 3 h 29 min (199) before the current time of day.
        const QDateTime at = now.addDays(-(i / 200)).addSecs(-(i % 200) * 60 - 600);
        MessageEntry::Fields f;
        // Ids fall from 2000 to 1 as the times go back, so the list is newest first with the
        // highest id in front.
        f.id = 2000 - i;
        f.deliveryId = 50000 - i;
        f.body = u"第 %1 条消息：明天上午十点开会，记得带上季度报表和会议纪要。"_s.arg(2000 - i);
        f.receivedAt = localTimestampOf(at);
        f.day = dayKeyOf(at);
        // The five entries repeat, so two messages in five are done and one each copied, failed
        // and received.
        f.status = statuses.at(i % statuses.size());
        f.statusDetail = f.status == u"failed" ? u"粘贴失败：当前焦点不可编辑"_s : u"已粘贴"_s;
        messages.append(MessageEntry(std::move(f)));
    }
    QList<LogEntry> logs;
    for (int i = 0; i < 1000; ++i) {
        // Also newest first, 5 seconds apart, the first one 10 minutes old.
        const QDateTime at = now.addSecs(-600 - i * 5);
        logs.append(LogEntry(1000 - i, localTimestampOf(at), levels.at(i % levels.size()),
                             u"运行记录 %1：收到 paste 帧并完成投递，ack 已发送"_s.arg(1000 - i)));
    }
    return ReceiverPersistedState{messages, logs, {}};
}

// CPU time used so far by the calling thread, in milliseconds. Only the difference of two readings
// taken on the same thread means anything.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// All values are milliseconds.
struct Figures {
    double cpuMedian = 0;
    double cpuP95 = 0;
    double cpuMax = 0;
    double wallMedian = 0;
};

Figures summarise(const std::vector<double>& cpu, const std::vector<double>& wall) {
    // max_element is dereferenced unchecked, so cpu must not be empty; main keeps rounds at 1 or
    // more.
    return {percentile(cpu, 0.5), percentile(cpu, 0.95), *std::max_element(cpu.begin(), cpu.end()),
            percentile(wall, 0.5)};
}

// Everything Qt does for the next frame: the posted layout requests and the update request that
// paints the regions marked dirty, until nothing is left.
void flushFrame() {
    // A fixed number of passes, so that events posted while handling earlier ones get their turn.
    // Only posted events are delivered here: timers do not fire inside the measured frame.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
    }
}

// Times `change` followed by the frame it causes (layout and the paint of what changed).
Figures measure(int rounds, const std::function<void(int)>& change) {
    std::vector<double> cpu, wall;
    for (int i = 0; i < rounds; ++i) {
        // Runs before the clock starts, so timers and events left over from the previous round are
        // not charged to this one. It does not carry out deferred deletes, hence the explicit call
        // below.
        QCoreApplication::processEvents();
        // Rows removed by the previous change are deleted later, outside the measured frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer clock;
        clock.start();
        const double startCpu = threadCpuMs();
        change(i);
        flushFrame();
        cpu.push_back(threadCpuMs() - startCpu);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return summarise(cpu, wall);
}

// Times a full repaint of the window (what scrolling or uncovering the pane costs at most).
Figures measureFullRepaint(QWidget* window, int rounds) {
    std::vector<double> cpu, wall;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double startCpu = threadCpuMs();
        // repaint() paints before it returns, unlike update(), so no flushFrame() is needed before
        // reading the clocks.
        window->repaint();
        cpu.push_back(threadCpuMs() - startCpu);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return summarise(cpu, wall);
}

// The yes/NO column judges the 95th percentile, not the maximum: a few slow frames can pass. It
// compares the unrounded value, so 16.004 prints as 16.00 and still gets NO.
void print(const char* pane, const char* change, const Figures& f) {
    std::printf("%-14s %-18s %9.2f %9.2f %9.2f %7s %10.2f\n", pane, change, f.cpuMedian, f.cpuP95, f.cpuMax,
                f.cpuP95 <= 16.0 ? "yes" : "NO", f.wallMedian);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, whose constructor picks the platform plugin. A variable
    // set to an empty string counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argv. Text that is not a number
    // becomes 0 through atoi and is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    applyTidewickTheme(&app, buildTidewickTheme(ThemeBrightness::Light));

    // Declared before the store and the controller, so the directory is removed only after both
    // are destroyed.
    QTemporaryDir dir;
    auto store = std::make_shared<FileReceiverStore>(dir.path() + u"/state"_s);
    // The history goes through the store: it must be saved before controller.load() below can read
    // it back.
    run(store->saveState(fullState()));
    ReceiverController controller(store, std::make_shared<test::FakeNotificationService>(),
                                  std::make_shared<test::RecordingDeliveryProcessor>());
    run(controller.load());
    TestUiSeams seams;

    std::printf("panes redraw with %lld messages and %lld log lines, %d rounds (ms)\n",
                static_cast<long long>(controller.messages().size()),
                static_cast<long long>(controller.logs().size()), rounds);
    std::printf("CPU time of the UI thread per frame; wall time is shown for reference (it includes waiting\n"
                "for a core on a busy machine).\n");
    std::printf("%-14s %-18s %9s %9s %9s %7s %10s\n", "pane", "after", "cpu med", "cpu p95", "cpu max",
                "<=16ms", "wall med");

    // builtCpu is the CPU reading from before the pane was constructed, so the "first frame"
    // figure covers construction, layout and first paint. The caller owns the returned window.
    const auto host = [](QWidget* pane, double builtCpu) {
        auto* window = new QWidget;
        window->setProperty("twRole", u"page"_s);
        window->setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(window);
        // Makes the window the pane's parent, so deleting the window deletes the pane too.
        layout->addWidget(pane);
        window->resize(1180, 760);
        window->show();
        // Delivers the pending layout requests first, so the repaint below draws the final
        // geometry.
        QCoreApplication::sendPostedEvents();
        window->repaint();
        std::printf("%-14s %-18s %9.2f\n", qPrintable(pane->objectName()), "first frame",
                    threadCpuMs() - builtCpu);
        return window;
    };
    // Shared by all three panes and never reset, so no delivery id repeats; it starts well above
    // the stored ones, which end at 50000.
    qint64 nextDelivery = 900000;
    const auto newLine = [&](int i) { controller.log(LogLevel::Info, u"心跳正常 %1"_s.arg(i)); };
    const auto newMessage = [&](int i) {
        ReceiverControllerTestAccess::pushMessage(controller, nextDelivery++,
                                                  u"新消息 %1：今天下午三点的评审改到四点。"_s.arg(i),
                                                  u"text"_s, QString(), QString(), 0);
    };

    {
        // Must be read before the pane is constructed. The block destroys each window before the
        // next pane is built, so a single pane reacts to the controller at a time.
        const double built = threadCpuMs();
        auto* pane = new panes::MessagesPane(controller, seams, true, nullptr);
        std::unique_ptr<QWidget> window(host(pane, built));
        print("messagesPane", "one new log line", measure(rounds, newLine));
        print("messagesPane", "one new message", measure(rounds, newMessage));
        // Comes last, so it paints the pane as the log lines and messages of the two runs above
        // left it.
        print("messagesPane", "full repaint", measureFullRepaint(window.get(), rounds));
    }
    {
        const double built = threadCpuMs();
        auto* pane = new panes::LogsPane(controller, seams);
        std::unique_ptr<QWidget> window(host(pane, built));
        print("logsPane", "one new log line", measure(rounds, newLine));
        print("logsPane", "one new message", measure(rounds, newMessage));
        print("logsPane", "full repaint", measureFullRepaint(window.get(), rounds));
    }
    {
        const double built = threadCpuMs();
        auto* pane = new panes::HomePane(controller, {});
        std::unique_ptr<QWidget> window(host(pane, built));
        print("homePane", "one new log line", measure(rounds, newLine));
        print("homePane", "one new message", measure(rounds, newMessage));
        print("homePane", "full repaint", measureFullRepaint(window.get(), rounds));
    }
    return 0;
}
