#pragma once

// A controller on a temporary state folder with recording fakes, for controller tests.

#include "controller_test_access.h"
#include "core/desktop_store.h"
#include "fakes.h"
#include "receiver/receiver_controller.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <memory>

namespace tidewick::test {

struct ControllerFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileReceiverStore> store;
    std::shared_ptr<RecordingDeliveryProcessor> delivery = std::make_shared<RecordingDeliveryProcessor>();
    std::shared_ptr<FakeNotificationService> notifications = std::make_shared<FakeNotificationService>();
    std::unique_ptr<ReceiverController> controller;

    explicit ControllerFixture(
        ControllerTimings timings = fastTimings(),
        std::shared_ptr<SecretProtector> protector = std::make_shared<PlainSecretProtector>()) {
        store =
            std::make_shared<FileReceiverStore>(dir.path() + QStringLiteral("/state"), std::move(protector));
        controller = std::make_unique<ReceiverController>(store, notifications, delivery, timings);
    }

    // Short periods so the idle and reconnect paths run in a test's time. The screens hear of every
    // change at once and the history is written after every event with changes, so that a test
    // sees a pane and the file as the call that changed them left them (the gathering of changes
    // into one telling and the spacing of writes have their own tests, with the standard timings).
    static ControllerTimings fastTimings() {
        ControllerTimings t;
        t.changeNotification = std::chrono::milliseconds(0);
        t.stateSaveSpacing = std::chrono::milliseconds(0);
        t.copyFeedback = std::chrono::milliseconds(120);
        t.requestLimit = std::chrono::milliseconds(3000);
        return t;
    }

    void writeConfig(const AgentConfig& config) { tidewick::test::runTask(store->saveConfig(config)); }
    void writeState(const ReceiverPersistedState& state) { tidewick::test::runTask(store->saveState(state)); }
    void load() { tidewick::test::runTask(controller->load()); }
    // Waits until every save asked for so far has landed, then reads the file back.
    ReceiverPersistedState savedState() {
        ReceiverControllerTestAccess::flushStateSave(*controller);
        return tidewick::test::runTask(store->loadState());
    }
};

// A message fixture on a given day.
inline MessageEntry message(qint64 id, const QString& receivedAt,
                            const QString& status = QStringLiteral("received"), qint64 deliveryId = 0) {
    MessageEntry::Fields f;
    f.id = id;
    f.deliveryId = deliveryId;
    f.body = QStringLiteral("body %1").arg(id);
    f.receivedAt = receivedAt;
    f.day = receivedAt.left(10);
    f.status = status;
    return MessageEntry(std::move(f));
}

// How many run-log lines read exactly `text`.
inline int timesLogged(const ReceiverController& c, const QString& text) {
    int n = 0;
    for (const LogEntry& l : c.logs()) {
        n += l.message() == text ? 1 : 0;
    }
    return n;
}

} // namespace tidewick::test
