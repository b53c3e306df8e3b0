#pragma once

// The application user model id of the program: Windows files its notifications, taskbar button and
// jump list under it. The installer's Start-menu shortcut carries the same id (./package reads it
// from here), so that the program started from the shortcut, from the Run key at login or from an
// unpacked zip is one application to Windows.

#include <windows.h>

#include <shobjidl.h>

namespace tidewick::win32 {

inline constexpr wchar_t appUserModelId[] = L"Tidewick.DesktopReceiver";

// Gives this process the id; called before the first window is made. A failure leaves the id that
// Windows derives from the executable's path.
inline void setProcessAppUserModelId() {
    SetCurrentProcessExplicitAppUserModelID(appUserModelId);
}

} // namespace tidewick::win32
