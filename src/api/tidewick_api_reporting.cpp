#include "api/load_reporting.h"
#include "api/service_http.h"
#include "api/tidewick_api.h"

namespace tidewick {

using namespace Qt::StringLiterals;

QCoro::Task<void> ReceiverController::_runWrapped(bool ReceiverController::*busy, QString timeoutText,
                                                  Action action) {
    QPointer<ReceiverController> self(this);
    this->*busy = true;
    _errorMessage.clear();
    _notifyControllerListeners();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (const std::exception& e) {
        if (self) {
            _errorMessage = http::failureText(e, timeoutText);
        }
        failure = std::current_exception();
    }
    if (self) {
        this->*busy = false;
        _notifyControllerListeners();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void>
ReceiverController::_runWithErrorField(bool ReceiverController::*busy,
                                       std::optional<QString> ReceiverController::*errorField,
                                       QString timeoutText, Action action) {
    const std::function<void()> notify = [this] { _notifyControllerListeners(); };
    co_await runWithErrorField(this, this->*busy, this->*errorField, timeoutText, notify, action);
}

QCoro::Task<void> ReceiverController::_runSilent(bool ReceiverController::*busy, Action action,
                                                 std::optional<QString> timeoutText) {
    QPointer<ReceiverController> self(this);
    if (busy != nullptr) {
        this->*busy = true;
        _notifyControllerListeners();
    }
    try {
        co_await action();
    } catch (const std::exception& e) {
        const bool reachability = dynamic_cast<const TimeoutError*>(&e) != nullptr ||
                                  dynamic_cast<const ConnectionError*>(&e) != nullptr;
        if (self && timeoutText && reachability) {
            _errorMessage = http::failureText(e, *timeoutText);
        }
    }
    if (self && busy != nullptr) {
        this->*busy = false;
        _notifyControllerListeners();
    }
}

QCoro::Task<void> ReceiverController::_runBusy(bool ReceiverController::*busy, Action action) {
    QPointer<ReceiverController> self(this);
    this->*busy = true;
    _notifyControllerListeners();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        this->*busy = false;
        _notifyControllerListeners();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tidewick
