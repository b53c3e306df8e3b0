/*
 * Runs a screen's redraw when the controller reports its changes settled, provided something was
 * marked as changed since the last time.
 */
#include "ui/kit/settled_redraw.h"

#include "receiver/receiver_controller.h"

#include <utility>

namespace tidewick::ui {

SettledRedraw::SettledRedraw(ReceiverController& controller, QObject* screen, std::function<void()> redraw)
    : QObject(screen), _redraw(std::move(redraw)) {
    connect(&controller, &ReceiverController::changesSettled, this, &SettledRedraw::_settled);
}

void SettledRedraw::_settled() {
    // The flag is cleared before the redraw, so a change marked during it counts for the next
    // settling.
    if (std::exchange(_pending, false) && _redraw) {
        _redraw();
    }
}

} // namespace tidewick::ui
