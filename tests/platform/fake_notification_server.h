#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tidewick::test {

// A freedesktop notification server of our own for tests on a private session bus (scripts/with-dbus):
// records every Notify call and can report a click (ActionInvoked) or a close.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    FakeNotificationServer();
    ~FakeNotificationServer() override;

    // Takes the well-known name on a connection of its own; false when that failed.
    bool start();
    void stop();

    const QList<Call>& calls() const { return _calls; }
    // What GetCapabilities answers ("actions" and "body" unless told otherwise).
    void setCapabilities(QStringList capabilities) { _capabilities = std::move(capabilities); }
    void invokeAction(uint id, const QString& actionKey);
    void close(uint id, uint reason);

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection _connection;
    QList<Call> _calls;
    QStringList _capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    uint _nextId = 1;
};

} // namespace tidewick::test
