#include "platform/linux/portal_color_scheme_watcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace tidewick {

const QString PortalColorSchemeWatcher::serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalColorSchemeWatcher::objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalColorSchemeWatcher::interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
const QString PortalColorSchemeWatcher::appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString PortalColorSchemeWatcher::colorSchemeKey = QStringLiteral("color-scheme");

namespace {
// A portal that is being started by the bus may take a moment; the theme simply follows later.
constexpr int readTimeoutMs = 10000;
} // namespace

PortalColorSchemeWatcher::PortalColorSchemeWatcher(QDBusConnection connection, QObject* parent)
    : ColorSchemeWatcher(parent), _connection(std::move(connection)) {}

void PortalColorSchemeWatcher::start() {
    if (!_connection.isConnected()) {
        return;
    }
    // The whole message: a slot with typed arguments fails to connect while QDBusVariant has not
    // been used in the process yet.
    _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QDBusMessage)));
    // Read answers the value wrapped in one more variant than ReadOne; it is the one every portal
    // version has, and preferenceOf unwraps either form.
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    auto* pending = new QDBusPendingCallWatcher(_connection.asyncCall(call, readTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        _readAnswered = true;
        const QDBusMessage reply = done->reply();
        // No portal, or a portal without the setting: the preference stays unknown.
        if (_changeHeard || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return;
        }
        setPreference(preferenceOf(reply.arguments().constFirst()));
    });
}

ColorSchemePreference PortalColorSchemeWatcher::preferenceOf(const QVariant& value) {
    QVariant inner = value;
    for (int depth = 0; depth < 4 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // The setting is a uint32; anything else says nothing.
    switch (inner.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        break;
    default:
        return ColorSchemePreference::Unknown;
    }
    switch (inner.toLongLong()) {
    case 1:
        return ColorSchemePreference::Dark;
    case 2:
        return ColorSchemePreference::Light;
    default:
        return ColorSchemePreference::Unknown;
    }
}

void PortalColorSchemeWatcher::onSettingChanged(const QDBusMessage& signal) {
    const QList<QVariant> args = signal.arguments();
    if (args.size() < 3 || args[0].toString() != appearanceNamespace ||
        args[1].toString() != colorSchemeKey) {
        return;
    }
    _changeHeard = true;
    setPreference(preferenceOf(args[2]));
}

} // namespace tidewick
