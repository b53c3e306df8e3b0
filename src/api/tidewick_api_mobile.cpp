// How the general operations start the service features: the loads of the selected pane, the home
// pane's loads, and forgetting the pairing's service data.
#include "api/tidewick_api.h"

namespace tidewick {

void ReceiverController::_startHomeLoads() {
    _startDetached(loadHomeContext());
    _startDetached(loadTerminalConfig());
}

void ReceiverController::_startServiceLoadsForTab(int index) {
    switch (index) {
    case 0:
        _startHomeLoads();
        break;
    case 2:
        _startDetached(loadDownlinks());
        break;
    case 4:
        _startDetached(_loadFeedbackInBackground());
        break;
    case 7:
        _startDetached(loadMembership());
        _startDetached(loadUsageStats());
        break;
    default:
        break;
    }
}

void ReceiverController::_forgetPairingServiceData() {
    _terminalConfig.reset();
    _aiConfig.reset();
    _aiConfigError.reset();
    _homeContext.reset();
    _membership.reset();
    Q_EMIT membershipChanged();
}

} // namespace tidewick
