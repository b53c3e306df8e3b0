// How the general operations start the service features: the home loads at start, the work a new
// pairing starts, and forgetting the pairing's service data; and whether AI text
// optimisation may be used (the membership's word, asked by the AI settings and the downlink pane).
#include "receiver/receiver_controller.h"

namespace tidewick {

bool ReceiverController::canUseAIOptimize() const {
    return _membershipFeature->grantsAIOptimize();
}

void ReceiverController::_startHomeLoads() {
    startDetached(_terminalConfigFeature->loadHomeContext());
    startDetached(_terminalConfigFeature->loadTerminalConfig());
}

void ReceiverController::_startPairedWork() {
    _sessionFeature->ensureLoop(true);
    startDetached(syncServerMessages());
    _startHomeLoads();
}

void ReceiverController::_forgetPairingServiceData() {
    _terminalConfigFeature->forgetPairing();
    _membershipFeature->forgetAccount();
}

} // namespace tidewick
