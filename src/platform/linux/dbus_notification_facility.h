#pragma once

#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>

namespace tidewick {

// freedesktop notifications over D-Bus: Notify with a default action; ActionInvoked on one of ours
// is reported as a click on it. The body is sent as plain text: escaped when the server reads
// markup in bodies ("body-markup" among its capabilities).
class DBusNotificationFacility final : public QObject, public NotificationFacility {
    Q_OBJECT
public:
    static const QString serviceName; // org.freedesktop.Notifications

    explicit DBusNotificationFacility(QDBusConnection connection = QDBusConnection::sessionBus());

    QCoro::Task<bool> setup(QString appName, QString shortcutPolicy) override;
    QCoro::Task<void> show(SystemNotification notification) override;

    // The body as markup that shows it literally (&, < and > as entities; quotes matter only inside
    // tags, and there are none).
    static QString escapeBodyMarkup(const QString& body);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);

private:
    // Whether the server renders markup in bodies; true when it cannot say.
    QCoro::Task<bool> _serverReadsMarkup();

    QDBusConnection _connection;
    // Set once the running server said it renders markup; forgotten when another program takes
    // over the notification service. (A "no" is asked again each time: escaping for a server that
    // turns out to read markup is always safe, the other way round is not.)
    bool _markupKnown = false;
    QString _appName;
    QString _setupError;
    QList<QPair<uint, QString>> _shown; // (server id, our id), newest last
};

} // namespace tidewick
