/*
 * Keeps small per-user files behind one serial queue per file, all sharing a single thread pool.
 * Each coroutine copies what its worker needs into a lambda, queues it, awaits the future and then
 * works with local copies instead of members, so it can finish after the store is gone. The
 * credential is protected and unprotected inside the worker. A value that cannot be unprotected
 * for now goes into the shared held record: loadConfig fills it, saveConfig writes it back, and
 * retryHeldSecret empties it once it can be read. Failed writes arrive as text and are thrown on
 * the awaiting side.
 */
#include "core/desktop_store.h"

#include "core/errors.h"
#include "core/json_read.h"
#include "core/owner_only.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <variant>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Whole file, or nothing when it does not exist or cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path) {
    // A missing file and one that cannot be opened look the same to callers, which then fall back
    // to defaults. The state file goes through readExistingState instead, which tells the two
    // apart.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// The state file's text; nothing when it does not exist. A file that exists but cannot be read is
// an error, never an empty history.
std::optional<QByteArray> readExistingState(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        throw StoreReadError(u"%1 无法读取：%2"_s.arg(name, file.errorString()));
    }
    QByteArray text = file.readAll();
    // readAll() can return the part read before a failure, so the error is checked before the text
    // is handed on; otherwise half a history could pass for the whole.
    if (file.error() != QFileDevice::NoError) {
        throw StoreReadError(u"%1 读取中断：%2"_s.arg(name, file.errorString()));
    }
    return text;
}

// Every standard exception raised while parsing or converting leaves as StoreReadError with the
// file name in front. The JsonFormatError thrown here for a non-object takes the same way, through
// the catch below it.
ReceiverPersistedState decodeExistingState(const QString& path, const QByteArray& text) {
    const QString name = QFileInfo(path).fileName();
    try {
        const QJsonValue value = json::parse(text);
        if (!value.isObject()) {
            throw JsonFormatError(u"不是 JSON 对象"_s);
        }
        return ReceiverPersistedState::fromJson(value.toObject());
    } catch (const std::exception& e) {
        throw StoreReadError(u"%1 内容已损坏：%2"_s.arg(name, errorText(e)));
    }
}

} // namespace

FileReceiverStore::FileReceiverStore(QString folder, std::shared_ptr<SecretProtector> protector)
    : _folder(std::move(folder)), _protector(std::move(protector)) {
    // Up to one worker per file; each file's queue keeps its own order.
    _pool.setMaxThreadCount(4);
    // In milliseconds: a worker thread that has been idle this long ends, and the pool starts a
    // new one when work arrives.
    _pool.setExpiryTimeout(5000);
    _configQueue = std::make_unique<SerialFileQueue>(configPath(), &_pool);
    _stateQueue = std::make_unique<SerialFileQueue>(statePath(), &_pool);
    _themeQueue = std::make_unique<SerialFileQueue>(themePath(), &_pool);
    _windowQueue = std::make_unique<SerialFileQueue>(windowPath(), &_pool);
}

// The queues hold a pointer to the pool, so they go first, while it still exists. waitForDone()
// then blocks until the pool has no work left, which can make destruction wait for file access.
FileReceiverStore::~FileReceiverStore() {
    _configQueue.reset();
    _stateQueue.reset();
    _themeQueue.reset();
    _windowQueue.reset();
    _pool.waitForDone();
}

QString FileReceiverStore::defaultFolder() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString profile = env.value(u"USERPROFILE"_s);
#ifdef Q_OS_WIN
    // The trimmed text serves only for the blank test; a profile that is not blank is used exactly
    // as given.
    const QString home = profile.trimmed().isEmpty() ? QDir::currentPath() : profile;
    return home + u"\\.config\\tidewick"_s;
#else
    // The profile variable, when set, redirects the folder as on Windows (tests and portable use);
    // otherwise the XDG configuration folder.
    if (!profile.trimmed().isEmpty()) {
        return profile + u"/.config/tidewick"_s;
    }
    QString base = env.value(u"XDG_CONFIG_HOME"_s);
    if (base.trimmed().isEmpty()) {
        const QString home = env.value(u"HOME"_s);
        // With only HOME=/home/u set, the base becomes /home/u/.config and the result
        // /home/u/.config/tidewick. A blank variable counts as unset at each step, and the current
        // directory is the last resort.
        base = (home.trimmed().isEmpty() ? QDir::currentPath() : home) + u"/.config"_s;
    }
    return base + u"/tidewick"_s;
#endif
}

std::shared_ptr<FileReceiverStore>
FileReceiverStore::defaultStore(std::shared_ptr<SecretProtector> protector) {
    return std::make_shared<FileReceiverStore>(defaultFolder(), std::move(protector));
}

// Text that does not parse, is not an object or does not convert raises nothing: the result is
// AgentConfig::empty(), returned before the server address default further down is applied.
FileReceiverStore::DecodedConfig
FileReceiverStore::decodeConfigFully(const QByteArray& text, SecretProtector& protector, SecretRead read) {
    DecodedConfig decoded{AgentConfig::empty(), {}, {}};
    AgentConfig config;
    try {
        const QJsonValue value = json::parse(text);
        if (!value.isObject()) {
            return decoded;
        }
        config = AgentConfig::fromJson(value.toObject());
    } catch (const std::exception&) {
        return decoded;
    }
    // A value the protector does not recognise as protected is taken as the plain credential and
    // stays in the configuration as it is.
    if (protector.isProtected(config.secret)) {
        const QString stored = config.secret;
        // The two failures must stay apart. A temporary one leaves registered as it was, and
        // registered together with an empty secret is the combination by which saveConfig knows to
        // write the held value back. Any other failure clears registered too, so nothing is held.
        try {
            const QString plain = read == SecretRead::Quietly ? protector.unprotectQuietly(stored)
                                                              : protector.unprotect(stored);
            config.secret = plain;
        } catch (const SecretUnavailableError& e) {
            // Locked or not answering for now: the pairing stays, the value is kept for later.
            decoded.heldSecret = stored;
            decoded.unavailable = QString::fromUtf8(e.what());
            config.secret.clear();
        } catch (const std::exception&) {
            // Written by another user or on another machine: start unpaired so the user pairs again.
            config.secret.clear();
            config.registered = false;
        }
    }
    if (config.serverUrl.trimmed().isEmpty()) {
        config = config.copyWith({.serverUrl = defaultServerUrl()});
    }
    decoded.config = config;
    return decoded;
}

QString FileReceiverStore::decodeThemePreference(const QByteArray& text) {
    // Surrounding white space is dropped, but case matters: "dark" followed by a line break gives
    // dark, while "Dark" falls through to system.
    const QString value = QString::fromUtf8(text).trimmed();
    if (value == u"light" || value == u"dark" || value == u"system") {
        return value;
    }
    return u"system"_s;
}

// Turns the queue's convention, an empty text for success and otherwise the reason, into a normal
// return or a StoreWriteError.
QCoro::Task<void> FileReceiverStore::awaitWrite(QFuture<QString> future) {
    const QString error = co_await std::move(future);
    if (!error.isEmpty()) {
        throw StoreWriteError(error);
    }
}

QCoro::Task<AgentConfig> FileReceiverStore::loadConfig(SecretRead read) {
    const QString path = configPath();
    // Both shared pointers are copied before the first suspension, so the protector and the held
    // record live until the worker and this coroutine are done with them.
    auto protector = _protector;
    auto heldState = _held;
    // Keep co_await operands free of temporaries with destructors: the futures are built first.
    QFuture<DecodedConfig> future = _configQueue->read<DecodedConfig>([path, protector, read]() {
        const auto text = readWholeFile(path);
        return text ? decodeConfigFully(*text, *protector, read)
                    : DecodedConfig{AgentConfig::empty(), {}, {}};
    });
    DecodedConfig decoded = co_await future;
    // Assigned even when empty: a load that read its credential, or found no file, thereby drops a
    // value held from an earlier load.
    heldState->secret = decoded.heldSecret;
    heldState->unavailable = decoded.unavailable;
    co_return decoded.config;
}

QCoro::Task<std::optional<QString>> FileReceiverStore::retryHeldSecret(SecretRead read) {
    auto heldState = _held;
    // This copy is what the worker tries to unprotect, and also what shows after the wait whether
    // the record still holds the same value.
    const QString held = heldState->secret;
    if (held.isEmpty()) {
        co_return std::nullopt;
    }
    // Three results fit in here: a credential, a reason why it is unavailable for now, or neither
    // when unprotecting failed in another way.
    struct Outcome {
        std::optional<QString> secret;
        QString unavailable;
    };
    auto protector = _protector;
    // Goes through the configuration queue although it opens no file, which keeps it in order with
    // loads and saves of the same credential.
    QFuture<Outcome> future = _configQueue->read<Outcome>([held, protector, read]() {
        try {
            return Outcome{read == SecretRead::Quietly ? protector->unprotectQuietly(held)
                                                       : protector->unprotect(held),
                           {}};
        } catch (const SecretUnavailableError& e) {
            return Outcome{std::nullopt, QString::fromUtf8(e.what())};
        } catch (const std::exception&) {
            // The keyring says it no longer has it. The pairing stays as it is until the next start.
            return Outcome{std::nullopt, {}};
        }
    });
    Outcome outcome = co_await future;
    // Other coroutines can run during the wait. If a save cleared the record, "" no longer equals
    // the copy, and the credential just read must not be handed out as the current one.
    if (heldState->secret != held) {
        co_return std::nullopt; // a save replaced it meanwhile
    }
    // Tests whether a value is present, not whether it is empty. With neither a credential nor a
    // reason, the record keeps its earlier reason.
    if (outcome.secret) {
        heldState->secret.clear();
        heldState->unavailable.clear();
    } else if (!outcome.unavailable.isEmpty()) {
        heldState->unavailable = outcome.unavailable;
    }
    co_return outcome.secret;
}

QCoro::Task<void> FileReceiverStore::saveConfig(AgentConfig config) {
    auto protector = _protector;
    auto heldState = _held;
    // A paired configuration without its credential is the one whose credential could not be read:
    // its protected value goes back unchanged.
    const QString held = config.registered && config.secret.isEmpty() ? heldState->secret : QString();
    // The queue's future carries only a text, which would lose the exception's type. The worker
    // leaves the reason here, and it is read once the future has completed.
    auto unavailable = std::make_shared<std::optional<QString>>();
    QFuture<QString> future = _configQueue->write(
        [config, protector, held, unavailable]() {
            QJsonObject json = config.toJson();
            try {
                // A held value is already protected and goes in as it is; protecting it again
                // would wrap it twice.
                json.insert("secret"_L1, held.isEmpty() ? protector->protect(config.secret) : held);
            } catch (const SecretUnavailableError& e) {
                *unavailable = QString::fromUtf8(e.what());
                // Rethrown so that the lambda yields no text to write.
                throw;
            }
            return json::writeIndented(json);
        },
        {.ownerOnly = true});
    const QString error = co_await future;
    // Tested before the general error, so that an unavailable keyring reaches the caller as its
    // own exception type and not as StoreWriteError.
    if (unavailable->has_value()) {
        throw SecretUnavailableError(unavailable->value().toStdString());
    }
    if (!error.isEmpty()) {
        throw StoreWriteError(error);
    }
    // The record is emptied only after a successful write that did not use it. A save that put the
    // held value back keeps it for the next save or retry.
    if (held.isEmpty()) {
        heldState->secret.clear();
        heldState->unavailable.clear();
    }
}

QCoro::Task<FileReceiverStore::PlainSecretOutcome> FileReceiverStore::protectPlainSecret() {
    using Result = PlainSecretOutcome::Result;
    const QString path = configPath();
    auto protector = _protector;
    // Reading, protecting and writing form one queue entry, so no queued save can slip in between
    // and be overwritten with older content.
    QFuture<PlainSecretOutcome> future = _configQueue->update<PlainSecretOutcome>(
        [path, protector](const SerialFileQueue::Writer& write) -> PlainSecretOutcome {
            const auto text = readWholeFile(path);
            if (!text) {
                return {};
            }
            QJsonObject json;
            try {
                const QJsonValue value = json::parse(*text);
                if (!value.isObject()) {
                    return {};
                }
                // The parsed object itself is written back later, not an AgentConfig made from it,
                // so keys that AgentConfig does not know keep their values.
                json = value.toObject();
                (void)AgentConfig::fromJson(json); // a file the receiver cannot read is left alone
            } catch (const std::exception&) {
                return {};
            }
            // A missing secret, or one that is not a string, becomes an empty text here and ends
            // as NothingToDo.
            const QString plain = json.value("secret"_L1).toString();
            if (plain.isEmpty() || protector->isProtected(plain)) {
                return {};
            }
            QString stored;
            try {
                stored = protector->protectStoredPlain(plain);
            } catch (const std::exception& e) {
                return {Result::Failed, QString::fromUtf8(e.what())};
            }
            // A protector may hand the value back unchanged or in a form it does not itself
            // recognise. Neither counts as protected, and the file is not rewritten.
            if (stored == plain || !protector->isProtected(stored)) {
                return {Result::NoProtection, {}};
            }
            json.insert("secret"_L1, stored);
            // The writer given to the lambda reports its result at once, as an empty text or a
            // reason, while the queue entry is still running.
            const QString error = write(json::writeIndented(json));
            if (!error.isEmpty()) {
                return {Result::Failed, error};
            }
            return {Result::Protected, {}};
        },
        {.ownerOnly = true});
    PlainSecretOutcome outcome = co_await future;
    co_return outcome;
}

QCoro::Task<QStringList> FileReceiverStore::restrictAccess() {
    const QString folder = _folder;
    // Takes its turn among the reads and writes of agent.json; the queues of the other files do
    // not wait for it.
    QFuture<QStringList> future =
        _configQueue->read<QStringList>([folder]() { return restrictFolderToOwner(folder); });
    QStringList failures = co_await future;
    co_return failures;
}

QCoro::Task<ReceiverPersistedState> FileReceiverStore::loadState() {
    const QString path = statePath();
    // The worker hands back the state or the reason it could not be read; the error is raised here,
    // on the caller's side.
    using Outcome = std::variant<ReceiverPersistedState, QString>;
    // Both helpers report their failures as StoreReadError, so catching that one type is enough to
    // carry the message across in the variant.
    QFuture<Outcome> future = _stateQueue->read<Outcome>([path]() -> Outcome {
        try {
            const auto text = readExistingState(path);
            return text ? decodeExistingState(path, *text) : ReceiverPersistedState::empty();
        } catch (const StoreReadError& e) {
            return e.message();
        }
    });
    Outcome outcome = co_await future;
    if (const QString* error = std::get_if<QString>(&outcome)) {
        throw StoreReadError(*error);
    }
    co_return std::get<ReceiverPersistedState>(std::move(outcome));
}

QCoro::Task<QString> FileReceiverStore::setStateAside() {
    const QString path = statePath();
    struct Outcome {
        QString keptAs;  // the new name, "" when there was nothing to move
        QString failure; // why it could not be moved
    };
    // Queued as a read although it renames the file: saves queued earlier run before the move, and
    // later ones create a new file under the old name.
    QFuture<Outcome> future = _stateQueue->read<Outcome>([path]() -> Outcome {
        const QFileInfo info(path);
        if (!info.exists()) {
            return {};
        }
        const QDir dir = info.dir();
        const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
        QString name = u"desktop-state.unreadable-%1.json"_s.arg(stamp);
        // The stamp has a resolution of one second. If its name is taken, the suffixes -2, -3 and
        // so on are tried until one is free, so an earlier file set aside is kept.
        for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n) {
            name = u"desktop-state.unreadable-%1-%2.json"_s.arg(stamp).arg(n);
        }
        // A plain rename: whatever the file holds is kept as it is.
        if (!QDir(dir).rename(info.fileName(), name)) {
            return {QString(), u"无法将 %1 另存为 %2"_s.arg(info.fileName(), name)};
        }
        return {name, QString()};
    });
    const Outcome outcome = co_await future;
    if (!outcome.failure.isEmpty()) {
        throw StoreWriteError(outcome.failure);
    }
    co_return outcome.keptAs;
}

QFuture<QString> FileReceiverStore::enqueueSaveState(ReceiverPersistedState state) {
    // The worker owns the state and encodes it there, so the caller's thread does not pay for
    // building the text.
    return _stateQueue->write([state = std::move(state)]() { return state.encode(); }, {.ownerOnly = true});
}

QCoro::Task<void> FileReceiverStore::saveState(ReceiverPersistedState state) {
    QFuture<QString> future = enqueueSaveState(std::move(state));
    co_await awaitWrite(future);
}

QCoro::Task<QString> FileReceiverStore::loadThemePreference() {
    const QString path = themePath();
    QFuture<QString> future = _themeQueue->read<QString>([path]() {
        const auto text = readWholeFile(path);
        return text ? decodeThemePreference(*text) : u"system"_s;
    });
    QString value = co_await future;
    co_return value;
}

QFuture<QString> FileReceiverStore::enqueueSaveWindowPlacement(QByteArray text) {
    // The bytes are stored as given, without checking that they are JSON. The caller holds the
    // future and has to look at its text to notice a failure.
    return _windowQueue->write([text]() { return text; }, {.ownerOnly = true});
}

QCoro::Task<void> FileReceiverStore::saveThemePreference(QString value) {
    // The value is not checked on the way out; decodeThemePreference turns an unknown one into
    // system at the next load.
    QFuture<QString> future = _themeQueue->write([value]() { return value.toUtf8(); }, {.ownerOnly = true});
    co_await awaitWrite(future);
}

} // namespace tidewick
