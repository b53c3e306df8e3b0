#include "core/load_reporting.h"

#include "core/errors.h"
#include "core/service_http.h"

#include <QPointer>

#include <exception>

namespace tidewick {

QCoro::Task<void> runWithErrorField(QObject* owner, bool& busy, std::optional<QString>& errorField,
                                    QString timeoutText, std::function<void()> notify,
                                    std::function<QCoro::Task<void>()> action) {
    QPointer<QObject> alive(owner);
    busy = true;
    errorField = std::nullopt;
    notify();
    try {
        co_await action();
    } catch (const std::exception& e) {
        if (alive) {
            errorField = http::failureText(e, timeoutText);
        }
    }
    if (alive) {
        busy = false;
        notify();
    }
}

QCoro::Task<void> runWrapped(QObject* owner, bool& busy, ErrorMessage& errorMessage, QString timeoutText,
                             std::function<void()> notify, std::function<QCoro::Task<void>()> action) {
    QPointer<QObject> alive(owner);
    busy = true;
    errorMessage.clear();
    notify();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (const std::exception& e) {
        if (alive) {
            errorMessage.setFailure(http::failureText(e, timeoutText), e);
        }
        failure = std::current_exception();
    }
    if (alive) {
        busy = false;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> runSilent(QObject* owner, bool* busy, ErrorMessage& errorMessage,
                            std::optional<QString> timeoutText, std::function<void()> notify,
                            std::function<QCoro::Task<void>()> action) {
    QPointer<QObject> alive(owner);
    if (busy != nullptr) {
        *busy = true;
        notify();
    }
    try {
        co_await action();
    } catch (const std::exception& e) {
        const bool reachability = dynamic_cast<const TimeoutError*>(&e) != nullptr ||
                                  dynamic_cast<const ConnectionError*>(&e) != nullptr;
        if (alive && timeoutText && reachability) {
            errorMessage.setFailure(http::failureText(e, *timeoutText), e);
        }
    }
    if (alive && busy != nullptr) {
        *busy = false;
        notify();
    }
}

QCoro::Task<void> runBusy(QObject* owner, bool& busy, std::function<void()> notify,
                          std::function<QCoro::Task<void>()> action) {
    QPointer<QObject> alive(owner);
    busy = true;
    notify();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        busy = false;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tidewick
