/*
 * Shows desktop notifications by calling Notify on the session's notification server, and turns a
 * click on one back into the id its caller gave it. Showing first settles whether the server reads
 * markup in bodies, escapes the body if so, sends it, and stores the server's id beside the
 * caller's. The ActionInvoked signal later looks the server's id up in that list. Setup keeps the
 * application name and any bus error; showing checks the connection again and throws when it is
 * down.
 */
#include "platform/linux/dbus_notification_facility.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace tidewick {

namespace {

const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int notifyTimeoutMs = 10000;
// Bounds _shown: the 201st notification pushes out the oldest pair, and a click on that one is no
// longer reported.
constexpr qsizetype maxTrackedNotifications = 200;

} // namespace

const QString DBusNotificationFacility::serviceName = QStringLiteral("org.freedesktop.Notifications");

DBusNotificationFacility::DBusNotificationFacility(QDBusConnection connection)
    : _connection(std::move(connection)), _appName(DesktopReceiverNotificationService::appName) {
    if (_connection.isConnected()) {
        _connection.connect(serviceName, notificationsPath, notificationsInterface,
                            QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        auto* watcher =
            new QDBusServiceWatcher(serviceName, _connection, QDBusServiceWatcher::WatchForOwnerChange, this);
        // A remembered yes must not outlive its server: a successor that does not read markup
        // would display "&lt;" literally.
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { _markupKnown = false; });
    }
}

QCoro::Task<bool> DBusNotificationFacility::setup(QString appName, QString shortcutPolicy) {
    Q_UNUSED(shortcutPolicy); // nothing to register on this desktop
    _appName = appName;
    // A missing bus is returned as false, not thrown; the text stored here is what show throws if
    // it is called anyway.
    if (!_connection.isConnected()) {
        _setupError = QStringLiteral("D-Bus 会话总线不可用：") + _connection.lastError().message();
        co_return false;
    }
    _setupError.clear();
    co_return true;
}

QCoro::Task<bool> DBusNotificationFacility::_serverReadsMarkup() {
    if (_markupKnown)
        co_return true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, notificationsPath, notificationsInterface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await _connection.asyncCall(call, notifyTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Unknown: taken as markup, so that a received text is never rendered as such.
        co_return true;
    }
    // Reached only with a usable reply. A failed or empty one leaves the flag as it was, so the
    // next notification asks again.
    _markupKnown = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    co_return _markupKnown;
}

QString DBusNotificationFacility::escapeBodyMarkup(const QString& body) {
    QString out;
    out.reserve(body.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c".
    for (const QChar c : body) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QCoro::Task<void> DBusNotificationFacility::show(SystemNotification notification) {
    if (!_connection.isConnected()) {
        throw NotificationException(_setupError.isEmpty() ? QStringLiteral("D-Bus 会话总线不可用：") +
                                                                _connection.lastError().message()
                                                          : _setupError);
    }
    // The body carries text received from the phone: a server that reads markup in bodies would
    // otherwise render its tags, entities, links and images. Asked again whenever the notification
    // server may have been replaced meanwhile.
    const bool markup = co_await _serverReadsMarkup();
    const QString body = markup ? escapeBodyMarkup(notification.body) : notification.body;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, notificationsPath, notificationsInterface,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    if (notification.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Id 0 asks for a new notification instead of replacing one, and -1 leaves the display time to
    // the server. Actions go as pairs of key and label; "default" is the one invoked by clicking
    // the notification itself.
    call << _appName << uint(0) << QString() << notification.title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << hints << int(-1);
    const QDBusMessage reply = co_await _connection.asyncCall(call, notifyTimeoutMs);
    // A call that times out also yields an error message, so a server silent for 10 seconds ends
    // here.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw NotificationException(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    const QList<QVariant> values = reply.arguments();
    // The returned id is the only link from a later click to notification.id, so a reply without
    // one counts as a failure.
    if (values.isEmpty() || !values.first().canConvert<uint>())
        throw NotificationException(QStringLiteral("通知服务的应答无效"));
    // Closed notifications stay clickable in some notification lists, so the newest ones are kept.
    _shown.append({values.first().toUInt(), notification.id});
    // Each call appends one pair, so removing one is enough to keep the bound.
    if (_shown.size() > maxTrackedNotifications)
        _shown.removeFirst();
}

void DBusNotificationFacility::onActionInvoked(uint serverId, const QString& actionKey) {
    Q_UNUSED(actionKey); // the default action is the only one
    // An id not in the list, such as one already dropped, falls through and reports nothing.
    for (const auto& [shownServerId, id] : std::as_const(_shown)) {
        if (shownServerId == serverId) {
            reportClick(id);
            return;
        }
    }
}

std::shared_ptr<NotificationFacility> platformNotificationFacility() {
    // Built on the first call and held for the rest of the process, so callers share one list of
    // shown notifications.
    static std::shared_ptr<NotificationFacility> facility = std::make_shared<DBusNotificationFacility>();
    return facility;
}

} // namespace tidewick
