#pragma once

// The desktop's colour scheme on Linux, from the freedesktop portal's settings
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key "color-scheme":
// 0 no preference, 1 prefer dark, 2 prefer light): read once when started, then followed through
// the portal's SettingChanged signal. Without a portal on the bus the preference stays Unknown.

#include "platform/color_scheme_watcher.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tidewick {

class PortalColorSchemeWatcher final : public ColorSchemeWatcher {
    Q_OBJECT
public:
    static const QString serviceName;         // org.freedesktop.portal.Desktop
    static const QString objectPath;          // /org/freedesktop/portal/desktop
    static const QString interfaceName;       // org.freedesktop.portal.Settings
    static const QString appearanceNamespace; // org.freedesktop.appearance
    static const QString colorSchemeKey;      // color-scheme

    explicit PortalColorSchemeWatcher(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    // Subscribes to the changes and asks for the current value (its answer arrives later).
    void start();
    // The first read has been answered (with a value or an error).
    bool readAnswered() const { return _readAnswered; }

    // The preference of a color-scheme value (a number, possibly wrapped in D-Bus variants).
    static ColorSchemePreference preferenceOf(const QVariant& value);

private Q_SLOTS:
    // SettingChanged(namespace, key, value).
    void onSettingChanged(const QDBusMessage& signal);

private:
    QDBusConnection _connection;
    // A change heard before the first read's answer wins over that (older) answer.
    bool _changeHeard = false;
    bool _readAnswered = false;
};

} // namespace tidewick
