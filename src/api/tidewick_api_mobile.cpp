// How the general operations start the service features: the loads of the selected pane, the home
// pane's loads, and forgetting the pairing's service data; and whether AI text optimisation may be
// used (the membership's word, asked by the AI settings and the downlink pane).
#include "api/tidewick_api.h"

namespace tidewick {

bool ReceiverController::canUseAIOptimize() const {
    return _membershipFeature->grantsAIOptimize();
}

void ReceiverController::_startHomeLoads() {
    _startDetached(_terminalConfigFeature->loadHomeContext());
    _startDetached(_terminalConfigFeature->loadTerminalConfig());
}

void ReceiverController::_startServiceLoadsForTab(int index) {
    switch (index) {
    case 0:
        _startHomeLoads();
        break;
    case 2:
        _startDetached(_downlinkFeature->loadDownlinks());
        break;
    case 4:
        _startDetached(_feedbackFeature->loadFeedbackInBackground());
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
    _terminalConfigFeature->forgetPairing();
    _membershipFeature->forgetAccount();
}

} // namespace tidewick
