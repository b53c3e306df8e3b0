#pragma once

// Tells whether the control that has the keyboard focus is known to be editable. Qt-free.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace tidewick::win32 {

struct EditableFocusResult {
    bool editable = false;
    std::wstring reason{}; // Chinese, shown in the message status

    bool operator==(const EditableFocusResult&) const = default;
};

// The user32 functions the detector uses; tests replace them to reach every branch.
struct FocusApi {
    std::function<HWND()> getForegroundWindow;
    std::function<DWORD(HWND, LPDWORD)> getWindowThreadProcessId;
    std::function<BOOL(DWORD, GUITHREADINFO*)> getGUIThreadInfo;
    std::function<int(HWND, LPWSTR, int)> getClassName;

    static FocusApi system();
};

// Class names of controls known to accept pasted text (compared lower-cased).
bool isEditableClass(std::wstring_view className);

// Inspects the focus of this moment. Never throws for a Windows failure: each one becomes a result
// with editable = false and its reason.
EditableFocusResult detectEditableFocus(const FocusApi& api);
EditableFocusResult detectEditableFocus();

// Where keys would go right now: the foreground window and its thread's focused control (null where
// Windows does not tell).
struct FocusTarget {
    HWND foreground = nullptr;
    HWND focus = nullptr;

    bool operator==(const FocusTarget&) const = default;
};
FocusTarget currentFocusTarget(const FocusApi& api);

} // namespace tidewick::win32
