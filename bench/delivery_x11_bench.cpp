// Delivery on X11: time from `process` being called to its last key event, without the 80 ms and 40 ms
// waits (the processor runs with zero delays), and the typing rate: characters per second from the call
// until a text field of this program holds the whole text. Run under an X server (bench/delivery-bench
// runs Xvfb).
#include "platform/linux/x11_delivery_processor.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>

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

    // Typing: a focused field of this program takes the keys; the event loop runs while the text goes out.
    QLineEdit field;
    field.setMaxLength(1 << 20);
    field.resize(600, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    QElapsedTimer clock;
    clock.start();
    while (!(field.isActiveWindow() && field.hasFocus()) && clock.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 20);
    QString mixed;
    const QString pattern = QStringLiteral("潮汐灯芯把手机上的文字送到电脑 Typing mode, 500+ chars/s! ");
    while (mixed.size() < 2000)
        mixed += pattern;
    mixed.truncate(2000);
    DeliveryOptions typing = ctrlV;
    typing.typeText = true;
    std::printf("Typing mode on X11, 2000 characters into a text field, waits included; target: at least 500 "
                "characters/s\n");
    for (int run = 0; run < 3; ++run) {
        field.clear();
        app.processEvents();
        bool done = false;
        std::vector<double> millis;
        clock.restart();
        auto task = timeRuns(processor, mixed, typing, 1, millis, done);
        double sent = 0;
        while (!done || field.text() != mixed) {
            if (done && sent == 0)
                sent = double(clock.nsecsElapsed()) / 1e9;
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            if (clock.elapsed() > 120000)
                break;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (sent == 0)
            sent = seconds;
        std::printf("x11: typing 2000 chars (run %d)  keys sent in %.2f s (%5.0f chars/s), %s in %.2f s  "
                    "%5.0f chars/s\n",
                    run + 1, sent, 2000 / sent, field.text() == mixed ? "arrived" : "INCOMPLETE", seconds,
                    2000 / seconds);
    }
    return 0;
}
