#pragma once

// A controller on a temporary state folder, paired with a service address, for the tests of the
// service features. Waiting helpers drive the event loop until a condition holds.

#include "core/desktop_store.h"
#include "receiver/receiver_controller.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tidewick::test {

class NullDeliveryProcessor final : public DeliveryProcessor {
public:
    QCoro::Task<DeliveryResult> process(QString, qint64, DeliveryOptions) override {
        co_return DeliveryResult{};
    }
};

class NullNotificationService final : public ReceiverNotificationService {
public:
    QCoro::Task<void> showManualPasteHint(QString) override { co_return; }
};

class FixedVersionReader final : public ExecutableVersionReader {
public:
    explicit FixedVersionReader(std::optional<QString> text) : _text(std::move(text)) {}
    std::optional<QString> productVersion() override { return _text; }

private:
    std::optional<QString> _text;
};

inline const QString testTerminalId = QStringLiteral("term-0001");
inline const QString testSecret = QStringLiteral("s3cret-credential");

struct ServiceFixture {
    QTemporaryDir dir;
    std::shared_ptr<FileReceiverStore> store;
    std::unique_ptr<ReceiverController> controller;
    int notifications = 0;

    explicit ServiceFixture(ControllerTimings timings = fastTimings()) {
        store = std::make_shared<FileReceiverStore>(dir.path() + QStringLiteral("/state"));
        controller = std::make_unique<ReceiverController>(store, std::make_shared<NullNotificationService>(),
                                                          std::make_shared<NullDeliveryProcessor>(), timings);
        QObject::connect(controller.get(), &ReceiverController::changed, [this] { ++notifications; });
    }

    // An answer this late misses the request limit of fastTimings().
    static constexpr int lateAnswerMs = 3000;

    static ControllerTimings fastTimings() {
        ControllerTimings t;
        t.changeNotification = std::chrono::milliseconds(0); // the screens hear of every change at once
        t.stateSaveSpacing = std::chrono::milliseconds(0);   // and the file is written after each event
        t.requestLimit = std::chrono::milliseconds(2000);
        t.uploadLimit = std::chrono::milliseconds(4000);
        return t;
    }

    // Stores the configuration and runs load (which starts the session loop, the history sync and,
    // when registered, the home loads).
    void loadWith(const AgentConfig& config) {
        run(store->saveConfig(config));
        run(controller->load());
    }
    void pairWith(const QString& serverUrl, const QString& terminalId = testTerminalId,
                  const QString& secret = testSecret) {
        loadWith(AgentConfig{serverUrl, terminalId, secret, true, DeliveryMode::AutoPaste});
    }
    void unpairedWith(const QString& serverUrl) {
        loadWith(AgentConfig{serverUrl, QString(), QString(), false, DeliveryMode::AutoPaste});
    }

    // Waits for the task; its failure is thrown here. (QCoro::waitFor alone never returns when the
    // task fails.)
    static void run(QCoro::Task<void> task) {
        std::exception_ptr error;
        QCoro::waitFor(catching(std::move(task), &error));
        if (error) {
            std::rethrow_exception(error);
        }
    }

    // The text of the ReceiverException the task fails with ("(no error)" when it succeeds, the
    // type's name for another error).
    static QString failureOf(QCoro::Task<void> task) {
        try {
            run(std::move(task));
        } catch (const ReceiverException& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QStringLiteral("(other error) ") + errorText(e);
        }
        return QStringLiteral("(no error)");
    }

    static QCoro::Task<void> catching(QCoro::Task<void> task, std::exception_ptr* error) {
        try {
            co_await std::move(task);
        } catch (...) {
            *error = std::current_exception();
        }
    }

    // Lets the event loop run until the condition holds; false after the time-out.
    static bool waitUntil(const std::function<bool()>& condition,
                          int timeoutMs = tidewick::test::kPatienceMs) {
        return QTest::qWaitFor(condition, timeoutMs);
    }
};

// A port on 127.0.0.1 where nothing listens (bound and released again).
quint16 closedPort();

} // namespace tidewick::test
