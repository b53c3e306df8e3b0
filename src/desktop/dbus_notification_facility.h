#pragma once

#include "desktop/desktop_notifications.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>

namespace tidewick {

// freedesktop notifications over D-Bus: Notify with a default action; ActionInvoked on one of ours
// is reported as a click on it.
class DBusNotificationFacility final : public QObject, public NotificationFacility {
    Q_OBJECT
public:
    static const QString serviceName; // org.freedesktop.Notifications

    explicit DBusNotificationFacility(QDBusConnection connection = QDBusConnection::sessionBus());

    QCoro::Task<bool> setup(QString appName, QString shortcutPolicy) override;
    QCoro::Task<void> show(SystemNotification notification) override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);

private:
    QDBusConnection _connection;
    QString _appName;
    QString _setupError;
    QList<QPair<uint, QString>> _shown; // (server id, our id), newest last
};

} // namespace tidewick
