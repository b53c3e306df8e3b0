#pragma once

// The system's suspend and resume on Windows, without Qt: a message-only window of the calling
// thread that is signed up for the suspend and resume notifications (a message-only window gets no
// broadcasts, so it asks for them by name), and the reading of its WM_POWERBROADCAST messages. Its
// messages are handled by whatever message loop the thread runs.

#include <windows.h>

#include <functional>
#include <optional>

namespace tidewick::win32 {

enum class PowerChange {
    Suspending,
    Resumed,
};

// What a window message says of the system's power: a resume (automatic, or by the user), a
// suspend, or nothing.
std::optional<PowerChange> powerChangeOf(UINT message, WPARAM wParam);

class PowerEventWindow {
public:
    explicit PowerEventWindow(std::function<void(PowerChange)> onChange);
    ~PowerEventWindow();
    PowerEventWindow(const PowerEventWindow&) = delete;
    PowerEventWindow& operator=(const PowerEventWindow&) = delete;

    // The window, or null when it could not be made (then error() says why).
    HWND window() const { return _window; }
    // Signed up for the suspend and resume notifications.
    bool notified() const { return _notification != nullptr; }
    // The system error of the step that failed (0 when none did).
    DWORD error() const { return _error; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::function<void(PowerChange)> _onChange;
    HWND _window = nullptr;
    HPOWERNOTIFY _notification = nullptr;
    DWORD _error = 0;
};

} // namespace tidewick::win32
