#pragma once

// ReceiverController: the owner of the receiver's state and the object that wires its features
// together. Screens read its state, call its operations and redraw, once the changes of a moment are
// settled, when one of the specific signals of what they show was told among them. Operations are
// spread over two .cpp files:
//   receiver_controller.cpp        construction, the features' context (the run log entry point, the
//                                  status, the saving of the history, the change notice), load,
//                                  delivery mode, the history's reload
//   receiver_controller_mobile.cpp how the general operations start the service features
// The features live under features/, one object each with its own state and change signals: the run
// log, the message book, the pairing, the session, the terminal configuration, the downlink, the
// membership and usage, the update check and the feedback. None of them knows the controller: each
// holds the ReceiverContext (features/receiver_context.h) that the controller implements, and the
// few features it needs besides. The controller owns them and hands them out (runLogFeature(),
// messageBookFeature(), ...). Which lines and messages a pane shows (filters, pages) is the pane's
// own state (ui/shell/entry_lists.h).

#include "core/delivery_processor.h"
#include "core/error_message.h"
#include "core/json_read.h"
#include "core/models.h"
#include "core/notification_service.h"
#include "core/panes.h"
#include "core/secret_protector.h"
#include "core/service_models.h"
#include "core/timings.h"
#include "features/downlink/downlink_feature.h"
#include "features/feedback/feedback_feature.h"
#include "features/membership/membership_feature.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
#include "features/paste_rules/paste_rules_feature.h"
#include "features/receiver_context.h"
#include "features/releases/releases_feature.h"
#include "features/run_log/run_log_feature.h"
#include "features/session/session_feature.h"
#include "features/terminal_config/terminal_config_feature.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace tidewick {

class FileReceiverStore;

class ReceiverController final : public QObject, private ReceiverContext {
    Q_OBJECT

public:
    ReceiverController(std::shared_ptr<FileReceiverStore> store,
                       std::shared_ptr<ReceiverNotificationService> notifications,
                       std::shared_ptr<DeliveryProcessor> deliveryProcessor,
                       ControllerTimings timings = ControllerTimings::standard(), QObject* parent = nullptr);
    ~ReceiverController() override;

    // ---- Collaborators ----
    FileReceiverStore& store() const override { return *_store; }
    QNetworkAccessManager& httpClient() const override { return *_httpClient; }
    DeliveryProcessor& deliveryProcessor() const override { return *_deliveryProcessor; }
    ReceiverNotificationService& notifications() const override { return *_notifications; }
    const ControllerTimings& timings() const override { return _timings; }

    // ---- Core state ----
    const AgentConfig& config() const override { return _config; }
    const StatusSnapshot& status() const { return _status; }
    // The messages (messageBookFeature().messages()).
    const QList<MessageEntry>& messages() const { return _messageBook->messages(); }
    // The run log's lines (runLogFeature().logs()).
    const QList<LogEntry>& logs() const { return _runLogFeature->logs(); }
    bool loaded() const { return _loaded; }
    // A pairing request is under way (pairingFeature().enrolling()).
    bool enrolling() const { return _pairingFeature->enrolling(); }
    const QString& errorMessage() const { return _errorMessage->text(); }
    // The error message as an object: what the features and the reporting helpers write, and what
    // screens follow (ErrorMessage::changed).
    ErrorMessage& errors() const override { return *_errorMessage; }
    bool manualCopyMode() const { return _config.deliveryMode == DeliveryMode::ManualCopy; }
    bool typingMode() const { return _config.deliveryMode == DeliveryMode::TypeText; }
    // The session loop runs (sessionFeature().loopRunning()).
    bool sessionLoopRunning() const { return _sessionFeature->loopRunning(); }
    // Why the stored credential cannot be read for now ("" when it can): the receiver stays paired
    // and asks its keyring again at refresh and while the session loop waits
    // (pairingFeature().credentialUnreadable()).
    const QString& credentialUnreadable() const { return _pairingFeature->credentialUnreadable(); }

    // ---- Start-up and general operations ----
    QCoro::Task<void> load();
    QCoro::Task<void> setDeliveryMode(DeliveryMode mode);
    // Whether received texts may stay in the clipboard history; saved with the configuration.
    QCoro::Task<void> setKeepInClipboardHistory(bool keep);
    // Whether the clipboard gets its earlier content back after an auto-paste; saved with the
    // configuration.
    QCoro::Task<void> setRestoreClipboardAfterPaste(bool restore);
    void clearError();
    // Reads the history file again: what it holds replaces what it was known to hold, and whatever
    // changed in memory since is kept on top; an unreadable file leaves the history in memory as it
    // is (a warning in the run log). Which loads a pane needs is the screens' decision
    // (ui/panes/pane_loads).
    QCoro::Task<void> reloadHistory();
    // Writes a line to the run log (the line is the status's last event too), saves and tells.
    void log(LogLevel level, const QString& message) override;
    // Starts a task without waiting; an exception that escapes it is written to the run log.
    void startDetached(QCoro::Task<void> task) override;

    // ---- Enrollment (PairingFeature::enroll, resetEnrollment) ----
    QCoro::Task<void> enroll(QString code, QString serverUrl) {
        return _pairingFeature->enroll(std::move(code), std::move(serverUrl));
    }
    QCoro::Task<void> resetEnrollment() { return _pairingFeature->resetEnrollment(); }

    // ---- History sync ----
    // The message book's (MessageBookFeature::syncServerMessages).
    QCoro::Task<void> syncServerMessages() { return _messageBook->syncServerMessages(); }

    // Number of session sockets this controller holds open right now (0 or 1).
    int openSocketCount() const { return _sessionFeature->openSocketCount(); }

    // ---- The features ----
    // The run log.
    RunLogFeature& runLogFeature() const { return *_runLogFeature; }
    // The messages.
    MessageBookFeature& messageBookFeature() const { return *_messageBook; }
    // The session with the service and its frames.
    SessionFeature& sessionFeature() const { return *_sessionFeature; }
    // The pairing: enrollment, its reset, and the credential.
    PairingFeature& pairingFeature() const { return *_pairingFeature; }
    // Terminal configuration, home context and AI settings.
    TerminalConfigFeature& terminalConfigFeature() const { return *_terminalConfigFeature; }
    // Downlink to the phone's inbox.
    DownlinkFeature& downlinkFeature() const { return *_downlinkFeature; }
    // Membership and usage statistics.
    MembershipFeature& membershipFeature() const { return *_membershipFeature; }
    // Update check.
    ReleasesFeature& releasesFeature() const { return *_releasesFeature; }
    // Feedback.
    FeedbackFeature& feedbackFeature() const { return *_feedbackFeature; }
    // The paste rules (the dialog "粘贴规则…" lists and changes them).
    PasteRulesFeature& pasteRulesFeature() const { return *_pasteRulesFeature; }
    QList<PasteRule> pasteRules() const override { return _pasteRulesFeature->effectiveRules(); }

    // The membership is known and grants AI text optimisation.
    bool canUseAIOptimize() const;

Q_SIGNALS:
    // Every change of the state, as it happens (the screens listen to changesSettled instead).
    void changed();
    // The changes of a short moment, told once (see changeNotification): what screens redraw on.
    void changesSettled();

    // The specific changes, each at once, before the changesSettled() that gathers it: the status
    // (connection, stage, last event, server and terminal), the configuration (pairing, delivery
    // mode, clipboard history) and the history having been read at start. The messages and the run
    // log tell their changes row by row themselves (MessageBookFeature, RunLogFeature), and so do
    // the other features.
    void statusChanged();
    void configChanged();
    void loadedChanged();

private:
    friend class ReceiverControllerTestAccess;

    // ---- The features' context ----
    QObject* owner() override { return this; }
    void setConfig(AgentConfig config) override {
        _config = std::move(config);
        Q_EMIT configChanged();
    }
    QString notPairedText() const override { return _pairingFeature->notPairedText(); }
    void setStatus(const QString& lastEvent, const StatusSnapshot::Changes& changes = {}) override;
    void saveState() override;
    void frameStarted() override { _frameInFlight = true; }
    void frameHandled() override;
    // Tells of a change: changed() at once, changesSettled() once for the changes of a moment.
    void notifyChanged() override;

    // Hands a scheduled snapshot to the store now.
    void _flushStateSave();
    void _startSaveTimer();
    void _logStartupDiagnostics();
    // Rewrites a credential that agent.json holds as plain text protected, and logs what came of it.
    QCoro::Task<void> _protectPlainSecret();
    // The home context and configuration loads (at start when paired), the work a new pairing
    // starts, and forgetting the pairing's service data on reset.
    void _startHomeLoads();
    void _startPairedWork();
    void _forgetPairingServiceData();
    void _applyPersistedState(const ReceiverPersistedState& state);
    // Takes a reloaded history: it replaces `before` (what the file was known to hold when the reload
    // began), and whatever changed in memory since then is kept on top of it.
    void _mergeReloadedState(const ReceiverPersistedState& reloaded, const ReceiverPersistedState& before);

    std::shared_ptr<FileReceiverStore> _store;
    std::shared_ptr<ReceiverNotificationService> _notifications;
    std::shared_ptr<DeliveryProcessor> _deliveryProcessor;
    ControllerTimings _timings;
    QNetworkAccessManager* _httpClient = nullptr;

    // changesSettled() is emitted once this timer runs out (see changeNotification); the clock
    // runs from the last time it was.
    QTimer* _changeTimer = nullptr;
    QElapsedTimer _lastSettled;

    AgentConfig _config = AgentConfig::empty();
    StatusSnapshot _status;
    bool _loaded = false;
    ErrorMessage* _errorMessage;
    bool _saveScheduled = false;
    // Runs out when the scheduled snapshot is due.
    QTimer* _saveTimer;
    // A paste frame is being handled: its changes are written once it is acknowledged.
    bool _frameInFlight = false;
    // When the last snapshot of the history went to the store (invalid before the first one).
    QElapsedTimer _lastStateSave;
    // desktop-state.json could not be read at start and is still in its place: nothing is written
    // over it until a refresh has read it.
    bool _stateSaveHeld = false;

    RunLogFeature* _runLogFeature;
    MessageBookFeature* _messageBook;
    PairingFeature* _pairingFeature;
    SessionFeature* _sessionFeature;
    PasteRulesFeature* _pasteRulesFeature;

    // ==== Service features (the ReceiverControllerMobileApi group) ====
    MembershipFeature* _membershipFeature;
    TerminalConfigFeature* _terminalConfigFeature;
    DownlinkFeature* _downlinkFeature;
    ReleasesFeature* _releasesFeature;
    FeedbackFeature* _feedbackFeature;
    // ==== End of the service features ====
};

} // namespace tidewick
