#include "platform/linux/keyring_secret_protector.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLibrary>
#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

const QString secretServiceName = u"org.freedesktop.secrets"_s;
// Every keyring service QtKeychain may use on Linux.
const QStringList keyringServiceNames = {secretServiceName, u"org.kde.kwalletd6"_s, u"org.kde.kwalletd5"_s};

QString noAnswerText() {
    return u"系统密钥环无响应"_s;
}
QString lockedText() {
    return u"系统密钥环已锁定"_s;
}
QString notRunningText() {
    return u"系统密钥环未启动"_s;
}

// The one thread that talks to the keyring, with its event loop; it lives until the process ends.
QObject* keyringContext() {
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(u"keyring"_s);
        thread->start();
        auto* object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

// Calls given up on (they ran into the limit) whose answer has not come yet, over the whole process:
// while there is one, the keyring thread is still busy with it.
std::mutex stuckMutex;
int stuckCalls = 0;

struct CallState {
    bool finished = false;
    bool abandoned = false;
};

// Runs `work` on the keyring thread and waits at most `limit` for the value it hands to its
// callback. Nothing when the value did not come in time, or when an earlier call still holds the
// keyring thread (the new call would only queue behind it).
template <typename T>
std::optional<T> onKeyringThread(std::chrono::milliseconds limit,
                                 std::function<void(std::function<void(T)>)> work) {
    {
        std::lock_guard lock(stuckMutex);
        if (stuckCalls > 0) {
            return std::nullopt;
        }
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto state = std::make_shared<CallState>();
    std::future<T> future = promise->get_future();
    QMetaObject::invokeMethod(
        keyringContext(),
        [work = std::move(work), promise, state]() {
            work([promise, state](T value) {
                {
                    std::lock_guard lock(stuckMutex);
                    if (state->finished) {
                        return;
                    }
                    state->finished = true;
                    if (state->abandoned) {
                        --stuckCalls;
                    }
                }
                promise->set_value(std::move(value));
            });
        },
        Qt::QueuedConnection);

    if (future.wait_for(limit) == std::future_status::ready) {
        return future.get();
    }
    {
        std::lock_guard lock(stuckMutex);
        if (!state->finished) {
            state->abandoned = true;
            ++stuckCalls;
            return std::nullopt;
        }
    }
    // The answer came just now.
    return future.get();
}

// libsecret keeps one connection to the Secret Service for the whole process, with a session that
// only the keyring daemon it was opened with knows: after the daemon was restarted, every call through
// it fails. After a failed call it is dropped (once the call is done with it), so that the next call
// opens a new one.
void dropSecretServiceConnection() {
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(u"secret-1"_s, 0, "secret_service_disconnect"));
    if (disconnect != nullptr) {
        QMetaObject::invokeMethod(keyringContext(), disconnect, Qt::QueuedConnection);
    }
}

struct JobAnswer {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QString message;
};

enum class Kind { Read, Write, Delete };

std::optional<JobAnswer> runJob(std::chrono::milliseconds limit, Kind kind, const QString& service,
                                const QString& key, const QString& text = QString()) {
    return onKeyringThread<JobAnswer>(limit, [kind, service, key, text](std::function<void(JobAnswer)> done) {
        QKeychain::Job* job = nullptr;
        switch (kind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(text);
            job = write;
            break;
        }
        case Kind::Delete:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
            JobAnswer answer;
            answer.error = finished->error();
            answer.message = finished->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
                read && answer.error == QKeychain::NoError) {
                answer.text = read->textData();
            }
            if (answer.error != QKeychain::NoError && answer.error != QKeychain::EntryNotFound) {
                dropSecretServiceConnection();
            }
            done(answer);
        });
        job->start();
    });
}

// Which keyring services the session bus has: running ones, and ones it would start on demand.
struct Presence {
    bool bus = false;
    bool secretServiceRunning = false;
    bool anyRunning = false;
    bool anyStartable = false;
};

std::optional<Presence> keyringPresence(std::chrono::milliseconds limit) {
    return onKeyringThread<Presence>(limit, [](std::function<void(Presence)> done) {
        Presence presence;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
        if (daemon == nullptr) {
            done(presence);
            return;
        }
        presence.bus = true;
        for (const QString& name : keyringServiceNames) {
            if (daemon->isServiceRegistered(name).value()) {
                presence.anyRunning = true;
                presence.secretServiceRunning = presence.secretServiceRunning || name == secretServiceName;
            }
        }
        const QStringList startable = daemon->activatableServiceNames().value();
        for (const QString& name : keyringServiceNames) {
            presence.anyStartable = presence.anyStartable || startable.contains(name);
        }
        done(presence);
    });
}

enum class EntryState { Unlocked, Locked, Missing, Unknown };

// Where the running Secret Service keeps the entries of `key`: a search that neither starts the
// service nor unlocks anything.
std::optional<EntryState> secretServiceEntry(std::chrono::milliseconds limit, const QString& service,
                                             const QString& key) {
    const int timeoutMs = int(limit.count());
    return onKeyringThread<EntryState>(
        limit, [service, key, timeoutMs](std::function<void(EntryState)> done) {
            QDBusMessage search =
                QDBusMessage::createMethodCall(secretServiceName, u"/org/freedesktop/secrets"_s,
                                               u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
            search.setAutoStartService(false);
            // The attributes QtKeychain gives its entries: "user" is the key, "server" the service.
            QDBusArgument attributes;
            attributes.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
            for (const auto& [name, value] : {std::pair{u"user"_s, key}, std::pair{u"server"_s, service}}) {
                attributes.beginMapEntry();
                attributes << name << value;
                attributes.endMapEntry();
            }
            attributes.endMap();
            search << QVariant::fromValue(attributes);
            const QDBusMessage reply = QDBusConnection::sessionBus().call(search, QDBus::Block, timeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
                done(EntryState::Unknown);
                return;
            }
            const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
            const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
            done(!unlocked.isEmpty() ? EntryState::Unlocked
                                     : (!locked.isEmpty() ? EntryState::Locked : EntryState::Missing));
        });
}

// The reason of a failed keyring call, for the run log.
QString failureReason(const std::optional<JobAnswer>& answer) {
    if (!answer) {
        return noAnswerText();
    }
    switch (answer->error) {
    case QKeychain::AccessDenied:
        // libsecret's "is locked".
        return lockedText();
    case QKeychain::AccessDeniedByUser:
        return u"系统密钥环拒绝访问"_s;
    case QKeychain::NoBackendAvailable:
        return notRunningText();
    default:
        return u"系统密钥环出错：%1"_s.arg(answer->message);
    }
}

[[noreturn]] void unavailable(const QString& reason) {
    throw SecretUnavailableError(reason.toStdString());
}

} // namespace

KeyringSecretProtector::KeyringSecretProtector(QString service, QString key, std::chrono::milliseconds limit)
    : _service(std::move(service)), _key(std::move(key)), _limit(limit) {}

QString KeyringSecretProtector::plainStorageWarning() {
    return u"未找到可用的系统密钥环，终端凭据以明文保存在仅当前用户可读的 agent.json 中"_s;
}

bool KeyringSecretProtector::noKeyringAtAll() const {
    const std::optional<Presence> presence = keyringPresence(_limit);
    // No answer means the keyring thread is busy with a keyring that does not answer: it is there.
    return presence && (!presence->bus || (!presence->anyRunning && !presence->anyStartable));
}

void KeyringSecretProtector::remember(const QString& key, const QString& plain) {
    QMutexLocker lock(&_mutex);
    if (key == _key) {
        _known = plain;
    }
}

void KeyringSecretProtector::notePlainStorage() const {
    QMutexLocker lock(&_mutex);
    if (!_warned) {
        _warningOwed = true;
    }
}

QString KeyringSecretProtector::protect(const QString& plain) {
    return store(plain, true);
}

QString KeyringSecretProtector::protectStoredPlain(const QString& plain) {
    return store(plain, false);
}

QString KeyringSecretProtector::store(const QString& plain, bool keepPlainInFile) {
    if (plain.isEmpty()) {
        // Unpaired: nothing of the old credential stays behind in the keyring (as far as it answers;
        // an entry left behind is overwritten by the next pairing).
        runJob(_limit, Kind::Delete, _service, _key);
        QMutexLocker lock(&_mutex);
        _known.reset();
        return plain;
    }
    const QString marker = markerPrefix.toString() + _key;
    {
        QMutexLocker lock(&_mutex);
        if (_known == plain) {
            return marker;
        }
    }
    const std::optional<JobAnswer> answer = runJob(_limit, Kind::Write, _service, _key, plain);
    if (answer && answer->error == QKeychain::NoError) {
        remember(_key, plain);
        return marker;
    }
    if (noKeyringAtAll()) {
        notePlainStorage();
        return plain;
    }
    if (keepPlainInFile) {
        QMutexLocker lock(&_mutex);
        if (plain == _plainInFile) {
            // Already in the file as plain text (written before there was a keyring): it stays as
            // it is until the keyring can take it.
            return plain;
        }
    }
    unavailable(failureReason(answer));
}

bool KeyringSecretProtector::isProtected(const QString& stored) const {
    if (stored.startsWith(markerPrefix)) {
        return true;
    }
    if (!stored.isEmpty()) {
        bool decided = false;
        {
            QMutexLocker lock(&_mutex);
            _plainInFile = stored;
            decided = _warned || _warningOwed;
        }
        if (!decided && noKeyringAtAll()) {
            notePlainStorage();
        }
    }
    return false;
}

QString KeyringSecretProtector::unprotect(const QString& stored) {
    return read(stored, false);
}

QString KeyringSecretProtector::unprotectQuietly(const QString& stored) {
    return read(stored, true);
}

std::optional<QString> KeyringSecretProtector::hiddenEntryReason(const QString& key) const {
    const std::optional<Presence> presence = keyringPresence(_limit);
    if (!presence) {
        return noAnswerText();
    }
    if (!presence->secretServiceRunning) {
        // KWallet answers "not found" only for an open wallet: the entry is not there.
        return std::nullopt;
    }
    const std::optional<EntryState> entry = secretServiceEntry(_limit, _service, key);
    if (!entry || *entry == EntryState::Unknown) {
        return noAnswerText();
    }
    switch (*entry) {
    case EntryState::Locked:
        return lockedText();
    case EntryState::Unlocked:
        // Unlocked between the two calls: the next try reads it.
        return lockedText();
    default:
        return std::nullopt;
    }
}

QString KeyringSecretProtector::read(const QString& stored, bool quietly) {
    const QString key = stored.mid(markerPrefix.size());
    if (!stored.startsWith(markerPrefix) || key.isEmpty()) {
        throw std::runtime_error("not a keyring marker");
    }
    if (quietly) {
        const std::optional<Presence> presence = keyringPresence(_limit);
        if (!presence) {
            unavailable(noAnswerText());
        }
        if (!presence->anyRunning) {
            unavailable(notRunningText());
        }
        if (presence->secretServiceRunning) {
            const std::optional<EntryState> entry = secretServiceEntry(_limit, _service, key);
            if (!entry || *entry == EntryState::Unknown) {
                unavailable(noAnswerText());
            }
            if (*entry == EntryState::Locked) {
                unavailable(lockedText());
            }
        }
    }
    const std::optional<JobAnswer> answer = runJob(_limit, Kind::Read, _service, key);
    if (answer && answer->error == QKeychain::NoError) {
        remember(key, answer->text);
        return answer->text;
    }
    if (answer && answer->error == QKeychain::EntryNotFound) {
        if (const std::optional<QString> reason = hiddenEntryReason(key)) {
            unavailable(*reason);
        }
        throw std::runtime_error("keyring: no such entry");
    }
    if (answer && noKeyringAtAll()) {
        // The keyring that holds it is not there (yet): it may start later.
        unavailable(notRunningText());
    }
    unavailable(failureReason(answer));
}

QString KeyringSecretProtector::takeWarning() {
    QMutexLocker lock(&_mutex);
    if (!_warningOwed) {
        return {};
    }
    _warningOwed = false;
    _warned = true;
    return plainStorageWarning();
}

} // namespace tidewick
