#pragma once

// The mandatory integrity level of processes: a program cannot send keys to a window of a process that
// runs at a higher level than its own (an elevated, "run as administrator" program). Qt-free.

#include <windows.h>

#include <functional>
#include <optional>

namespace tidewick::win32 {

// The integrity levels as the relative identifier of the token's label (SECURITY_MANDATORY_*_RID).
struct IntegrityApi {
    // The level of the process that owns the window; none when it cannot be read.
    std::function<std::optional<DWORD>(HWND)> windowProcessLevel;
    // The level of this process; none when it cannot be read.
    std::function<std::optional<DWORD>()> ownLevel;

    static IntegrityApi system();
};

// True when the window belongs to a process of a higher level than ours. A level that cannot be read
// counts as not higher: the keys are then sent as always.
bool runsAboveUs(HWND window, const IntegrityApi& api);

} // namespace tidewick::win32
