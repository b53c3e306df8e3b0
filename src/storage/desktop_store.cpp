#include "storage/desktop_store.h"

#include "api/errors.h"
#include "api/json_read.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

// Whole file, or nothing when it does not exist or cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

FileReceiverStore::FileReceiverStore(QString folder, std::shared_ptr<SecretProtector> protector)
    : _folder(std::move(folder)), _protector(std::move(protector)) {
    // Up to one worker per file; each file's queue keeps its own order.
    _pool.setMaxThreadCount(3);
    // A worker thread idle for five seconds ends; the pool starts another when a job comes.
    _pool.setExpiryTimeout(5000);
    _configQueue = std::make_unique<SerialFileQueue>(configPath(), &_pool);
    _stateQueue = std::make_unique<SerialFileQueue>(statePath(), &_pool);
    _themeQueue = std::make_unique<SerialFileQueue>(themePath(), &_pool);
}

FileReceiverStore::~FileReceiverStore() {
    // Destroying a queue waits until its worker has run the jobs still queued, so saves already
    // accepted reach their file before the store is gone.
    _configQueue.reset();
    _stateQueue.reset();
    _themeQueue.reset();
    // A worker reports itself idle shortly before its pool task returns, so the pool is waited for
    // after the queues.
    _pool.waitForDone();
}

QString FileReceiverStore::defaultFolder() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString profile = env.value(u"USERPROFILE"_s);
#ifdef Q_OS_WIN
    // A blank variable counts as unset, and the current directory stands in for the profile.
    const QString home = profile.trimmed().isEmpty() ? QDir::currentPath() : profile;
    return home + u"\\.config\\tidewick"_s;
#else
    // The profile variable, when set, redirects the folder as on Windows (tests and portable use);
    // otherwise the XDG configuration folder.
    if (!profile.trimmed().isEmpty()) {
        return profile + u"/.config/tidewick"_s;
    }
    // With XDG_CONFIG_HOME=/data/cfg the result is /data/cfg/tidewick; with just HOME=/home/u it
    // is /home/u/.config/tidewick.
    QString base = env.value(u"XDG_CONFIG_HOME"_s);
    if (base.trimmed().isEmpty()) {
        const QString home = env.value(u"HOME"_s);
        base = (home.trimmed().isEmpty() ? QDir::currentPath() : home) + u"/.config"_s;
    }
    return base + u"/tidewick"_s;
#endif
}

std::shared_ptr<FileReceiverStore>
FileReceiverStore::defaultStore(std::shared_ptr<SecretProtector> protector) {
    return std::make_shared<FileReceiverStore>(defaultFolder(), std::move(protector));
}

AgentConfig FileReceiverStore::decodeConfig(const QByteArray& text, SecretProtector& protector) {
    AgentConfig config;
    try {
        const QJsonValue value = json::parse(text);
        if (!value.isObject()) {
            return AgentConfig::empty();
        }
        config = AgentConfig::fromJson(value.toObject());
    } catch (const std::exception&) {
        return AgentConfig::empty();
    }
    if (protector.isProtected(config.secret())) {
        try {
            config =
                AgentConfig(config.serverUrl(), config.terminalId(), protector.unprotect(config.secret()),
                            config.registered(), config.deliveryMode());
        } catch (const std::exception&) {
            // Written by another user or on another machine: start unpaired so the user pairs again.
            config =
                AgentConfig(config.serverUrl(), config.terminalId(), QString(), false, config.deliveryMode());
        }
    }
    if (config.serverUrl().trimmed().isEmpty()) {
        config = config.copyWith({.serverUrl = defaultServerUrl()});
    }
    return config;
}

QString FileReceiverStore::decodeThemePreference(const QByteArray& text) {
    // Surrounding whitespace is ignored but case is not: "dark" with a trailing newline gives
    // dark, while "Dark" gives system.
    const QString value = QString::fromUtf8(text).trimmed();
    if (value == u"light" || value == u"dark" || value == u"system") {
        return value;
    }
    return u"system"_s;
}

// Turns the queue's result, an empty string for success or else the reason, into an exception.
// Being static, it needs nothing from the store while it waits.
QCoro::Task<void> FileReceiverStore::awaitWrite(QFuture<QString> future) {
    const QString error = co_await std::move(future);
    if (!error.isEmpty()) {
        throw StoreWriteError(error);
    }
}

QCoro::Task<AgentConfig> FileReceiverStore::loadConfig() {
    const QString path = configPath();
    auto protector = _protector;
    // Keep co_await operands free of temporaries with destructors: the futures are built first.
    QFuture<AgentConfig> future = _configQueue->read<AgentConfig>([path, protector]() {
        const auto text = readWholeFile(path);
        return text ? decodeConfig(*text, *protector) : AgentConfig::empty();
    });
    AgentConfig config = co_await future;
    co_return config;
}

QCoro::Task<void> FileReceiverStore::saveConfig(AgentConfig config) {
    auto protector = _protector;
    QFuture<QString> future = _configQueue->write(
        [config, protector]() {
            QJsonObject json = config.toJson();
            json.insert("secret"_L1, protector->protect(config.secret()));
            return json::writeIndented(json);
        },
        {.ownerOnly = true});
    co_await awaitWrite(future);
}

QCoro::Task<ReceiverPersistedState> FileReceiverStore::loadState() {
    const QString path = statePath();
    QFuture<ReceiverPersistedState> future = _stateQueue->read<ReceiverPersistedState>([path]() {
        const auto text = readWholeFile(path);
        if (!text) {
            return ReceiverPersistedState::empty();
        }
        try {
            return ReceiverPersistedState::decode(*text);
        } catch (const std::exception&) {
            return ReceiverPersistedState::empty();
        }
    });
    ReceiverPersistedState state = co_await future;
    co_return state;
}

// The state is moved into the job and encoded on the worker. If a newer save takes the place of
// this one while it waits, this snapshot is not encoded at all and its future reports the newer
// write's result.
QFuture<QString> FileReceiverStore::enqueueSaveState(ReceiverPersistedState state) {
    return _stateQueue->write([state = std::move(state)]() { return state.encode(); }, {});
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

QCoro::Task<void> FileReceiverStore::saveThemePreference(QString value) {
    // The value is stored as given; decodeThemePreference does the checking on the next load,
    // where an unknown word gives system.
    QFuture<QString> future = _themeQueue->write([value]() { return value.toUtf8(); }, {});
    co_await awaitWrite(future);
}

} // namespace tidewick
