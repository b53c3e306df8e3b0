// Upload benchmark: a 200 MiB file sent to the phone's inbox through the stand-in service (run as its
// own process, so that only the receiver's memory is measured). Prints the peak growth of the
// resident memory during the upload and the throughput; a 32 MiB upload (sent from memory) is
// measured alongside for comparison.
//
//   upload_bench [--devservice PATH] [--size-mib N]

#include "bench_support.h"
#include "core/desktop_store.h"
#include "receiver/receiver_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

using namespace tidewick;
using namespace Qt::StringLiterals;

namespace {

// Answers each delivery at once with a default DeliveryResult, so that no handling of received
// text adds to the figures.
class NoDelivery final : public DeliveryProcessor {
public:
    QCoro::Task<DeliveryResult> process(QString, qint64, DeliveryOptions) override {
        co_return DeliveryResult{};
    }
};

class NoNotifications final : public ReceiverNotificationService {
public:
    QCoro::Task<void> showManualPasteHint(QString) override { co_return; }
};

// A value in kB from /proc/self/status ("VmRSS", "VmHWM").
qint64 statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon ends the name, so that a field matches only its own line and not one whose name
    // merely starts the same way.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            // For "VmRSS:   51200 kB" stoll skips the blanks, stops at the unit and gives 51200.
            return std::stoll(line.substr(prefix.size()));
        }
    }
    return -1;
}

// Resets the peak resident size (VmHWM) to the current size; false where the kernel does not allow it.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // The byte sits in the stream's buffer until the flush, so a refusal by the kernel shows only
    // here.
    return static_cast<bool>(out.flush());
}

// Turns a failure into a stored exception, so that the task returned here finishes normally. The
// pointer must stay valid until then.
QCoro::Task<void> catching(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}

// Drives a task to its end from plain code. QCoro::waitFor spins an event loop, so timers and
// network events keep running meanwhile, and it returns only after the task has finished, which
// keeps the address of the local error valid. The stored exception is then thrown to the caller.
void run(QCoro::Task<void> task) {
    std::exception_ptr error;
    QCoro::waitFor(catching(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
    }
}

// Takes the strings by value because the coroutine is suspended during the request and must own
// them.
QCoro::Task<QString> pairingCode(QString base, QString token) {
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(base + u"/control/pairing-codes"_s));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = http.post(request, QByteArray("{}"));
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return QJsonDocument::fromJson(body).object().value("code"_L1).toString();
}

bool writeFileOfSize(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i) {
        block[i] = char('a' + i % 26);
    }
    for (qint64 left = size; left > 0;) {
        // The last block is cut to what is left: 2,500,000 bytes go out as 1,048,576, 1,048,576
        // and 402,848. A size of 0 leaves an empty file.
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n) {
            return false;
        }
        left -= n;
    }
    return true;
}

// The growth is in units of 1024 bytes, as /proc reports it; main converts it to decimal
// megabytes, so 4096 becomes 4.19 MB.
struct Figures {
    double seconds = 0;
    qint64 peakGrowthKb = 0;
};

Figures measureUpload(ReceiverController& controller, const QString& path, qint64 size) {
    // Settle, then take the baseline and reset the peak.
    QCoreApplication::processEvents();
    const qint64 baseline = statusKb("VmRSS");
    qint64 sampledPeak = baseline;
    const bool peakReset = resetPeak();
    QTimer sampler;
    // Samples the current size every 5 ms as a second source for the peak. The timer can fire
    // during the upload because run() spins the event loop on this thread.
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { sampledPeak = std::max(sampledPeak, statusKb("VmRSS")); });
    sampler.start(5);

    QElapsedTimer clock;
    clock.start();
    run(controller.downlinkFeature().uploadMobileInboxFile(u"bench-%1.bin"_s.arg(size), path));
    Figures f;
    f.seconds = clock.nsecsElapsed() / 1e9;
    sampler.stop();
    // VmHWM also catches peaks that fall between two samples, but without the reset it could still
    // hold a higher peak from before this upload, so then only the samples count.
    const qint64 peak = peakReset ? std::max(statusKb("VmHWM"), sampledPeak) : sampledPeak;
    f.peakGrowthKb = peak - baseline;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString devservice = QStringLiteral(TIDEWICK_DEVSERVICE_PATH);
    qint64 sizeMib = 200;
    // Options come in pairs of name and value. An unknown pair is skipped, and a last name without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        if (name == u"--devservice") {
            devservice = QString::fromLocal8Bit(argv[i + 1]);
        } else if (name == u"--size-mib") {
            sizeMib = QString::fromLocal8Bit(argv[i + 1]).toLongLong();
        }
    }

    QTemporaryDir dir;
    QProcess service;
    service.setProgram(devservice);
    service.setArguments({u"--port"_s, u"0"_s, u"--plan"_s, u"advanced"_s});
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start();
    if (!service.waitForStarted(10000)) {
        std::fprintf(stderr, "upload_bench: cannot start %s\n", qPrintable(devservice));
        return 1;
    }
    QString base;
    QString token;
    // The first line is taken as the base address, and the token comes on a later line.
    // waitForReadyRead gives false after 10 seconds without output or when the process has ended,
    // and the token then stays empty.
    while (token.isEmpty() && service.waitForReadyRead(10000)) {
        while (service.canReadLine()) {
            const QString line = QString::fromUtf8(service.readLine()).trimmed();
            if (base.isEmpty()) {
                base = line;
            } else if (line.startsWith(u"control-token: ")) {
                token = line.mid(15);
            }
        }
    }
    if (token.isEmpty()) {
        std::fprintf(stderr, "upload_bench: the stand-in service did not announce itself\n");
        return 1;
    }

    int rc = 0;
    try {
        auto store = std::make_shared<FileReceiverStore>(dir.path() + u"/state"_s);
        ReceiverController controller(store, std::make_shared<NoNotifications>(),
                                      std::make_shared<NoDelivery>());
        // load() replaces the whole configuration with the stored one, so it has to finish before
        // the enrolment.
        run(controller.load());
        const QString code = QCoro::waitFor(pairingCode(base, token));
        run(controller.enroll(code, base));

        const qint64 big = sizeMib * 1024 * 1024;
        // The labels below name 32 MiB as fixed text and have to follow this limit if it changes.
        const qint64 small = DownlinkFeature::uploadMemoryLimit;
        const QString bigPath = dir.path() + u"/big.bin"_s;
        const QString smallPath = dir.path() + u"/small.bin"_s;
        if (!writeFileOfSize(bigPath, big) || !writeFileOfSize(smallPath, small)) {
            throw std::runtime_error("cannot write the upload files");
        }

        // The streamed upload runs first, so that memory freed by the other one cannot hide its growth.
        const Figures streamed = measureUpload(controller, bigPath, big);
        const Figures memory = measureUpload(controller, smallPath, small);
        const std::string bigName = "upload " + std::to_string(sizeMib) + " MiB streamed: ";
        bench::row((bigName + "peak RSS growth").c_str(), streamed.peakGrowthKb * 1024 / 1e6, "MB",
                   "<= 8 MB");
        bench::row((bigName + "throughput").c_str(), big / 1048576.0 / streamed.seconds, "MiB/s",
                   "(reported)");
        bench::row((bigName + "time").c_str(), streamed.seconds, "s", "< 60 s (upload limit)");
        bench::row("upload 32 MiB from memory: peak RSS growth", memory.peakGrowthKb * 1024 / 1e6, "MB",
                   "(reported; the file is held in memory)");
        bench::row("upload 32 MiB from memory: throughput", small / 1048576.0 / memory.seconds, "MiB/s",
                   "(reported)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upload_bench: %s\n", qPrintable(errorText(e)));
        rc = 1;
    }
    // The controller went out of scope with the try block, so it is gone before the service is
    // stopped.
    service.terminate();
    service.waitForFinished(5000);
    return rc;
}
