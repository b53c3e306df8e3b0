#include "platform/desktop_environment.h"

namespace tidewick {

DesktopEnvironment DesktopEnvironment::current() {
    return fromEnvironment(QProcessEnvironment::systemEnvironment());
}

DesktopEnvironment DesktopEnvironment::fromEnvironment(const QProcessEnvironment& environment) {
    DesktopEnvironment snapshot;
    snapshot._clipboardBackend = environment.value(QStringLiteral("TIDEWICK_CLIPBOARD_BACKEND")).trimmed();
    snapshot._ydotoolSocket = environment.value(QStringLiteral("TIDEWICK_YDOTOOL_SOCKET")).trimmed();
    snapshot._display = environment.value(QStringLiteral("DISPLAY"));
    snapshot._waylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    snapshot._sessionType = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    return snapshot;
}

bool DesktopEnvironment::isWaylandSession() const {
    return !_waylandDisplay.trimmed().isEmpty() ||
           _sessionType.trimmed().compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QString DesktopEnvironment::sessionTypeLabel() const {
    if (const QString type = _sessionType.trimmed().toLower(); !type.isEmpty())
        return type;
    if (!_waylandDisplay.trimmed().isEmpty())
        return QStringLiteral("wayland");
    if (!_display.trimmed().isEmpty())
        return QStringLiteral("x11");
    return QStringLiteral("未知");
}

} // namespace tidewick
