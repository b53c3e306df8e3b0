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
        _startDetached(_membershipFeature->load());
        _startDetached(_membershipFeature->loadUsage());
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
    _membershipFeature->forgetAccount();
}

} // namespace tidewick
