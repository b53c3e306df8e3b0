#pragma once

// ReceiverController: the owner of the receiver's state and of its service features. Screens read its
// state, call its operations and re-render on changed(). Operations are spread over several .cpp
// files by feature:
//   tidewick_api.cpp             construction, listeners, load, run log entry point, status,
//                                delivery mode, a pane coming up and its reload, the messages of
//                                the frames
//   tidewick_api_mobile.cpp      how the general operations start the service features
// The run log is an object of its own (features/run_log: the lines, their numbers and cap, deleting
// and clearing, the row-by-row signals), owned by the controller and handed out by runLogFeature();
// _log() is what the rest of the code calls to write a line. Which lines the logs pane shows (level
// filter, page) is the pane's own state (pages/home_shell_parts/entry_lists.h: LogViewState).
// The messages are an object of their own the same way (features/message_book: the messages, their
// numbers and cap, the hidden delivery ids, the status, deleting and clearing, the counts, the
// row-by-row signals), handed out by messageBookFeature(); _pushMessage() and _setMessageStatus()
// are what the frame handling calls to add a message and set its status. Which messages the
// messages pane shows (day, status filter, page, the copied mark) is the pane's own state
// (pages/home_shell_parts/entry_lists.h: MessageViewState), which follows the message book.
// The session is an object of its own too (features/session: the session loop, its socket and
// keep-alive, the frames and their acknowledgements, the connection's state and its signal), handed
// out by sessionFeature(); _ensureSessionLoop(), _sendFrame() and _handleFrame() pass to it. The
// pairing is another (features/pairing: enrollment and its reset, saving the configuration, a
// credential that its keyring cannot give or take for now, and their signals), handed out by
// pairingFeature(); enroll(), resetEnrollment(), _saveConfig() and _retryCredential() pass to it.
// The service features are objects of their own under features/ (terminal configuration, downlink,
// membership and usage, update check, feedback), each with its own state and change signals; the
// controller owns them and hands them out (terminalConfigFeature(), downlinkFeature(), ...).

#include "api/delivery_processor.h"
#include "api/error_message.h"
#include "api/json_read.h"
#include "api/models.h"
#include "api/notification_service.h"
#include "api/panes.h"
#include "api/secret_protector.h"
#include "api/service_models.h"
#include "api/timings.h"
#include "features/downlink/downlink_feature.h"
#include "features/feedback/feedback_feature.h"
#include "features/membership/membership_feature.h"
#include "features/message_book/message_book_feature.h"
#include "features/pairing/pairing_feature.h"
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

class ReceiverController final : public QObject {
    Q_OBJECT

public:
    ReceiverController(std::shared_ptr<FileReceiverStore> store,
                       std::shared_ptr<ReceiverNotificationService> notifications,
                       std::shared_ptr<DeliveryProcessor> deliveryProcessor,
                       ControllerTimings timings = ControllerTimings::standard(), QObject* parent = nullptr);
    ~ReceiverController() override;

    // ---- Collaborators ----
    FileReceiverStore& store() const { return *_store; }
    QNetworkAccessManager& httpClient() const { return *_httpClient; }
    DeliveryProcessor& deliveryProcessor() const { return *_deliveryProcessor; }
    ReceiverNotificationService& notifications() const { return *_notifications; }
    const ControllerTimings& timings() const { return _timings; }

    // ---- Core state ----
    const AgentConfig& config() const { return _config; }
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
    ErrorMessage& errors() const { return *_errorMessage; }
    bool manualCopyMode() const { return _config.deliveryMode() == DeliveryMode::ManualCopy; }
    bool typingMode() const { return _config.deliveryMode() == DeliveryMode::TypeText; }
    // The session loop runs (sessionFeature().loopRunning()).
    bool sessionLoopRunning() const { return _sessionFeature->loopRunning(); }
    // Why the stored credential cannot be read for now ("" when it can): the receiver stays paired
    // and asks its keyring again at refresh and while the session loop waits
    // (pairingFeature().credentialUnreadable()).
    const QString& credentialUnreadable() const { return _pairingFeature->credentialUnreadable(); }

    // ---- Start-up and general operations ----
    QCoro::Task<void> load();
    // A pane came up (or was chosen again): starts, without waiting, the loads it shows. Which pane
    // is shown is the screens' own state.
    void paneShown(Pane pane);
    QCoro::Task<void> setDeliveryMode(DeliveryMode mode);
    // Whether received texts may stay in the clipboard history; saved with the configuration.
    QCoro::Task<void> setKeepInClipboardHistory(bool keep);
    void clearError();
    // Reloads what the pane shows: its service data, or for the others the history from the file
    // and the service's history, and on the home pane then its context and configuration, provided
    // the home pane is still shown by then (stillShown; without it the pane counts as shown).
    QCoro::Task<void> refreshPane(Pane pane, std::function<bool(Pane)> stillShown = {});

    // ---- Enrollment (PairingFeature::enroll, resetEnrollment) ----
    QCoro::Task<void> enroll(QString code, QString serverUrl) {
        return _pairingFeature->enroll(std::move(code), std::move(serverUrl));
    }
    QCoro::Task<void> resetEnrollment() { return _pairingFeature->resetEnrollment(); }

    // ---- History sync ----
    // The message book's (MessageBookFeature::syncServerMessages).
    QCoro::Task<void> syncServerMessages() { return _messageBook->syncServerMessages(); }

    // ---- Helpers shared by the feature files ----
    // Day key (yyyy-MM-dd) of a local date-time.
    static QString _formatDay(const QDateTime& dateTime);
    // Local ISO-8601 text without zone: yyyy-MM-ddTHH:mm:ss.zzz.
    static QString _formatTimestamp(const QDateTime& dateTime);
    static QString _randomToken(int length);
    // Paired: registered, with a non-blank terminal id and credential.
    bool _isPaired() const;

    // Writes a line to the run log (the line is the status's last event too), saves and tells.
    void _log(LogLevel level, const QString& message);
    void _setStatus(const QString& lastEvent, const StatusSnapshot::Changes& changes = {});
    void _saveState();
    // Hands a scheduled snapshot to the store now.
    void _flushStateSave();
    void _startSaveTimer();
    // A paste frame is being handled, and its handling ended: its changes are written once it is
    // acknowledged (or a spacing later, for a long delivery).
    void _frameStarted() { _frameInFlight = true; }
    void _frameHandled();
    void _logStartupDiagnostics();
    // Rewrites a credential that agent.json holds as plain text protected, and logs what came of it.
    QCoro::Task<void> _protectPlainSecret();
    // Tells of a change: changed() at once, changesSettled() once for the changes of a moment.
    void _notifyControllerListeners();
    // Starts a task without waiting; an escaped error goes to the run log.
    void _startDetached(QCoro::Task<void> task);

    // The session (SessionFeature::ensureLoop, sendFrame, handleFrame).
    void _ensureSessionLoop(bool forceRestart = false) { _sessionFeature->ensureLoop(forceRestart); }
    void _sendFrame(const json::OrderedObject& frame) { _sessionFeature->sendFrame(frame); }
    QCoro::Task<void> _handleFrame(QString text) { return _sessionFeature->handleFrame(std::move(text)); }
    // A received message on top of the message book (MessageBookFeature::addReceived), and a
    // message's status (MessageBookFeature::setStatus); each saves and tells.
    // fullTextLength: see MessageBookFeature::addReceived.
    qint64 _pushMessage(qint64 deliveryId, const QString& body, const QString& contentType,
                        const QString& downloadUrl, const QString& fileName, qint64 fileSize,
                        qint64 fullTextLength = 0);
    void _setMessageStatus(qint64 id, MessageStatus status, const QString& detail);
    // The configuration in the place of the one there is (the pairing's changes; not saved).
    void _setConfig(AgentConfig config) { _config = std::move(config); }
    // The pairing's saving of the configuration and asking again for the credential
    // (PairingFeature::saveConfig, retryCredential), and the text of a call that needs the pairing
    // when the receiver is not (or not yet) usable (PairingFeature::notPairedText).
    QCoro::Task<void> _saveConfig() { return _pairingFeature->saveConfig(); }
    QCoro::Task<void> _retryCredential(SecretRead read) { return _pairingFeature->retryCredential(read); }
    QString _notPairedText() const { return _pairingFeature->notPairedText(); }

    // Number of session sockets this controller holds open right now (0 or 1).
    int openSocketCount() const { return _sessionFeature->openSocketCount(); }

    // The run log.
    RunLogFeature& runLogFeature() const { return *_runLogFeature; }
    // The messages.
    MessageBookFeature& messageBookFeature() const { return *_messageBook; }
    // The session with the service and its frames.
    SessionFeature& sessionFeature() const { return *_sessionFeature; }
    // The pairing: enrollment, its reset, and the credential.
    PairingFeature& pairingFeature() const { return *_pairingFeature; }

    // ==== Service features (the ReceiverControllerMobileApi group) ====
    // Terminal configuration and AI settings, downlink, membership and usage, update check and
    // feedback: one object each (features/), owned by the controller. They report through the
    // helpers of api/load_reporting.h and tell their changes through the controller's changed() and
    // changesSettled() besides their own signals.

    // Terminal configuration, home context and AI settings.
    TerminalConfigFeature& terminalConfigFeature() const { return *_terminalConfigFeature; }
    // The membership is known and grants AI text optimisation.
    bool canUseAIOptimize() const;

    // Downlink to the phone's inbox.
    DownlinkFeature& downlinkFeature() const { return *_downlinkFeature; }

    // Membership and usage statistics.
    MembershipFeature& membershipFeature() const { return *_membershipFeature; }

    // Update check.
    ReleasesFeature& releasesFeature() const { return *_releasesFeature; }

    // Feedback.
    FeedbackFeature& feedbackFeature() const { return *_feedbackFeature; }

    // Hooks of the general operations: the service loads a pane starts when it comes up (none
    // awaited), the home pane's context and configuration loads, and forgetting the pairing's
    // service data on reset.
    void _startServiceLoadsForPane(Pane pane);
    void _startHomeLoads();
    void _forgetPairingServiceData();
    // ==== End of the service features ====

Q_SIGNALS:
    // Every change of the state, as it happens (the screens listen to changesSettled instead).
    void changed();
    // The changes of a short moment, told once (see changeNotification): what screens redraw on.
    void changesSettled();

    // The messages and the run log tell their changes row by row themselves (MessageBookFeature,
    // RunLogFeature).

private:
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

    // ==== Service features (the ReceiverControllerMobileApi group) ====
    TerminalConfigFeature* _terminalConfigFeature;
    DownlinkFeature* _downlinkFeature;
    MembershipFeature* _membershipFeature;
    ReleasesFeature* _releasesFeature;
    FeedbackFeature* _feedbackFeature;
    // ==== End of the service features ====
};

} // namespace tidewick
