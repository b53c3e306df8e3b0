#include "receiver/receiver_controller.h"

#include "core/desktop_store.h"
#include "core/detached.h"
#include "core/errors.h"

#include <QDir>
#include <QMultiHash>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// One list of a reloaded history, with what changed in memory while the reload waited on top:
// entries added or changed in memory win, entries deleted from memory stay deleted, and a reloaded
// entry that shares its number with a different entry added in memory gets the next free number.
template <typename T, typename Renumber>
QList<T> mergeReloadedList(const QList<T>& reloaded, const QList<T>& before, const QList<T>& now,
                           qint64& nextId, Renumber renumber) {
    QMultiHash<qint64, T> beforeById;
    for (const T& e : before) {
        beforeById.insert(e.id(), e);
    }
    QSet<qint64> nowIds;
    QSet<qint64> replacedIds;
    QMultiHash<qint64, T> added;
    QList<T> changed;
    for (const T& e : now) {
        nowIds.insert(e.id());
        if (beforeById.contains(e.id(), e)) {
            continue;
        }
        changed.append(e);
        if (beforeById.contains(e.id())) {
            replacedIds.insert(e.id());
        } else {
            added.insert(e.id(), e);
        }
    }
    QSet<qint64> deletedIds;
    for (const T& e : before) {
        if (!nowIds.contains(e.id())) {
            deletedIds.insert(e.id());
        }
    }
    QList<T> result;
    result.reserve(reloaded.size() + changed.size());
    for (const T& e : reloaded) {
        if (deletedIds.contains(e.id()) || replacedIds.contains(e.id()) || added.contains(e.id(), e)) {
            continue;
        }
        result.append(added.contains(e.id()) ? renumber(e, nextId++) : e);
    }
    result.append(changed);
    return result;
}

MessageEntry messageWithId(const MessageEntry& m, qint64 id) {
    MessageEntry::Fields f;
    f.id = id;
    f.deliveryId = m.deliveryId();
    f.body = m.body();
    f.receivedAt = m.receivedAt();
    f.day = m.day();
    f.status = m.status();
    f.statusDetail = m.statusDetail();
    f.contentType = m.contentType();
    f.fileName = m.fileName();
    f.fileSize = m.fileSize();
    f.downloadUrl = m.downloadUrl();
    f.fullTextLength = m.textTruncated() ? m.textLength() : 0;
    return MessageEntry(std::move(f));
}

template <typename T> qint64 largestId(const QList<T>& items) {
    qint64 largest = 0;
    for (const T& e : items) {
        largest = std::max(largest, e.id());
    }
    return largest;
}

} // namespace

ReceiverController::ReceiverController(std::shared_ptr<FileReceiverStore> store,
                                       std::shared_ptr<ReceiverNotificationService> notifications,
                                       std::shared_ptr<DeliveryProcessor> deliveryProcessor,
                                       ControllerTimings timings, QObject* parent)
    : QObject(parent), _store(std::move(store)), _notifications(std::move(notifications)),
      _deliveryProcessor(std::move(deliveryProcessor)), _timings(timings),
      _httpClient(new QNetworkAccessManager(this)), _changeTimer(new QTimer(this)),
      _status{defaultServerUrl(), QString(), false, false, SessionStage::Booting, u"桌面接收端已启动"_s},
      _errorMessage(new ErrorMessage(this)), _saveTimer(new QTimer(this)),
      _runLogFeature(new RunLogFeature(*this)), _messageBook(new MessageBookFeature(*this)),
      _pairingFeature(
          new PairingFeature(*this, {.stopSession = [this] { _sessionFeature->stop(); },
                                     .startPairedWork = [this] { _startPairedWork(); },
                                     .forgetServiceData = [this] { _forgetPairingServiceData(); }})),
      _sessionFeature(new SessionFeature(*this, *_messageBook, *_pairingFeature)),
      _pasteRulesFeature(new PasteRulesFeature(
          _store->folder().isEmpty() ? QString() : QDir(_store->folder()).filePath(u"paste-rules.json"_s),
          this)),
      _membershipFeature(new MembershipFeature(*this)),
      _terminalConfigFeature(new TerminalConfigFeature(*this, *_membershipFeature)),
      _downlinkFeature(new DownlinkFeature(*this)), _releasesFeature(new ReleasesFeature(*this)),
      _feedbackFeature(new FeedbackFeature(*this)) {
    _changeTimer->setSingleShot(true);
    connect(_changeTimer, &QTimer::timeout, this, [this] {
        _lastSettled.start();
        Q_EMIT changesSettled();
    });
    _saveTimer->setSingleShot(true);
    connect(_saveTimer, &QTimer::timeout, this, &ReceiverController::_flushStateSave);
}

ReceiverController::~ReceiverController() {
    // What changed since the last write still reaches the file (the store finishes its writes);
    // before the history was read there is nothing of it to write.
    if (_loaded) {
        _flushStateSave();
    }
    // End the session loop: it notices the new generation at its next step. Nobody is told: the
    // listeners may be gone already.
    _sessionFeature->blockSignals(true);
    _sessionFeature->stop();
}

// ---- Observation ----

void ReceiverController::notifyChanged() {
    // changed() tells every change as it happens; changesSettled() (what the screens redraw on)
    // the changes of one frame, of a burst or of one user action at once, a display frame later.
    // During a burst they are told at most every changeNotificationSpacing.
    Q_EMIT changed();
    if (_timings.changeNotification.count() == 0) {
        Q_EMIT changesSettled();
        return;
    }
    if (_changeTimer->isActive()) {
        return;
    }
    qint64 wait = _timings.changeNotification.count();
    if (_lastSettled.isValid()) {
        wait = std::max(wait, _timings.changeNotificationSpacing.count() - _lastSettled.elapsed());
    }
    _changeTimer->start(std::chrono::milliseconds(wait));
}

// ---- Helpers ----

void ReceiverController::startDetached(QCoro::Task<void> task) {
    QPointer<ReceiverController> self(this);
    tidewick::startDetached(std::move(task), [self](const QString& error) {
        if (self) {
            self->log(LogLevel::Error, error);
        }
    });
}

// ---- Run log and status ----

void ReceiverController::log(LogLevel level, const QString& message) {
    const LogEntry& line = _runLogFeature->addLine(level, message);
    _status = _status.copyWith({.lastEvent = line.message()});
    Q_EMIT statusChanged();
    saveState();
    notifyChanged();
}

void ReceiverController::setStatus(const QString& lastEvent, const StatusSnapshot::Changes& changes) {
    StatusSnapshot::Changes all = changes;
    all.lastEvent = lastEvent;
    _status = _status.copyWith(all);
    Q_EMIT statusChanged();
    notifyChanged();
}

void ReceiverController::saveState() {
    // The snapshot is taken once the current event has been handled, so that the several changes
    // of one frame or one burst share one snapshot. The store encodes and writes it off the UI
    // thread. While a frame is handled its changes wait for its end (or the spacing, for a long
    // delivery): encoding the whole history beside it would hold up its acknowledgement.
    if (_saveScheduled) {
        return;
    }
    _saveScheduled = true;
    _startSaveTimer();
}

void ReceiverController::_startSaveTimer() {
    // A spacing after the last write, and while a frame is handled a whole spacing from now.
    const qint64 spacing = _timings.stateSaveSpacing.count();
    const qint64 since = _lastStateSave.isValid() ? _lastStateSave.elapsed() : spacing;
    _saveTimer->start(
        std::chrono::milliseconds(_frameInFlight ? spacing : std::max<qint64>(0, spacing - since)));
}

void ReceiverController::frameHandled() {
    _frameInFlight = false;
    if (_saveScheduled) {
        _startSaveTimer();
    }
}

void ReceiverController::_flushStateSave() {
    if (!_saveScheduled) {
        return;
    }
    _saveScheduled = false;
    _saveTimer->stop();
    _lastStateSave.start();
    if (_stateSaveHeld) {
        return; // the unread file on disk holds the history; it is not written over
    }
    (void)_store->enqueueSaveState(ReceiverPersistedState{_messageBook->messages(), _runLogFeature->logs(),
                                                          _messageBook->hiddenDeliveryIds()});
}

void ReceiverController::_logStartupDiagnostics() {
    log(LogLevel::Info, u"=== 潮汐灯芯 · 桌面接收端 ==="_s);
    log(LogLevel::Info, u"服务端地址: "_s + addressForDisplay(trimServerUrl(_config.serverUrl)));
    log(LogLevel::Info, u"终端 ID: "_s + (_config.terminalId.isEmpty() ? u"(未绑定)"_s : _config.terminalId));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"TIDEWICK_SERVER"_s, u"TIDEWICK_ENROLL"_s, u"TIDEWICK_CLIPBOARD_BACKEND"_s,
                                u"TIDEWICK_YDOTOOL_SOCKET"_s}) {
        const QString value = env.value(name);
        if (value.trimmed().isEmpty()) {
            continue;
        }
        // The pairing code is a secret: only show that it is set.
        log(LogLevel::Debug, name + u"="_s + (name == u"TIDEWICK_ENROLL" ? u"******"_s : value));
    }
}

// ---- Start-up ----

void ReceiverController::_applyPersistedState(const ReceiverPersistedState& state) {
    QList<MessageEntry> messages = state.messages;
    std::stable_sort(messages.begin(), messages.end(), [](const MessageEntry& a, const MessageEntry& b) {
        return a.receivedAt() > b.receivedAt();
    });
    QList<LogEntry> logs = state.logs;
    std::stable_sort(logs.begin(), logs.end(),
                     [](const LogEntry& a, const LogEntry& b) { return a.timestamp() > b.timestamp(); });
    _messageBook->takeMessages(std::move(messages), state.hiddenDeliveryIds);
    _runLogFeature->takeLogs(std::move(logs));
}

void ReceiverController::_mergeReloadedState(const ReceiverPersistedState& reloaded,
                                             const ReceiverPersistedState& before) {
    // Numbers stay unique even when the file was replaced by one with higher numbers.
    qint64 nextMessageId = std::max(_messageBook->nextMessageId(), largestId(reloaded.messages) + 1);
    qint64 nextLogId = std::max(_runLogFeature->nextLogId(), largestId(reloaded.logs) + 1);
    QList<MessageEntry> messages = mergeReloadedList(reloaded.messages, before.messages,
                                                     _messageBook->messages(), nextMessageId, messageWithId);
    _messageBook->setNextMessageId(nextMessageId);
    QList<LogEntry> logs = mergeReloadedList(
        reloaded.logs, before.logs, _runLogFeature->logs(), nextLogId,
        [](const LogEntry& l, qint64 id) { return LogEntry(id, l.timestamp(), l.level(), l.message()); });
    _runLogFeature->setNextLogId(nextLogId);
    QList<qint64> hidden = reloaded.hiddenDeliveryIds;
    const QSet<qint64> hiddenBefore(before.hiddenDeliveryIds.cbegin(), before.hiddenDeliveryIds.cend());
    for (const qint64 id : _messageBook->hiddenDeliveryIds()) {
        if (!hiddenBefore.contains(id)) {
            hidden.append(id); // removed by the user since: history sync must keep leaving it out
        }
    }
    const ReceiverPersistedState merged{std::move(messages), std::move(logs), std::move(hidden)};
    _applyPersistedState(merged);
    _messageBook->dropPastCap();
    _runLogFeature->dropPastCap();
    if (!(merged == reloaded)) {
        saveState(); // the file does not hold what was kept from memory yet
    }
}

QCoro::Task<void> ReceiverController::_protectPlainSecret() {
    using Result = FileReceiverStore::PlainSecretOutcome::Result;
    QPointer<ReceiverController> self(this);
    const FileReceiverStore::PlainSecretOutcome outcome = co_await _store->protectPlainSecret();
    if (!self) {
        co_return;
    }
    if (outcome.result == Result::Protected) {
        log(LogLevel::Info, u"agent.json 中的明文终端凭据已改为受保护保存"_s);
    } else if (outcome.result == Result::Failed) {
        // The plain file stays as it is (the credential is not lost); the next start tries again.
        log(LogLevel::Warn,
            u"agent.json 中的明文终端凭据暂时无法改为受保护保存（%1），已原样保留，下次启动时重试"_s.arg(
                outcome.reason));
    }
}

QCoro::Task<void> ReceiverController::load() {
    QPointer<ReceiverController> self(this);
    // Every received text, the run log and the pairing are the user's alone.
    const QStringList accessFailures = co_await _store->restrictAccess();
    if (!self) {
        co_return;
    }
    AgentConfig config = co_await _store->loadConfig();
    if (!self) {
        co_return;
    }
    const QString storageWarning = _store->protector().takeWarning();
    const QString credentialUnreadable = _store->secretUnavailable();
    const AgentConfig migrated = migrateLegacyServerUrl(config);
    if (!(migrated == config)) {
        co_await _store->saveConfig(migrated);
        if (!self) {
            co_return;
        }
    }
    _config = migrated;
    _status = _status.copyWith(
        {.serverUrl = _config.serverUrl,
         .terminalId = _config.terminalId,
         .registered = _config.registered,
         .stage = _config.registered ? SessionStage::Ready : SessionStage::AwaitingEnrollCode});
    Q_EMIT configChanged();
    Q_EMIT statusChanged();

    ReceiverPersistedState state;
    QString unreadable; // why an existing history file could not be read
    try {
        state = co_await _store->loadState();
    } catch (const StoreReadError& e) {
        unreadable = e.message();
    }
    if (!self) {
        co_return;
    }
    // An unreadable file is never replaced by the empty history: it is moved aside, or, when even
    // that fails (locked), nothing is written over it until a refresh reads it.
    QString keptAs;
    bool keptInPlace = false;
    if (!unreadable.isEmpty()) {
        try {
            keptAs = co_await _store->setStateAside();
        } catch (const std::exception&) {
            keptInPlace = true;
        }
        if (!self) {
            co_return;
        }
        _stateSaveHeld = keptInPlace;
    }
    _applyPersistedState(state);
    _runLogFeature->setNextLogId(largestId(_runLogFeature->logs()) + 1);
    _messageBook->historyLoaded();
    _loaded = true;
    Q_EMIT loadedChanged();
    _logStartupDiagnostics();
    _pasteRulesFeature->load();
    for (const QString& problem : _pasteRulesFeature->loadProblems()) {
        log(LogLevel::Warn, problem);
    }
    // How deliveries reach this desktop (session type, delivery path), as the platform reports it.
    const QStringList deliveryReport = co_await _deliveryProcessor->startupReport();
    if (!self) {
        co_return;
    }
    for (const QString& line : deliveryReport) {
        log(LogLevel::Info, line);
    }
    if (!storageWarning.isEmpty()) {
        log(LogLevel::Warn, storageWarning);
    }
    for (const QString& failure : accessFailures) {
        log(LogLevel::Warn, u"无法将本地数据设为仅当前用户可访问："_s + failure);
    }
    if (keptInPlace) {
        log(LogLevel::Warn,
            u"本地历史记录无法读取，暂不保存新的记录以免覆盖它，可稍后刷新重试："_s + unreadable);
    } else if (!keptAs.isEmpty()) {
        log(LogLevel::Warn,
            u"本地历史记录无法读取，原文件已另存为 %1，本次从空记录开始："_s.arg(keptAs) + unreadable);
    } else if (!unreadable.isEmpty()) {
        log(LogLevel::Warn, u"本地历史记录无法读取，本次从空记录开始："_s + unreadable);
    }
    if (!credentialUnreadable.isEmpty() && _config.registered) {
        _pairingFeature->noteCredentialUnreadable(credentialUnreadable);
    }
    log(LogLevel::Info, u"桌面接收端已加载本地配置"_s);
    notifyChanged();
    startDetached(_protectPlainSecret());

    _sessionFeature->ensureLoop();
    startDetached(syncServerMessages());
    if (_config.registered && _pairingFeature->credentialUnreadable().isEmpty()) {
        _startHomeLoads();
    }
}

// ---- General operations ----

QCoro::Task<void> ReceiverController::setDeliveryMode(DeliveryMode mode) {
    if (mode == _config.deliveryMode) {
        co_return;
    }
    _config = _config.copyWith({.deliveryMode = mode});
    Q_EMIT configChanged();
    QPointer<ReceiverController> self(this);
    co_await _pairingFeature->saveConfig();
    if (!self) {
        co_return;
    }
    log(LogLevel::Info, mode == DeliveryMode::ManualCopy ? u"本地处理模式已切换为：仅复制并提示"_s
                        : mode == DeliveryMode::TypeText ? u"本地处理模式已切换为：模拟键入"_s
                                                         : u"本地处理模式已切换为：自动粘贴"_s);
    notifyChanged();
}

QCoro::Task<void> ReceiverController::setKeepInClipboardHistory(bool keep) {
    if (keep == _config.keepInClipboardHistory) {
        co_return;
    }
    _config = _config.copyWith({.keepInClipboardHistory = keep});
    Q_EMIT configChanged();
    QPointer<ReceiverController> self(this);
    co_await _pairingFeature->saveConfig();
    if (!self) {
        co_return;
    }
    log(LogLevel::Info,
        keep ? u"剪贴板历史：接收的文本可留在剪贴板历史中"_s : u"剪贴板历史：接收的文本不进入剪贴板历史"_s);
    notifyChanged();
}

QCoro::Task<void> ReceiverController::setRestoreClipboardAfterPaste(bool restore) {
    if (restore == _config.restoreClipboardAfterPaste) {
        co_return;
    }
    _config = _config.copyWith({.restoreClipboardAfterPaste = restore});
    Q_EMIT configChanged();
    QPointer<ReceiverController> self(this);
    co_await _pairingFeature->saveConfig();
    if (!self) {
        co_return;
    }
    log(LogLevel::Info, restore ? u"粘贴后恢复剪贴板：已开启"_s : u"粘贴后恢复剪贴板：已关闭"_s);
    notifyChanged();
}

void ReceiverController::clearError() {
    if (_errorMessage->isEmpty()) {
        return;
    }
    _errorMessage->clear();
    notifyChanged();
}

QCoro::Task<void> ReceiverController::reloadHistory() {
    QPointer<ReceiverController> self(this);
    _flushStateSave(); // the reload below must see every change made so far
    // What the file is known to hold: the history as it is now, or nothing of it while the file has
    // never been read. Whatever changes in memory while the reload waits is kept on top.
    const ReceiverPersistedState before =
        _stateSaveHeld ? ReceiverPersistedState::empty()
                       : ReceiverPersistedState{_messageBook->messages(), _runLogFeature->logs(),
                                                _messageBook->hiddenDeliveryIds()};
    std::optional<ReceiverPersistedState> reloaded;
    QString unreadable;
    try {
        reloaded = co_await _store->loadState();
    } catch (const StoreReadError& e) {
        unreadable = e.message();
    }
    if (!self) {
        co_return;
    }
    if (reloaded) {
        _stateSaveHeld = false;
        _mergeReloadedState(*reloaded, before);
        notifyChanged();
    } else {
        // The history in memory stays; the next save writes it back (not over a file that was never
        // read).
        log(LogLevel::Warn, u"本地历史记录读取失败，已保留当前记录："_s + unreadable);
    }
}

} // namespace tidewick
