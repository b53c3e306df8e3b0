#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace tidewick {

// What the desktop's remote-desktop portal offers, read without asking the user anything.
struct RemoteDesktopPortalInfo {
    bool available = false; // the portal answers and offers a keyboard device
    uint version = 0;       // the interface version; 2 and later keep a granted permission (restore token)
    QString error;          // why it is not available
};

// Key events through the freedesktop remote-desktop portal (org.freedesktop.portal.RemoteDesktop),
// the way GNOME and KDE let a program send keys on Wayland. The first delivery opens a session for a
// keyboard device; the desktop asks the user once. Where the portal can keep the permission, the
// restore token it hands back is kept in a file of the receiver's state folder (owner-only) and offered
// on the next start, so that the question is not asked again. The token is never logged.
class RemoteDesktopPortal final : public QObject {
    Q_OBJECT
public:
    static const QString serviceName;   // org.freedesktop.portal.Desktop
    static const QString objectPath;    // /org/freedesktop/portal/desktop
    static const QString interfaceName; // org.freedesktop.portal.RemoteDesktop

    struct Settings {
        QString tokenPath;                               // "" keeps no token
        std::chrono::milliseconds consentLimit{120'000}; // how long the user may take to answer
        std::chrono::milliseconds callLimit{10'000};     // any other portal call
        bool persist = true;                             // ask the portal to keep the permission (version 2+)
    };

    RemoteDesktopPortal(QDBusConnection bus, Settings settings);
    ~RemoteDesktopPortal() override;

    // Reads AvailableDeviceTypes and version; never asks the user.
    static QCoro::Task<RemoteDesktopPortalInfo>
    probe(QDBusConnection bus, std::chrono::milliseconds limit = std::chrono::seconds(3));

    // Opens the keyboard session unless one is open; throws DeliveryException when the user declines,
    // the question times out or the portal fails.
    QCoro::Task<void> ensureSession();
    // One key event by keysym (press or release); throws DeliveryException when the portal refuses.
    QCoro::Task<void> notifyKeysym(quint32 keysym, bool pressed);
    // Whether a session is open.
    bool hasSession() const { return !_session.path().isEmpty(); }
    // Closes the session (the desktop stops showing that the program controls the keyboard).
    void close();

private Q_SLOTS:
    void onSessionClosed();

private:
    struct Response {
        uint code = 2; // 0 granted, 1 declined by the user, 2 other failure, 3 no answer in time
        QVariantMap results;
    };
    QCoro::Task<Response> request(QString method, QList<QVariant> arguments, QVariantMap options,
                                  std::chrono::milliseconds limit);
    QString readToken() const;
    void keepToken(const QString& token) const;

    QDBusConnection _bus;
    Settings _settings;
    QDBusObjectPath _session;
    quint64 _nextToken = 0;
};

} // namespace tidewick
