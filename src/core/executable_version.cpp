/*
 * Splits a version text into a display part and a build number, accepting a missing or malformed
 * build.
 */
#include "core/executable_version.h"

#include <QStringList>

namespace tidewick {

DesktopVersionInfo splitProductVersion(const QString& productVersion) {
    const QStringList pieces = productVersion.split(u'+');
    DesktopVersionInfo info;
    info.version = pieces.value(0);
    if (pieces.size() > 1) {
        bool ok = false;
        const qint64 build = pieces.at(1).toLongLong(&ok, 10);
        // Further pieces are ignored: 1.0+7+x gives build 7.
        info.buildNumber = ok ? build : 0;
    }
    return info;
}

} // namespace tidewick
