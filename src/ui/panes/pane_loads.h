#pragma once

// Which loads each pane of the home shell needs, decided here and nowhere else: when the pane is
// chosen in the navigation (also when it is chosen again), when the pane has just been made, and
// when the user refreshes it. The loads themselves are the features' (and the receiver's history
// reload); the receiver starts none for a pane by itself.

#include "core/panes.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace tidewick {
class ReceiverController;
}

namespace tidewick::panes {

// A pane was chosen (also the one shown): starts, without waiting, the loads it shows.
void startChosenPaneLoads(ReceiverController& controller, Pane pane);

// What a pane that was just made tells of itself for its first loads.
struct MadePane {
    // The pane: loads that wait until the event loop is back end with it.
    QObject* widget = nullptr;
    // The downlink pane's AI settings card, which loads the settings it edits: when the plan
    // allows them (loadAISettingsIfNeeded), and once a membership that arrived later allows them,
    // provided the card still wants them then (aiSettingsWanted, loadAISettings).
    std::function<QCoro::Task<void>()> loadAISettingsIfNeeded;
    std::function<bool()> aiSettingsWanted;
    std::function<QCoro::Task<void>()> loadAISettings;
};

// A pane was made (also outside the shell): starts the loads of what it shows that are missing.
void startMadePaneLoads(ReceiverController& controller, Pane pane, MadePane made);

// The membership could not be loaded and the user asks again (the downlink pane's retry): the
// membership, then the AI settings of `made` when its plan allows them and the card still wants them.
void startMembershipRetry(ReceiverController& controller, MadePane made);

// Reloads what the pane shows: first the credential that its keyring could not give or take is
// asked for again; then the pane's service data, or for the others the history from the file and
// the service's history, and on the home pane then its context and configuration, provided the
// home pane is still shown by then (stillShown; without it the pane counts as shown).
QCoro::Task<void> refreshPane(ReceiverController& controller, Pane pane,
                              std::function<bool(Pane)> stillShown = {});

} // namespace tidewick::panes
