#pragma once

// SettledRedraw: a screen's redraw, run once for the changes of a moment and only when something the
// screen shows changed among them. The screen names the specific signals of what it shows
// (follow); the redraw runs when the receiver tells that the changes of the moment are settled
// (ReceiverController::changesSettled), so that a burst of changes costs one redraw and a change
// the screen does not show (a run-log line, for a pane that shows no log) costs none. It is a child
// of the screen: its connections end with the screen.
//
//   auto* redraw = new ui::SettledRedraw(controller, this, [this] { _render(); });
//   redraw->follow(&controller, &ReceiverController::statusChanged);
//   redraw->follow(&controller.membershipFeature(), &MembershipFeature::membershipStateChanged);

#include <QObject>

#include <functional>

namespace tidewick {
class ReceiverController;
}

namespace tidewick::ui {

class SettledRedraw final : public QObject {
    Q_OBJECT
public:
    SettledRedraw(ReceiverController& controller, QObject* screen, std::function<void()> redraw);

    // A change of what `signal` of `sender` tells is shown at the next settling.
    template <typename Sender, typename Signal> SettledRedraw* follow(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { _pending = true; });
        return this;
    }
    // Something the screen shows changed (told by other means than a followed signal).
    void markChanged() { _pending = true; }

private:
    void _settled();

    std::function<void()> _redraw;
    bool _pending = false;
};

} // namespace tidewick::ui
