/*
 * Holds the controller's start-up, its listeners, its run log and status, the saving of its state
 * and the refresh of the visible tab. load() brings in the configuration and then the stored
 * messages and logs, and starts the session loop only after both. Later changes reach observers
 * through _notifyControllerListeners, and _log also schedules a save that the event loop carries
 * out afterwards. The coroutines keep a QPointer to the controller and test it after a suspension
 * before they touch members, because the controller may be destroyed while they wait.
 */
#include "api/tidewick_api.h"

#include "api/detached.h"
#include "storage/desktop_store.h"

#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;

ReceiverController::ReceiverController(std::shared_ptr<FileReceiverStore> store,
                                       std::shared_ptr<ReceiverNotificationService> notifications,
                                       std::shared_ptr<DeliveryProcessor> deliveryProcessor,
                                       ControllerTimings timings, QObject* parent)
    : QObject(parent), _store(std::move(store)), _notifications(std::move(notifications)),
      _deliveryProcessor(std::move(deliveryProcessor)), _timings(timings),
      _httpClient(new QNetworkAccessManager(this)),
      _status(defaultServerUrl(), QString(), false, false, u"booting"_s, u"桌面接收端已启动"_s) {}

ReceiverController::~ReceiverController() {
    // End the session loop: it notices the new generation at its next step.
    ++_loopGeneration;
    _teardownSocket();
}

// ---- Observation ----

ReceiverController::ListenerId ReceiverController::addListener(std::function<void()> listener) {
    const ListenerId id = _nextListenerId++;
    _listeners.append({id, std::move(listener)});
    return id;
}

void ReceiverController::removeListener(ListenerId id) {
    _listeners.removeIf([id](const Listener& l) { return l.id == id; });
}

void ReceiverController::_notifyControllerListeners() {
    // Walk a snapshot of the ids; a listener removed meanwhile is skipped.
    QList<ListenerId> ids;
    ids.reserve(_listeners.size());
    for (const Listener& l : _listeners) {
        ids.append(l.id);
    }
    // A listener added during this round is first called in the next one.
    for (const ListenerId id : ids) {
        const auto it = std::find_if(_listeners.cbegin(), _listeners.cend(),
                                     [id](const Listener& l) { return l.id == id; });
        if (it != _listeners.cend()) {
            const auto fn = it->fn; // the listener may remove itself while running
            fn();
        }
    }
    Q_EMIT changed();
}

// ---- Helpers ----

QString ReceiverController::_formatDay(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString ReceiverController::_formatTimestamp(const QDateTime& dateTime) {
    // The fields have fixed widths and run from year to millisecond, so comparing two of these
    // texts as strings also orders them by time.
    return dateTime.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString ReceiverController::_randomToken(int length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    token.reserve(length);
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) {
        // bounded(36) gives 0 to 35, which covers the 26 letters and 10 digits but not the
        // terminating zero. The number has to follow the alphabet's length.
        token.append(QLatin1Char(alphabet[random->bounded(36)]));
    }
    return token;
}

// The registered flag alone is not enough: the terminal ID and the secret must also be there, and
// one made only of blanks counts as missing.
bool ReceiverController::_isPaired() const {
    return _config.registered() && !_config.terminalId().trimmed().isEmpty() &&
           !_config.secret().trimmed().isEmpty();
}

// The task may fail after the controller has been destroyed, so the error handler checks the
// pointer before it logs.
void ReceiverController::_startDetached(QCoro::Task<void> task) {
    QPointer<ReceiverController> self(this);
    startDetached(std::move(task), [self](const QString& error) {
        if (self) {
            self->_log(u"error"_s, error);
        }
    });
}

// ---- Run log and status ----

void ReceiverController::_log(const QString& level, const QString& message) {
    // The newest entry is at the front, so cutting the list to maxLogs drops the oldest ones.
    _logs.prepend(LogEntry(_nextLogId++, _formatTimestamp(QDateTime::currentDateTime()), level, message));
    if (_logs.size() > maxLogs) {
        _logs.resize(maxLogs);
    }
    _status = _status.copyWith({.lastEvent = message});
    _saveState();
    _notifyControllerListeners();
}

// The lastEvent argument wins over one set in the changes. Unlike _log, this neither adds a log
// entry nor schedules a save.
void ReceiverController::_setStatus(const QString& lastEvent, const StatusSnapshot::Changes& changes) {
    StatusSnapshot::Changes all = changes;
    all.lastEvent = lastEvent;
    _status = _status.copyWith(all);
    _notifyControllerListeners();
}

void ReceiverController::_saveState() {
    // The snapshot is taken once the current event has been handled, so that the several changes
    // of one frame or one burst share one snapshot and the lists are not copied on every change
    // while a snapshot still shares them. The store encodes and writes it off the UI thread.
    if (_saveScheduled) {
        // The queued save reads the lists only when it runs, so it will include this change too.
        return;
    }
    _saveScheduled = true;
    // With this as the context object, Qt drops the queued call if the controller is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { _flushStateSave(); }, Qt::QueuedConnection);
}

void ReceiverController::_flushStateSave() {
    // refreshActiveView also calls this directly, ahead of the queued call. The queued call then
    // finds the flag cleared and does nothing, unless a newer change has set it again.
    if (!_saveScheduled) {
        return;
    }
    _saveScheduled = false;
    (void)_store->enqueueSaveState(ReceiverPersistedState(_messages, _logs, _hiddenDeliveryIds));
}

void ReceiverController::_logStartupDiagnostics() {
    _log(u"info"_s, u"=== 潮汐灯芯 · 桌面接收端 ==="_s);
    _log(u"info"_s, u"服务端地址: "_s + trimServerUrl(_config.serverUrl()));
    _log(u"info"_s, u"终端 ID: "_s + (_config.terminalId().isEmpty() ? u"(未绑定)"_s : _config.terminalId()));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"TIDEWICK_SERVER"_s, u"TIDEWICK_ENROLL"_s, u"TIDEWICK_CLIPBOARD_BACKEND"_s,
                                u"TIDEWICK_YDOTOOL_SOCKET"_s}) {
        const QString value = env.value(name);
        if (value.trimmed().isEmpty()) {
            continue;
        }
        // The pairing code is a secret: only show that it is set.
        _log(u"debug"_s, name + u"="_s + (name == u"TIDEWICK_ENROLL" ? u"******"_s : value));
    }
}

// ---- Start-up ----

void ReceiverController::_applyPersistedState(const ReceiverPersistedState& state) {
    QList<MessageEntry> messages = state.messages();
    // Puts the newest first, which load() relies on when it picks the first message's day. The
    // sort is stable, so entries with equal times keep their stored order.
    std::stable_sort(messages.begin(), messages.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    QList<LogEntry> logs = state.logs();
    std::stable_sort(logs.begin(), logs.end(),
                     [](const LogEntry& a, const LogEntry& b) { return a.timestamp() > b.timestamp(); });
    _messages = std::move(messages);
    _logs = std::move(logs);
    _hiddenDeliveryIds.clear();
    _hiddenSet.clear();
    for (const qint64 id : state.hiddenDeliveryIds()) {
        _addHiddenDeliveryId(id);
    }
}

// The set answers whether an ID is hidden and the list keeps the order for saving, so both must
// change together. Stored IDs 7, 3, 7 become 7, 3.
void ReceiverController::_addHiddenDeliveryId(qint64 deliveryId) {
    if (!_hiddenSet.contains(deliveryId)) {
        _hiddenSet.insert(deliveryId);
        _hiddenDeliveryIds.append(deliveryId);
    }
}

QCoro::Task<void> ReceiverController::load() {
    QPointer<ReceiverController> self(this);
    AgentConfig config = co_await _store->loadConfig();
    if (!self) {
        co_return;
    }
    // Both texts are kept until the stored log is in place, because _applyPersistedState replaces
    // _logs and would discard a line written now.
    const QString storageWarning = _store->protector().takeWarning();
    const QString unreadable = _store->secretUnavailable();
    const AgentConfig migrated = migrateLegacyServerUrl(config);
    if (!(migrated == config)) {
        co_await _store->saveConfig(migrated);
        if (!self) {
            co_return;
        }
    }
    _config = migrated;
    _status = _status.copyWith({.serverUrl = _config.serverUrl(),
                                .terminalId = _config.terminalId(),
                                .registered = _config.registered(),
                                .stage = _config.registered() ? u"ready"_s : u"awaiting_enroll_code"_s});

    const ReceiverPersistedState state = co_await _store->loadState();
    if (!self) {
        co_return;
    }
    _applyPersistedState(state);
    qint64 maxMessageId = 0;
    for (const MessageEntry& m : _messages) {
        maxMessageId = std::max(maxMessageId, m.id());
    }
    qint64 maxLogId = 0;
    for (const LogEntry& l : _logs) {
        maxLogId = std::max(maxLogId, l.id());
    }
    // Numbering goes on after the highest stored ID: 4, 9 and 2 give 10, and an empty list gives
    // 1. This must come before the first _log call below, which takes its ID from here.
    _nextMessageId = maxMessageId + 1;
    _nextLogId = maxLogId + 1;
    if (_selectedDay.isEmpty() && !_messages.isEmpty()) {
        _selectedDay = _messages.first().day();
    }
    _loaded = true;
    _logStartupDiagnostics();
    if (!storageWarning.isEmpty()) {
        _log(u"warn"_s, storageWarning);
    }
    if (!unreadable.isEmpty() && _config.registered()) {
        _noteCredentialUnreadable(unreadable);
    }
    _log(u"info"_s, u"桌面接收端已加载本地配置"_s);
    _notifyControllerListeners();

    _ensureSessionLoop();
    _startDetached(syncServerMessages());
    // The home loads are skipped when the device is registered but its credential could not be
    // read.
    if (_config.registered() && _credentialUnreadable.isEmpty()) {
        _startHomeLoads();
    }
}

// ---- General operations ----

void ReceiverController::setSelectedTab(int index) {
    _selectedTab = index;
    if (index == 0 || index == 1) {
        _startDetached(syncServerMessages());
    }
    _startServiceLoadsForTab(index);
    _notifyControllerListeners();
}

QCoro::Task<void> ReceiverController::setDeliveryMode(QString mode) {
    const QString normalized = normalizeAgentDeliveryMode(mode);
    if (normalized == _config.deliveryMode()) {
        co_return;
    }
    // The new mode is in _config before the save suspends, so other code that runs meanwhile
    // already sees it.
    _config = _config.copyWith({.deliveryMode = normalized});
    QPointer<ReceiverController> self(this);
    co_await _saveConfig();
    if (!self) {
        co_return;
    }
    _log(u"info"_s, normalized == u"manual_copy" ? u"本地处理模式已切换为：仅复制并提示"_s
                                                 : u"本地处理模式已切换为：自动粘贴"_s);
    _notifyControllerListeners();
}

void ReceiverController::clearError() {
    if (_errorMessage.isEmpty()) {
        return;
    }
    _errorMessage.clear();
    _notifyControllerListeners();
}

QCoro::Task<void> ReceiverController::refreshActiveView() {
    QPointer<ReceiverController> self(this);
    // A credential that its keyring could not give or take is asked for again first.
    co_await _retryCredential(SecretRead::MayAsk);
    if (!self) {
        co_return;
    }
    // The tab is read after the credential retry, so a switch made during that wait decides what
    // is loaded.
    switch (_selectedTab) {
    case 4:
        co_await loadFeedback();
        break;
    case 7:
        co_await loadMembership();
        if (self) {
            co_await loadUsageStats();
        }
        break;
    case 2:
        co_await loadDownlinks();
        break;
    // Tabs without a case of their own are rebuilt from the saved state and then synchronised with
    // the server. The home tab, index 0, also loads its context and the terminal configuration,
    // one after the other.
    default: {
        _flushStateSave(); // the reload below must see every change made so far
        const ReceiverPersistedState state = co_await _store->loadState();
        if (!self) {
            co_return;
        }
        _applyPersistedState(state);
        _notifyControllerListeners();
        co_await syncServerMessages();
        // The tab is tested again because it may have changed during the synchronisation.
        if (self && _selectedTab == 0) {
            co_await loadHomeContext();
            if (self) {
                co_await loadTerminalConfig();
            }
        }
        break;
    }
    }
}

} // namespace tidewick
