#pragma once

// What a feature needs of the receiver that wires it together: the configuration (and taking a
// changed one), the pairing's state, the HTTP client, the time limits, the store and the platform
// ports, the run log, the status, the error message, the saving of the history, a change notice and
// starting a task without waiting. A feature holds a ReceiverContext&, never the object behind it,
// so each can be built and tested with a small fake of its own.

#include "core/error_message.h"
#include "core/models.h"
#include "core/paste_rules.h"
#include "core/timings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace tidewick {

class DeliveryProcessor;
class FileReceiverStore;
class ReceiverNotificationService;

class ReceiverContext {
public:
    virtual ~ReceiverContext() = default;

    // The object that owns the features (their QObject parent). After each wait a feature checks
    // that it is still there: it counts as gone as soon as its deletion begins, before the features
    // (its children) go.
    virtual QObject* owner() = 0;

    // ---- Configuration and pairing ----
    virtual const AgentConfig& config() const = 0;
    // The configuration in the place of the one there is (not saved).
    virtual void setConfig(AgentConfig config) = 0;
    // Paired: registered, with a non-blank terminal id and credential.
    bool isPaired() const {
        const AgentConfig& c = config();
        return c.registered && !c.terminalId.trimmed().isEmpty() && !c.secret.trimmed().isEmpty();
    }
    // The text of a call that needs the pairing when the receiver is not (or not yet) usable.
    virtual QString notPairedText() const = 0;

    // The paste rules deliveries follow (the user's, then the built-in ones left on).
    virtual QList<PasteRule> pasteRules() const { return builtInPasteRules(); }

    // ---- Collaborators ----
    virtual QNetworkAccessManager& httpClient() const = 0;
    virtual const ControllerTimings& timings() const = 0;
    virtual FileReceiverStore& store() const = 0;
    virtual DeliveryProcessor& deliveryProcessor() const = 0;
    virtual ReceiverNotificationService& notifications() const = 0;

    // ---- What the features write ----
    // A line of the run log (the line is the status's last event too); saved and told.
    virtual void log(LogLevel level, const QString& message) = 0;
    virtual ErrorMessage& errors() const = 0;
    // The status with its last event and the changes given; told.
    virtual void setStatus(const QString& lastEvent, const StatusSnapshot::Changes& changes = {}) = 0;
    // Schedules a snapshot of the history (messages and run log) for the store.
    virtual void saveState() = 0;
    // A paste frame is being handled, and its handling ended: its changes are written once it is
    // acknowledged (or a spacing later, for a long delivery).
    virtual void frameStarted() = 0;
    virtual void frameHandled() = 0;
    // Tells of a change of the receiver's state.
    virtual void notifyChanged() = 0;
    // Starts a task without waiting; an escaped error goes to the run log.
    virtual void startDetached(QCoro::Task<void> task) = 0;
};

} // namespace tidewick
