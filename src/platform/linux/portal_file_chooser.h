#pragma once

// The desktop's own file chooser on Linux. Qt shows it through its desktop-portal platform theme,
// which must be chosen before the application object is made, and which then sends every file
// dialog to the portal: it is chosen only when a portal answers on the session bus, so that a
// session without one keeps Qt's own dialog.

#include <chrono>

namespace tidewick {

// Chooses Qt's portal platform theme (QT_QPA_PLATFORMTHEME=xdgdesktopportal) for this process when
// no theme was chosen by the user, Qt's portal theme is installed, and the desktop portal's file
// chooser answers within `limit`. Call before the QApplication is made. True when chosen.
bool preferPortalFileChooser(std::chrono::milliseconds limit);

} // namespace tidewick
