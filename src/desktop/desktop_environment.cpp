#include "desktop/desktop_environment.h"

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

} // namespace tidewick
