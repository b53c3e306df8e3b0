#pragma once

// A receiver context for one feature at a time: a configuration the test sets, the real HTTP
// client, short time limits, a store on a temporary folder and recording fakes of the ports. It
// records what a feature writes (the run log, the status, saves, change notices) instead of keeping
// a whole receiver, so that a test sees exactly what the feature did.

#include "core/desktop_store.h"
#include "core/detached.h"
#include "fakes.h"
#include "features/receiver_context.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace tidewick::test {

inline const QString fakeTerminalId = QStringLiteral("term-0001");
inline const QString fakeSecret = QStringLiteral("s3cret-credential");

class FakeReceiverContext final : public ReceiverContext {
public:
    struct Line {
        LogLevel level;
        QString message;
    };

    FakeReceiverContext() {
        limits.changeNotification = std::chrono::milliseconds(0);
        limits.stateSaveSpacing = std::chrono::milliseconds(0);
        limits.requestLimit = std::chrono::milliseconds(2000);
        limits.uploadLimit = std::chrono::milliseconds(4000);
        limits.reconnectDelay = std::chrono::milliseconds(50);
        storeObject = std::make_shared<FileReceiverStore>(dir.path() + QStringLiteral("/state"));
        http = new QNetworkAccessManager(&ownerObject);
        errorMessage = new ErrorMessage(&ownerObject);
    }

    // Paired with the service at that address (the test's own server).
    void pairWith(const QString& serverUrl) {
        configValue = AgentConfig{serverUrl, fakeTerminalId, fakeSecret, true, DeliveryMode::AutoPaste};
    }

    bool logged(const QString& message) const {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const Line& l) { return l.message == message; });
    }

    // ---- ReceiverContext ----
    QObject* owner() override { return &ownerObject; }
    const AgentConfig& config() const override { return configValue; }
    void setConfig(AgentConfig config) override { configValue = std::move(config); }
    QString notPairedText() const override { return notPaired; }
    QNetworkAccessManager& httpClient() const override { return *http; }
    const ControllerTimings& timings() const override { return limits; }
    FileReceiverStore& store() const override { return *storeObject; }
    DeliveryProcessor& deliveryProcessor() const override { return *processor; }
    ReceiverNotificationService& notifications() const override { return *notifier; }
    void log(LogLevel level, const QString& message) override { lines.append({level, message}); }
    ErrorMessage& errors() const override { return *errorMessage; }
    void setStatus(const QString& lastEvent, const StatusSnapshot::Changes& update) override {
        statusEvents.append(lastEvent);
        status = status.copyWith(update);
    }
    void saveState() override { ++saves; }
    void frameStarted() override { ++framesStarted; }
    void frameHandled() override { ++framesHandled; }
    void notifyChanged() override { ++changeNotices; }
    void startDetached(QCoro::Task<void> task) override {
        ++detachedStarts;
        tidewick::startDetached(std::move(task),
                                [this](const QString& error) { detachedErrors.append(error); });
    }

    // ---- What the test sets and reads ----
    QTemporaryDir dir;
    AgentConfig configValue = AgentConfig::empty();
    ControllerTimings limits;
    QString notPaired = QStringLiteral("请先完成接收端绑定");
    std::shared_ptr<FileReceiverStore> storeObject;
    std::shared_ptr<RecordingDeliveryProcessor> processor = std::make_shared<RecordingDeliveryProcessor>();
    std::shared_ptr<FakeNotificationService> notifier = std::make_shared<FakeNotificationService>();
    QNetworkAccessManager* http = nullptr;
    ErrorMessage* errorMessage = nullptr;

    QList<Line> lines;
    QStringList statusEvents;
    StatusSnapshot status;
    int saves = 0;
    int changeNotices = 0;
    int framesStarted = 0;
    int framesHandled = 0;
    int detachedStarts = 0;
    QStringList detachedErrors;
    // Last, so that it goes first: the features (its children) end while all of the above is there.
    QObject ownerObject;
};

} // namespace tidewick::test
