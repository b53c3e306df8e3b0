#pragma once

// The steps of one delivery on Windows: clipboard write, focus inspection, paste chord and Enter.
// Qt-free; the receiver's WindowsDeliveryProcessor runs them with non-blocking waits in between.

#include "desktop/win32/clipboard_writer.h"
#include "desktop/win32/editable_focus.h"
#include "desktop/win32/key_sender.h"

#include <functional>
#include <string>

namespace tidewick::win32 {

inline constexpr int pasteDelayMs = 80; // before the paste chord
inline constexpr int enterDelayMs = 40; // before Enter

struct WindowsDeliveryOptions {
    std::wstring pasteShortcut{};
    bool autoEnter = false;
    bool manualCopy = false;
};

struct WindowsDeliveryOutcome {
    bool clipboardWritten = false;
    bool manualCopy = false;
    bool focusUncertain = false;
    std::wstring detail{};

    bool operator==(const WindowsDeliveryOutcome&) const = default;
};

struct Win32DeliveryApis {
    ClipboardApi clipboard;
    FocusApi focus;
    SendInputFunction sendInput;

    static Win32DeliveryApis system();
};

// What happens before the first wait.
struct PreparedDelivery {
    WindowsDeliveryOutcome outcome; // the result once the keys (if any) are sent
    bool sendKeys = false;
};

// Blank text: the empty outcome, nothing written. Otherwise writes the clipboard (throws DeliveryError),
// answers manual-copy mode, or inspects the focus of this moment for the keys that follow.
PreparedDelivery prepareDelivery(const std::wstring& text, bool manualCopy, const Win32DeliveryApis& apis);

// The whole delivery with a blocking wait; used by tests and benchmarks.
WindowsDeliveryOutcome deliverText(const std::wstring& text, const WindowsDeliveryOptions& options,
                                   const Win32DeliveryApis& apis, const std::function<void(int)>& wait);

} // namespace tidewick::win32
