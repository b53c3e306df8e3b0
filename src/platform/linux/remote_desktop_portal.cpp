/*
 * Opens a keyboard session with the desktop's RemoteDesktop portal and sends key events through
 * it. ensureSession() runs CreateSession, SelectDevices and Start in that order, each through
 * request(), which pairs the method call with the Response signal that carries the real answer.
 * The session path in _session is the shared state: notifyKeysym() needs it, and close() or the
 * portal's Closed signal clears it. The coroutines can outlive the object, so they check a
 * QPointer after waiting before they touch members.
 */
#include "platform/linux/remote_desktop_portal.h"

#include "core/delivery_processor.h"
#include "core/owner_only.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tidewick {

using namespace Qt::StringLiterals;

const QString RemoteDesktopPortal::serviceName = u"org.freedesktop.portal.Desktop"_s;
const QString RemoteDesktopPortal::objectPath = u"/org/freedesktop/portal/desktop"_s;
const QString RemoteDesktopPortal::interfaceName = u"org.freedesktop.portal.RemoteDesktop"_s;

namespace {

const QString requestInterface = u"org.freedesktop.portal.Request"_s;
const QString sessionInterface = u"org.freedesktop.portal.Session"_s;
// A bit in the portal's device mask, so it is tested with & and not compared: a mask of 3 includes
// the keyboard, a mask of 2 does not.
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;

} // namespace

// Catches the Response signal of one portal request. The signal may arrive before the call that
// started the request has returned, so the answer is kept until it is read.
class PortalRequestWatch final : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint code = 2;
    QVariantMap results;

Q_SIGNALS:
    void responded();

public Q_SLOTS:
    void onResponse(uint responseCode, const QVariantMap& responseResults) {
        // The first answer wins. The watch may be connected to two paths at once, and a second
        // signal must not overwrite what is about to be read.
        if (answered)
            return;
        answered = true;
        code = responseCode;
        results = responseResults;
        Q_EMIT responded();
    }
};

RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus, Settings settings)
    : _bus(std::move(bus)), _settings(std::move(settings)) {}

RemoteDesktopPortal::~RemoteDesktopPortal() {
    close();
}

QCoro::Task<RemoteDesktopPortalInfo> RemoteDesktopPortal::probe(QDBusConnection bus,
                                                                std::chrono::milliseconds limit) {
    RemoteDesktopPortalInfo info;
    if (!bus.isConnected()) {
        info.error = u"没有 D-Bus 会话总线"_s;
        co_return info;
    }
    // Both reads get the full limit, so the probe can take up to twice as long. The captured bus
    // is the coroutine's own parameter and lives until it ends.
    const auto read = [&](const QString& property) {
        QDBusMessage get = QDBusMessage::createMethodCall(serviceName, objectPath,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << interfaceName << property;
        return bus.asyncCall(get, int(limit.count()));
    };
    QDBusPendingCall typesCall = read(u"AvailableDeviceTypes"_s);
    const QDBusMessage types = co_await qCoro(typesCall).waitForFinished();
    if (types.type() != QDBusMessage::ReplyMessage || types.arguments().isEmpty()) {
        info.error = u"桌面没有提供远程桌面门户（"_s + types.errorMessage() + u"）"_s;
        co_return info;
    }
    const uint devices = types.arguments().first().value<QDBusVariant>().variant().toUInt();
    QDBusPendingCall versionCall = read(u"version"_s);
    const QDBusMessage version = co_await qCoro(versionCall).waitForFinished();
    // A missing version is no error: the field keeps its default and the keyboard check still
    // decides.
    if (version.type() == QDBusMessage::ReplyMessage && !version.arguments().isEmpty())
        info.version = version.arguments().first().value<QDBusVariant>().variant().toUInt();
    if (!(devices & keyboardDevice)) {
        info.error = u"远程桌面门户不提供键盘设备"_s;
        co_return info;
    }
    info.available = true;
    co_return info;
}

QCoro::Task<RemoteDesktopPortal::Response> RemoteDesktopPortal::request(QString method,
                                                                        QList<QVariant> arguments,
                                                                        QVariantMap options,
                                                                        std::chrono::milliseconds limit) {
    // The request object's path follows from our bus name and the token we choose, so the answer can be
    // listened for before the call is made.
    const QString token = u"tidewick%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++_nextToken);
    // The portal builds the path from the unique bus name without its colon and with dots turned
    // into underscores: ":1.42" becomes "1_42", so the first request of process 4711 listens on
    // ".../request/1_42/tidewick4711_1".
    QString sender = _bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString predicted = u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/' + token;
    options.insert(u"handle_token"_s, token);

    auto watch = std::make_unique<PortalRequestWatch>();
    const auto listen = [&](const QString& path) {
        _bus.connect(serviceName, path, requestInterface, u"Response"_s, watch.get(),
                     SLOT(onResponse(uint, QVariantMap)));
    };
    const auto stopListening = [&](const QString& path) {
        _bus.disconnect(serviceName, path, requestInterface, u"Response"_s, watch.get(),
                        SLOT(onResponse(uint, QVariantMap)));
    };
    listen(predicted);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    // The options map is the last argument of each portal method called here, so callers pass only
    // what comes before it: nothing for CreateSession, the session and a parent window for Start.
    arguments.append(options);
    call.setArguments(arguments);
    QDBusPendingCall pending = _bus.asyncCall(call, int(_settings.callLimit.count()));
    // The object may be destroyed during either wait below. The watch is owned by the coroutine,
    // not by this object, and stays valid.
    QPointer<RemoteDesktopPortal> self(this);
    const QDBusMessage reply = co_await qCoro(pending).waitForFinished();
    if (!self)
        throw DeliveryException(u"远程桌面门户会话已结束"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(predicted);
        throw DeliveryException(u"远程桌面门户调用失败 "_s + method + u"："_s + reply.errorMessage());
    }
    const QString handle = reply.arguments().first().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != predicted)
        listen(handle); // an older portal chose its own path
    // When the signal came before the method reply, responded() has already been emitted, and
    // waiting for it now would use up the whole limit for nothing.
    if (!watch->answered)
        co_await qCoro(watch.get(), &PortalRequestWatch::responded, limit);
    if (!self)
        throw DeliveryException(u"远程桌面门户会话已结束"_s);
    stopListening(predicted);
    if (!handle.isEmpty() && handle != predicted)
        stopListening(handle);
    Response response;
    // The flag decides, not the result of the wait, so an expired limit is recognised by the
    // answer still being absent.
    if (!watch->answered) {
        // Take the question off the screen: an answer that comes later must not open a session.
        _bus.call(QDBusMessage::createMethodCall(serviceName, handle.isEmpty() ? predicted : handle,
                                                 requestInterface, u"Close"_s),
                  QDBus::NoBlock);
        // Not a code of the portal, whose own are 0 to 2; ensureSession() turns it into its "no
        // answer" messages.
        response.code = 3; // no answer in time
        co_return response;
    }
    response.code = watch->code;
    response.results = watch->results;
    co_return response;
}

QCoro::Task<void> RemoteDesktopPortal::ensureSession() {
    // An open session is reused, so the user is not asked again for each delivery.
    if (hasSession())
        co_return;
    QPointer<RemoteDesktopPortal> self(this);
    const auto failed = [](const QString& step, uint code) {
        if (code == 3)
            return DeliveryException(u"远程桌面门户没有回应（"_s + step + u"）"_s);
        return DeliveryException(u"远程桌面门户拒绝了请求（"_s + step + u"，代码 "_s + QString::number(code) +
                                 u"）"_s);
    };

    const QString sessionToken =
        u"tidewick_session%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++_nextToken);
    // (Arguments are built before each co_await: GCC 12 cannot keep an initializer list alive across one.)
    const QVariantMap createOptions{{u"session_handle_token"_s, sessionToken}};
    const Response created =
        co_await request(u"CreateSession"_s, QList<QVariant>(), createOptions, _settings.callLimit);
    if (created.code != 0)
        throw failed(u"创建会话"_s, created.code);
    const QString sessionPath = created.results.value(u"session_handle"_s).toString();
    if (sessionPath.isEmpty())
        throw DeliveryException(u"远程桌面门户没有返回会话"_s);
    // Set before the next steps, so that close() has a session to end when one of them fails; this
    // is why the try block begins only after it.
    _session = QDBusObjectPath(sessionPath);
    _bus.connect(serviceName, sessionPath, sessionInterface, u"Closed"_s, this, SLOT(onSessionClosed()));

    try {
        QVariantMap select{{u"types"_s, QVariant::fromValue(keyboardDevice)}};
        if (_settings.persist) {
            select.insert(u"persist_mode"_s, QVariant::fromValue(persistUntilRevoked));
            // Without a stored token the option is left out and the desktop asks the user; with
            // one it may restore the earlier consent.
            if (const QString token = readToken(); !token.isEmpty())
                select.insert(u"restore_token"_s, token);
        }
        const QList<QVariant> selectArguments{QVariant::fromValue(_session)};
        const Response selected =
            co_await request(u"SelectDevices"_s, selectArguments, select, _settings.callLimit);
        if (selected.code != 0)
            throw failed(u"选择键盘设备"_s, selected.code);

        const QList<QVariant> startArguments{QVariant::fromValue(_session), QString()};
        // Start waits for the user to answer a dialog, hence consentLimit instead of callLimit.
        // The empty string before it means that there is no parent window.
        const Response started =
            co_await request(u"Start"_s, startArguments, QVariantMap(), _settings.consentLimit);
        if (started.code == 1)
            throw DeliveryException(
                u"用户拒绝了远程桌面授权，无法自动粘贴；内容已复制到剪贴板，请手动粘贴"_s);
        if (started.code == 3)
            throw DeliveryException(u"等待远程桌面授权超时，无法自动粘贴；内容已复制到剪贴板，请手动粘贴"_s);
        if (started.code != 0)
            throw failed(u"开始会话"_s, started.code);
        // Success alone is not enough, as the granted devices are reported separately and may lack
        // the keyboard.
        if (!(started.results.value(u"devices"_s).toUInt() & keyboardDevice))
            throw DeliveryException(u"远程桌面授权不含键盘，无法自动粘贴；内容已复制到剪贴板，请手动粘贴"_s);
        // A restore token is good for one use, so the one from this answer has to replace the
        // stored one.
        if (const QString token = started.results.value(u"restore_token"_s).toString(); !token.isEmpty())
            keepToken(token);
    } catch (...) {
        // A half-prepared session must not stay in _session, or the next ensureSession() would
        // take it for a usable one. If the object is gone, its destructor has closed the session
        // already.
        if (self)
            close();
        throw;
    }
}

QCoro::Task<void> RemoteDesktopPortal::notifyKeysym(quint32 keysym, bool pressed) {
    // Does not open a session itself: ensureSession() has to have completed before.
    if (!hasSession())
        throw DeliveryException(u"远程桌面会话已关闭"_s);
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, u"NotifyKeyboardKeysym"_s);
    // The portal expects the keysym as a signed integer and the state as 1 for pressed, 0 for
    // released. Press and release are separate calls, so a caller has to send both.
    call << QVariant::fromValue(_session) << QVariantMap() << int(keysym) << uint(pressed ? 1 : 0);
    QDBusPendingCall pending = _bus.asyncCall(call, int(_settings.callLimit.count()));
    QPointer<RemoteDesktopPortal> self(this);
    const QDBusMessage reply = co_await qCoro(pending).waitForFinished();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A session the desktop no longer honours is opened afresh by the next delivery.
        if (self)
            close();
        throw DeliveryException(u"模拟按键失败 keysym=0x"_s + QString::number(keysym, 16) + u"："_s +
                                reply.errorMessage());
    }
}

void RemoteDesktopPortal::close() {
    if (!hasSession())
        return;
    const QString path = _session.path();
    // Cleared before anything is sent, which makes a second close() return at once. The path is
    // copied first because the disconnect and the Close call still need it.
    _session = QDBusObjectPath();
    _bus.disconnect(serviceName, path, sessionInterface, u"Closed"_s, this, SLOT(onSessionClosed()));
    // Sent without waiting for a reply, so the destructor does not block on the portal.
    if (_bus.isConnected())
        _bus.call(QDBusMessage::createMethodCall(serviceName, path, sessionInterface, u"Close"_s),
                  QDBus::NoBlock);
}

// The desktop has ended the session itself, so no Close is sent; forgetting the path is enough for
// the next ensureSession() to open a new one.
void RemoteDesktopPortal::onSessionClosed() {
    const QString path = _session.path();
    _session = QDBusObjectPath();
    if (!path.isEmpty())
        _bus.disconnect(serviceName, path, sessionInterface, u"Closed"_s, this, SLOT(onSessionClosed()));
}

// A missing or unreadable file gives an empty string, the same as no token. At most 4096 bytes are
// read, and surrounding whitespace is dropped.
QString RemoteDesktopPortal::readToken() const {
    if (_settings.tokenPath.isEmpty())
        return {};
    QFile file(_settings.tokenPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

void RemoteDesktopPortal::keepToken(const QString& token) const {
    // Written owner-only from the first byte, then moved over the old file; a failure keeps the old one
    // and only means the desktop asks again at the next start.
    if (_settings.tokenPath.isEmpty())
        return;
    makeOwnerOnlyFolder(QFileInfo(_settings.tokenPath).absolutePath());
    const QByteArray target = QFile::encodeName(_settings.tokenPath);
    // In the same folder as the target, so that the rename stays within one file system and
    // replaces the old file in one step.
    const QByteArray temporary = target + ".new";
    // O_NOFOLLOW makes the open fail when the temporary name is a symbolic link, instead of
    // writing to wherever it points.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A leftover of an interrupted write keeps its own mode through O_TRUNC.
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        return;
    }
    const QByteArray bytes = token.toUtf8();
    // A short write counts as a failure. The fsync comes before the rename, so that the final name
    // does not come to stand for data that has not reached the disk.
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // After a failed write the rename is not tried, and the old token file remains as it was.
    if (!written || std::rename(temporary.constData(), target.constData()) != 0)
        ::unlink(temporary.constData());
}

} // namespace tidewick

#include "remote_desktop_portal.moc"
