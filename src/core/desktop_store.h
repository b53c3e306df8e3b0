#pragma once

#include "core/models.h"
#include "core/secret_protector.h"
#include "core/serial_file_queue.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <memory>

namespace tidewick {

// The local files in the per-user state folder: agent.json, desktop-state.json, theme.txt, and the
// main window's place, window.json.
// Each file has its own ordered queue of reads and writes off the UI thread; every write replaces
// the file atomically.
class FileReceiverStore {
public:
    explicit FileReceiverStore(QString folder, std::shared_ptr<SecretProtector> protector =
                                                   std::make_shared<PlainSecretProtector>());
    ~FileReceiverStore();

    // The state folder of the current user (not created here).
    static QString defaultFolder();
    static std::shared_ptr<FileReceiverStore> defaultStore(std::shared_ptr<SecretProtector> protector);

    const QString& folder() const { return _folder; }
    // The credential's protector (its takeWarning() is read after loading the configuration).
    SecretProtector& protector() const { return *_protector; }
    QString configPath() const { return _folder + QStringLiteral("/agent.json"); }
    QString statePath() const { return _folder + QStringLiteral("/desktop-state.json"); }
    QString themePath() const { return _folder + QStringLiteral("/theme.txt"); }
    QString windowPath() const { return _folder + QStringLiteral("/window.json"); }

    // When the stored credential cannot be read now (its keyring is locked or does not answer), the
    // configuration keeps its pairing with an empty credential, secretUnavailable() tells why, and
    // the protected value is held: saves of that configuration write it back unchanged.
    QCoro::Task<AgentConfig> loadConfig(SecretRead read = SecretRead::MayAsk);
    // Why the credential of the last loaded configuration could not be read; "" when it was read or
    // there was none.
    const QString& secretUnavailable() const { return _held->unavailable; }
    // Reads the held credential again: the credential when it can be read now (it is no longer held
    // then), otherwise nothing and it stays held. Nothing when none is held.
    QCoro::Task<std::optional<QString>> retryHeldSecret(SecretRead read);
    // Throws StoreWriteError when the file cannot be written, SecretUnavailableError (file untouched)
    // when the credential's keyring cannot take it now.
    QCoro::Task<void> saveConfig(AgentConfig config);

    // What protectPlainSecret did with a credential that agent.json holds as plain text.
    struct PlainSecretOutcome {
        enum class Result {
            NothingToDo,  // no file, no credential, or one already protected
            Protected,    // written protected now
            NoProtection, // this platform has none reachable: it stays plain in the owner-only file
            Failed,       // the protection cannot take it now, or the file cannot be written: kept as it is
        };
        Result result = Result::NothingToDo;
        QString reason; // why, for Failed
    };
    // Rewrites agent.json with its credential protected when it holds it as plain text (an older
    // file, or one written while no protection was reachable). Only the credential changes; on any
    // failure the file keeps what it holds. In order with the other reads and writes of the file.
    QCoro::Task<PlainSecretOutcome> protectPlainSecret();

    // Makes the state folder and every file in it readable by the owner alone (Linux; nothing on
    // Windows, whose profile folder is the user's own). What could not be changed, one entry each.
    QCoro::Task<QStringList> restrictAccess();
    // A missing file gives the empty state. Throws StoreReadError when the file exists but cannot be
    // read or does not hold a state (truncated, locked, no access, another format).
    QCoro::Task<ReceiverPersistedState> loadState();
    // Moves a desktop-state.json that could not be read out of the way, to
    // desktop-state.unreadable-<date>-<time>.json beside it, so that no later save replaces it.
    // Completes with the new file name, or "" when there is no file any more. Throws
    // StoreWriteError when it cannot be moved.
    QCoro::Task<QString> setStateAside();
    QCoro::Task<void> saveState(ReceiverPersistedState state);
    QCoro::Task<QString> loadThemePreference();
    QCoro::Task<void> saveThemePreference(QString value);
    // The main window's remembered place (its text, read by the app at start). Starts the write
    // without waiting: "" on success, otherwise the reason; the latest always lands.
    QFuture<QString> enqueueSaveWindowPlacement(QByteArray text);

    // Starts a save without waiting: "" on success, otherwise the reason. Older waiting snapshots
    // may be skipped; the latest one always lands.
    QFuture<QString> enqueueSaveState(ReceiverPersistedState state);
    // File writes of desktop-state.json done so far.
    int stateWritesDone() const { return _stateQueue->writesDone(); }

    // Reading rules, usable without the queue (tests, tools).
    struct DecodedConfig {
        AgentConfig config;
        QString heldSecret;  // the protected value that could not be read now
        QString unavailable; // why
    };
    static DecodedConfig decodeConfigFully(const QByteArray& text, SecretProtector& protector,
                                           SecretRead read = SecretRead::MayAsk);
    static AgentConfig decodeConfig(const QByteArray& text, SecretProtector& protector) {
        return decodeConfigFully(text, protector).config;
    }
    static QString decodeThemePreference(const QByteArray& text);

private:
    static QCoro::Task<void> awaitWrite(QFuture<QString> future);

    const QString _folder;
    std::shared_ptr<SecretProtector> _protector;
    // Only touched on the thread that calls loadConfig and saveConfig. Shared with the coroutines
    // that read or write the configuration, so that one that completes after the store is gone
    // writes into its own copy.
    struct HeldSecret {
        QString secret;
        QString unavailable;
    };
    std::shared_ptr<HeldSecret> _held = std::make_shared<HeldSecret>();
    QThreadPool _pool;
    std::unique_ptr<SerialFileQueue> _configQueue;
    std::unique_ptr<SerialFileQueue> _stateQueue;
    std::unique_ptr<SerialFileQueue> _themeQueue;
    std::unique_ptr<SerialFileQueue> _windowQueue;
};

} // namespace tidewick
