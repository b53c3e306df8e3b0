#include "ui/panes/pane_loads.h"

#include "core/detached.h"
#include "features/session/session_feature.h"
#include "receiver/receiver_controller.h"
#include "ui/shell/run_when_back.h"

#include <QPointer>
#include <QTimer>

namespace tidewick::panes {

namespace {

void startHomeLoads(ReceiverController& c) {
    c.startDetached(c.terminalConfigFeature().loadHomeContext());
    c.startDetached(c.terminalConfigFeature().loadTerminalConfig());
}

// The membership, then the AI settings if the plan it brought allows them and the card still
// wants them.
QCoro::Task<void> loadMembershipThenAISettings(QPointer<ReceiverController> c, QPointer<QObject> pane,
                                               std::function<bool()> aiSettingsWanted,
                                               std::function<QCoro::Task<void>()> loadAISettings) {
    QCoro::Task<void> membership = c->membershipFeature().load();
    co_await std::move(membership);
    // A plan with AI shows the AI card now: it shows the settings read from the service, never
    // values that only look saved.
    if (pane && c && c->canUseAIOptimize() && aiSettingsWanted && aiSettingsWanted() && loadAISettings) {
        co_await loadAISettings();
    }
}

QCoro::Task<void> refreshing(QPointer<ReceiverController> c, Pane pane,
                             std::function<bool(Pane)> stillShown) {
    // A session waiting to connect again connects now, and its delay starts from the first again.
    c->sessionFeature().retryNow();
    // A credential that its keyring could not give or take is asked for again first.
    co_await c->pairingFeature().retryCredential(SecretRead::MayAsk);
    if (!c) {
        co_return;
    }
    switch (pane) {
    case Pane::Feedback:
        co_await c->feedbackFeature().loadFeedback();
        break;
    case Pane::Membership:
        co_await c->membershipFeature().load();
        if (c) {
            co_await c->membershipFeature().loadUsage();
        }
        break;
    case Pane::Downlink:
        co_await c->downlinkFeature().loadDownlinks();
        break;
    case Pane::Home:
    case Pane::Messages:
    case Pane::Logs:
    case Pane::Help:
    case Pane::Download:
        co_await c->reloadHistory();
        if (!c) {
            co_return;
        }
        co_await c->syncServerMessages();
        if (c && pane == Pane::Home && (!stillShown || stillShown(Pane::Home))) {
            co_await c->terminalConfigFeature().loadHomeContext();
            if (c) {
                co_await c->terminalConfigFeature().loadTerminalConfig();
            }
        }
        break;
    }
}

} // namespace

void startChosenPaneLoads(ReceiverController& c, Pane pane) {
    if (pane == Pane::Home || pane == Pane::Messages) {
        c.startDetached(c.syncServerMessages());
    }
    switch (pane) {
    case Pane::Home:
        startHomeLoads(c);
        break;
    case Pane::Downlink:
        c.startDetached(c.downlinkFeature().loadDownlinks());
        break;
    case Pane::Feedback:
        c.startDetached(c.feedbackFeature().loadFeedbackInBackground());
        break;
    case Pane::Membership:
        c.startDetached(c.membershipFeature().load());
        c.startDetached(c.membershipFeature().loadUsage());
        break;
    case Pane::Messages:
    case Pane::Logs:
    case Pane::Help:
    case Pane::Download:
        break;
    }
}

void startMembershipRetry(ReceiverController& controller, MadePane made) {
    controller.startDetached(
        loadMembershipThenAISettings(&controller, made.widget, made.aiSettingsWanted, made.loadAISettings));
}

void startMadePaneLoads(ReceiverController& c, Pane pane, MadePane made) {
    ReceiverController* controller = &c;
    switch (pane) {
    case Pane::Home: {
        // Paired without a configuration and none loading: load it right after the first frame.
        TerminalConfigFeature* feature = &c.terminalConfigFeature();
        if (c.config().registered && !feature->terminalConfig() && !feature->terminalConfigBusy()) {
            QTimer::singleShot(0, made.widget, [feature] {
                if (!feature->terminalConfig() && !feature->terminalConfigBusy()) {
                    startDetached(feature->loadTerminalConfig());
                }
            });
        }
        break;
    }
    case Pane::Downlink: {
        // The history when none is there yet, the AI settings, and the membership (the plan's rights
        // gate the controls) when it is not known, each once the pane is in place.
        const bool loadHistory = c.config().registered && c.downlinkFeature().downlinks().isEmpty();
        QPointer<QObject> widget(made.widget);
        runWhenBack(made.widget, controller, [controller, widget, loadHistory, made] {
            if (loadHistory) {
                startDetached(controller->downlinkFeature().loadDownlinks());
            }
            if (made.loadAISettingsIfNeeded) {
                startDetached(made.loadAISettingsIfNeeded());
            }
            if (controller->config().registered && !controller->membershipFeature().status()) {
                startDetached(loadMembershipThenAISettings(controller, widget, made.aiSettingsWanted,
                                                           made.loadAISettings));
            }
        });
        break;
    }
    case Pane::Membership: {
        MembershipFeature& membership = c.membershipFeature();
        if (membership.plans().isEmpty() && !membership.loading()) {
            startDetached(membership.load());
        }
        if (!membership.usage() && !membership.usageLoading()) {
            startDetached(membership.loadUsage());
        }
        break;
    }
    case Pane::Download:
        runWhenBack(made.widget, controller, [controller] {
            ReleasesFeature& releases = controller->releasesFeature();
            if (!releases.versionInfoLoaded()) {
                startDetached(releases.loadDesktopVersionInfo());
            }
        });
        break;
    case Pane::Messages:
    case Pane::Logs:
    case Pane::Feedback:
    case Pane::Help:
        break;
    }
}

QCoro::Task<void> refreshPane(ReceiverController& controller, Pane pane,
                              std::function<bool(Pane)> stillShown) {
    return refreshing(QPointer<ReceiverController>(&controller), pane, std::move(stillShown));
}

} // namespace tidewick::panes
