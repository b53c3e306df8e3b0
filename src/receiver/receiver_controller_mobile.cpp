// How the general operations start the service features: the loads of a pane that comes up, the home
// pane's loads, the work a new pairing starts, and forgetting the pairing's service data; and whether AI text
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

void ReceiverController::_startServiceLoadsForPane(Pane pane) {
    switch (pane) {
    case Pane::Home:
        _startHomeLoads();
        break;
    case Pane::Downlink:
        startDetached(_downlinkFeature->loadDownlinks());
        break;
    case Pane::Feedback:
        startDetached(_feedbackFeature->loadFeedbackInBackground());
        break;
    case Pane::Membership:
        startDetached(_membershipFeature->load());
        startDetached(_membershipFeature->loadUsage());
        break;
    case Pane::Messages:
    case Pane::Logs:
    case Pane::Help:
    case Pane::Download:
        break;
    }
}

void ReceiverController::_forgetPairingServiceData() {
    _terminalConfigFeature->forgetPairing();
    _membershipFeature->forgetAccount();
}

} // namespace tidewick
