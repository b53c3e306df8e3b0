#include "desktop/keyring_secret_protector.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <future>
#include <memory>
#include <stdexcept>

namespace tidewick {

using namespace Qt::StringLiterals;

namespace {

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

bool reachedKeyring(QKeychain::Error error) {
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

} // namespace

KeyringSecretProtector::KeyringSecretProtector(QString service, QString key, std::chrono::milliseconds limit)
    : _service(std::move(service)), _key(std::move(key)), _limit(limit) {}

QString KeyringSecretProtector::plainStorageWarning() {
    return u"未找到可用的系统密钥环，终端凭据以明文保存在仅当前用户可读的 agent.json 中"_s;
}

KeyringSecretProtector::Answer KeyringSecretProtector::run(Kind kind, const QString& key,
                                                           const QString& text) const {
    {
        QMutexLocker lock(&_mutex);
        if (_stalled) {
            return {false, false, QString(), u"系统密钥环无响应"_s};
        }
    }
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    const QString service = _service;
    QMetaObject::invokeMethod(
        keyringContext(),
        [kind, key, text, service, promise]() {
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
            QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* done) {
                Answer answer;
                answer.ok = done->error() == QKeychain::NoError;
                answer.reached = reachedKeyring(done->error());
                answer.error = done->errorString();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && answer.ok) {
                    answer.text = read->textData();
                }
                promise->set_value(answer);
            });
            job->start();
        },
        Qt::QueuedConnection);

    if (future.wait_for(_limit) != std::future_status::ready) {
        QMutexLocker lock(&_mutex);
        _stalled = true;
        _reachable = false;
        return {false, false, QString(), u"系统密钥环无响应"_s};
    }
    Answer answer = future.get();
    QMutexLocker lock(&_mutex);
    _reachable = answer.reached;
    return answer;
}

void KeyringSecretProtector::notePlainStorage() const {
    QMutexLocker lock(&_mutex);
    if (!_warned) {
        _warningOwed = true;
    }
}

QString KeyringSecretProtector::protect(const QString& plain) {
    if (plain.isEmpty()) {
        // Unpaired: nothing of the old credential stays behind in the keyring.
        run(Kind::Delete, _key);
        return plain;
    }
    const Answer answer = run(Kind::Write, _key, plain);
    if (!answer.ok) {
        notePlainStorage();
        return plain;
    }
    return markerPrefix.toString() + _key;
}

bool KeyringSecretProtector::isProtected(const QString& stored) const {
    if (stored.startsWith(markerPrefix)) {
        return true;
    }
    if (!stored.isEmpty()) {
        bool known = false;
        {
            QMutexLocker lock(&_mutex);
            known = _reachable.has_value();
        }
        if (!known) {
            // A probe for an entry that does not exist: "no such entry" still means the keyring answered.
            run(Kind::Read, _key + u"#probe"_s);
        }
        QMutexLocker lock(&_mutex);
        if (!_reachable.value_or(false) && !_warned) {
            _warningOwed = true;
        }
    }
    return false;
}

QString KeyringSecretProtector::unprotect(const QString& stored) {
    const QString key = stored.mid(markerPrefix.size());
    if (!stored.startsWith(markerPrefix) || key.isEmpty()) {
        throw std::runtime_error("not a keyring marker");
    }
    const Answer answer = run(Kind::Read, key);
    if (!answer.ok) {
        throw std::runtime_error(("keyring: " + answer.error).toStdString());
    }
    return answer.text;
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
