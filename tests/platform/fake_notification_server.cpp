/*
 * Plays the notification service on the session bus: calls to the exported slots are recorded, and
 * clicks and closes go out as signals. start() makes the object and the name available and stop()
 * withdraws both, while the record, the capabilities and the id counter live on through a restart.
 */
#include "fake_notification_server.h"

#include <QDBusMessage>

namespace tidewick::test {

namespace {
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString connectionName = QStringLiteral("tidewick-fake-notification-server");
} // namespace

// The connection has a name of its own, apart from the shared sessionBus(), so stopping the server
// leaves that one connected.
FakeNotificationServer::FakeNotificationServer()
    : _connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {}

FakeNotificationServer::~FakeNotificationServer() {
    stop();
    QDBusConnection::disconnectFromBus(connectionName);
}

bool FakeNotificationServer::start() {
    // The object is exported before the name is claimed, so whoever sees the name finds the object
    // behind it.
    return _connection.isConnected() &&
           _connection.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
           _connection.registerService(interface);
}

void FakeNotificationServer::stop() {
    _connection.unregisterService(interface);
    _connection.unregisterObject(path);
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    _connection.send(signal);
}

void FakeNotificationServer::close(uint id, uint reason) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    _connection.send(signal);
}

uint FakeNotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expire_timeout) {
    // The replaced id is only recorded; a replacing call gets a new id too.
    const uint id = _nextId++;
    _calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
}

QStringList FakeNotificationServer::GetCapabilities() {
    return _capabilities;
}

void FakeNotificationServer::CloseNotification(uint id) {
    // In the notification protocol, reason 3 means closed by a CloseNotification call.
    close(id, 3);
}

} // namespace tidewick::test
