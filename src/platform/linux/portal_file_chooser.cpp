/*
 * Decides, before the application object exists, whether Qt shall use its desktop-portal theme,
 * and does so by setting an environment variable that Qt reads at startup. The cheap checks of the
 * environment and the plugin folders come first; the D-Bus question, which can block up to the
 * limit, is asked only when they pass.
 */
#include "platform/linux/portal_file_chooser.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

namespace tidewick {

namespace {

bool portalThemeInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : folders) {
        if (QFileInfo::exists(
                QDir(folder).filePath(QStringLiteral("platformthemes/libqxdgdesktopportal.so")))) {
            return true;
        }
    }
    return false;
}

// The file chooser's interface version, 0 when no portal answers in time.
unsigned fileChooserVersion(std::chrono::milliseconds limit) {
    const QString name = QStringLiteral("tidewick-portal-probe");
    unsigned version = 0;
    {
        // A connection under a name of its own, used for this one question. The block around it
        // ends the QDBusConnection object before disconnectFromBus, since the connection closes
        // only when no object refers to it.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
            // Only a portal that runs: one that would have to be started first is not waited for.
            get.setAutoStartService(false);
            const QDBusMessage reply = bus.call(get, QDBus::Block, static_cast<int>(limit.count()));
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // Properties.Get wraps the value in a variant. A value that is no number becomes 0
                // and so counts as no portal.
                version = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return version;
}

} // namespace

bool preferPortalFileChooser(std::chrono::milliseconds limit) {
    // A variable that is set but empty counts as the user's choice too.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME") || !portalThemeInstalled()) {
        return false;
    }
    if (fileChooserVersion(limit) == 0) {
        return false;
    }
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    return true;
}

} // namespace tidewick
