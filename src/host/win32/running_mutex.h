#pragma once

// While the program runs it holds a named mutex of the user's session, whatever its state folder,
// its window or its title: the installer and the uninstaller open it to learn that the program's
// files are in use (./package reads the name from here). The mutex only marks the running program;
// one instance per state folder is the application's own lock (app/single_instance.h).

#include <windows.h>

namespace tidewick::win32 {

inline constexpr wchar_t runningMutexName[] = L"Local\\Tidewick.DesktopReceiver.Running";

// Opens (or creates) the mutex without owning it. The handle is left open on purpose: Windows
// closes it when the process ends, also when it is killed, so the mark never outlives the program.
// A failure only costs the installer's check.
inline HANDLE holdRunningMutex() {
    return CreateMutexW(nullptr, FALSE, runningMutexName);
}

} // namespace tidewick::win32
