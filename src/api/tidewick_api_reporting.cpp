/*
 * Binds the shared load helpers to the controller: pointers to members become references to its
 * flags and error fields, and each helper receives a callback that notifies the listeners. Callers
 * choose by where a failure's text belongs: _runWrapped passes the common _errorMessage,
 * _runWithErrorField a field of the caller's choice, and _runBusy none.
 */
#include "api/load_reporting.h"
#include "api/tidewick_api.h"

namespace tidewick {

// The controller's own flags through the shared helpers: `notify` is its general change notification.
// (Named locals throughout: GCC 12 may destroy a temporary argument of a co_awaited coroutine call
// twice.)

QCoro::Task<void> ReceiverController::_runWrapped(bool ReceiverController::*busy, QString timeoutText,
                                                  Action action) {
    const std::function<void()> notify = [this] { _notifyControllerListeners(); };
    co_await runWrapped(this, this->*busy, _errorMessage, timeoutText, notify, action);
}

QCoro::Task<void>
ReceiverController::_runWithErrorField(bool ReceiverController::*busy,
                                       std::optional<QString> ReceiverController::*errorField,
                                       QString timeoutText, Action action) {
    const std::function<void()> notify = [this] { _notifyControllerListeners(); };
    // The caller names the flag and the field, so separate loads, such as membership and usage
    // statistics, keep separate states.
    co_await runWithErrorField(this, this->*busy, this->*errorField, timeoutText, notify, action);
}

QCoro::Task<void> ReceiverController::_runSilent(bool ReceiverController::*busy, Action action,
                                                 std::optional<QString> timeoutText) {
    const std::function<void()> notify = [this] { _notifyControllerListeners(); };
    // A null member pointer must not be applied to the object, so it is passed on as a null bool
    // pointer. loadHomeContext relies on this.
    bool* const busyFlag = busy != nullptr ? &(this->*busy) : nullptr;
    co_await runSilent(this, busyFlag, _errorMessage, timeoutText, notify, action);
}

QCoro::Task<void> ReceiverController::_runBusy(bool ReceiverController::*busy, Action action) {
    const std::function<void()> notify = [this] { _notifyControllerListeners(); };
    co_await runBusy(this, this->*busy, notify, action);
}

} // namespace tidewick
