// Delivery on X11: time from `process` being called to its last key event, without the 80 ms and 40 ms
// waits (the processor runs with zero delays). Run under an X server (bench/delivery-bench runs Xvfb).
#include "desktop/x11_delivery_processor.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tidewick;

namespace {

QCoro::Task<void> timeRuns(X11DeliveryProcessor& processor, QString text, DeliveryOptions options, int runs,
                           std::vector<double>& millis, bool& done) {
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        co_await processor.process(text, i, options);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    done = true;
}

void report(const char* name, std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[static_cast<size_t>(q * double(millis.size() - 1))]; };
    std::printf("%-44s runs %4zu  median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", name, millis.size(),
                at(0.5), at(0.99), millis.back());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    X11DeliveryProcessor processor(
        QString(), DeliveryDelays{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});

    struct Case {
        const char* name;
        QString text;
        DeliveryOptions options;
        int runs;
    };
    DeliveryOptions ctrlV;
    ctrlV.pasteShortcut = QStringLiteral("ctrl_v");
    DeliveryOptions withEnter = ctrlV;
    withEnter.autoEnter = true;
    DeliveryOptions shiftChord;
    shiftChord.pasteShortcut = QStringLiteral("ctrl_shift_v");
    const QString shortText =
        QStringLiteral("你好，潮汐灯芯！这是一条从手机发来的消息 😀 with some ASCII too.");
    const Case cases[] = {
        {"x11: 50 chars, Ctrl+V", shortText, ctrlV, 300},
        {"x11: 50 chars, Ctrl+V + Enter", shortText, withEnter, 300},
        {"x11: 50 chars, Ctrl+Shift+V", shortText, shiftChord, 300},
        {"x11: 1 MB text, Ctrl+V", QString(1 << 19, QChar(0x5B57)), ctrlV, 30},
    };
    std::printf("Delivery on X11 (%s), waits excluded; target: at most 2 ms\n",
                qPrintable(QGuiApplication::platformName()));
    for (const Case& c : cases) {
        std::vector<double> millis;
        bool done = false;
        QEventLoop loop;
        auto task = timeRuns(processor, c.text, c.options, c.runs, millis, done);
        while (!done)
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        report(c.name, millis);
    }
    return 0;
}
