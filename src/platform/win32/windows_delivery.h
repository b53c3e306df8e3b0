#pragma once

// The steps of one delivery on Windows: clipboard write, focus inspection, paste chord or typed text, and
// Enter. Qt-free; the receiver's WindowsDeliveryProcessor runs them with non-blocking waits in between.

#include "core/typing_stop.h"
#include "platform/win32/clipboard_writer.h"
#include "platform/win32/editable_focus.h"
#include "platform/win32/integrity_level.h"
#include "platform/win32/key_sender.h"
#include "platform/win32/text_typer.h"

#include <functional>
#include <optional>
#include <string>

namespace tidewick::win32 {

inline constexpr int pasteDelayMs = 80; // before the paste chord
inline constexpr int enterDelayMs = 40; // before Enter

// The file name (without folders) of the program that owns the window; "" when it cannot be asked.
std::wstring systemExecutableOf(HWND window);

// What the delivery tells of the program in front, and what the receiver's paste rules choose for it
// (they are matched outside, so that this code stays Qt-free).
struct WindowsPasteTarget {
    std::wstring focusClass;  // the focused control's class
    std::wstring windowClass; // the foreground window's class
    std::wstring executable;  // the file name of the foreground window's program
};
struct WindowsPasteChoice {
    enum class Kind { CtrlV, CtrlShiftV, ShiftInsert, TypeText, CopyOnly };
    Kind kind = Kind::CtrlShiftV;
    std::wstring note; // for the run log
};

struct WindowsDeliveryOptions {
    std::wstring pasteShortcut{};
    bool autoEnter = false;
    bool manualCopy = false;
    bool typeText = false;                  // type the text instead of the paste chord
    bool keepOutOfClipboardHistory = false; // the private clipboard formats beside the text
    // Asked once the target is known, unless typing was chosen: the chord (or typing, or the clipboard
    // alone) for that program. None: the chord of pasteShortcut.
    std::function<WindowsPasteChoice(const WindowsPasteTarget&)> choosePaste{};
    // When set, the text goes on the clipboard through it, rendered when the target first reads it
    // (for a restore of the previous content after the paste).
    ClipboardOwner* clipboardOwner = nullptr;
};

struct WindowsDeliveryOutcome {
    bool clipboardWritten = false;
    bool manualCopy = false;
    bool focusUncertain = false;
    std::wstring detail{};
    std::wstring pasteNote{}; // the choice's note, when choosePaste was asked

    bool operator==(const WindowsDeliveryOutcome&) const = default;
};

struct Win32DeliveryApis {
    ClipboardApi clipboard;
    FocusApi focus;
    SendInputFunction sendInput;
    KeyStateFunction keyState = systemKeyState();
    IntegrityApi integrity = IntegrityApi::system();
    // The file name of the program that owns a window ("" when Windows does not tell).
    std::function<std::wstring(HWND)> executableOf = systemExecutableOf;
    // A monotonic clock in milliseconds (GetTickCount64); tests replace it to stand for a stalled wait.
    std::function<long long()> milliseconds = [] { return static_cast<long long>(::GetTickCount64()); };

    static Win32DeliveryApis system();
};

// The user-facing texts of a delivery that cannot reach its target.
inline constexpr const char* elevatedTargetError =
    "目标窗口以管理员身份运行，无法自动粘贴；文本已在剪贴板，请手动粘贴";
inline constexpr const char* elevatedTargetReason = "目标窗口以管理员身份运行，无法自动粘贴。";

// A pause the delivery asks for before its next step.
struct DeliveryPause {
    enum class Kind { ClipboardBusy, BeforeKeys, BeforeEnter, ModifierPoll, BetweenBursts };
    Kind kind;
    int ms; // the standard length; the caller may use its own for BeforeKeys and BeforeEnter
};

// One delivery as a sequence of steps with pauses between them:
//   blank text: nothing; otherwise the clipboard, with ClipboardBusy pauses while another program holds
//   it (throws DeliveryError); manual copy ends there;
//   the focus of this moment is inspected and its target (foreground window and focused control) kept,
//   and a foreground window of a higher integrity level ends the delivery with ManualPasteNeeded (its
//   keys would vanish); pause BeforeKeys;
//   modifiers the user still holds: ModifierPoll pauses until they are up, for at most modifierWaitMs,
//   then what is still down is let go (releaseStrayModifiers);
//   the target must still have the focus, and no more than staleKeysMs may have passed since it was
//   looked at, else ManualPasteNeeded and no key at all;
//   the paste chord (the one the options' choosePaste picks for the program in front: it may also
//   choose Shift+Insert, typing, or the clipboard alone, which ends the delivery there), or the text typed in
//   bursts with BetweenBursts pauses (each burst first asks `interrupted` and checks that the foreground
//   window is still the one typing began in); with autoEnter, pause BeforeEnter, the same check (the time
//   counted from the last key), and Enter.
// Every key pressed here is released on every path, also when the run is destroyed half-way.
class DeliveryRun {
public:
    DeliveryRun(std::wstring text, WindowsDeliveryOptions options, Win32DeliveryApis apis,
                std::function<TypingStop()> interrupted = {});
    DeliveryRun(const DeliveryRun&) = delete;
    DeliveryRun& operator=(const DeliveryRun&) = delete;

    // Runs steps until one needs a pause and answers it, or none when the delivery is complete.
    // Throws DeliveryError (ManualPasteNeeded when the text waits on the clipboard for the user).
    std::optional<DeliveryPause> advance();
    const WindowsDeliveryOutcome& outcome() const { return _outcome; }
    // A paste chord went out (not typed text, not the clipboard alone).
    bool chordSent() const { return _chordSent; }

private:
    enum class Stage { Start, Clipboard, Modifiers, Keys, Typing, Enter, Done };
    std::optional<DeliveryPause> start();
    std::optional<DeliveryPause> afterClipboard();
    std::optional<DeliveryPause> afterKeys();
    // Throws ManualPasteNeeded when the keys would no longer reach the target the delivery began with.
    void checkTarget(bool beforeEnter) const;

    std::wstring _text;
    WindowsDeliveryOptions _options;
    Win32DeliveryApis _apis;
    std::function<TypingStop()> _interrupted;
    KeyPresser _keys;
    std::optional<ClipboardWrite> _clipboardWrite;
    std::optional<TextTyper> _typer;
    FocusTarget _target;
    long long _lastSeenMs = 0; // when the target was looked at, then when the last key went out
    WindowsDeliveryOutcome _outcome;
    Stage _stage = Stage::Start;
    WindowsPasteChoice::Kind _chord = WindowsPasteChoice::Kind::CtrlShiftV;
    int _modifierPolls = 0;
    bool _chordSent = false;
};

// The focused control's class, the foreground window's class and its program, of this moment.
WindowsPasteTarget programInFront(const Win32DeliveryApis& apis);

// The whole delivery with a blocking wait (its argument: the pause in milliseconds); used by tests and
// benchmarks.
WindowsDeliveryOutcome deliverText(const std::wstring& text, const WindowsDeliveryOptions& options,
                                   const Win32DeliveryApis& apis, const std::function<void(int)>& wait,
                                   const std::function<TypingStop()>& interrupted = {});

} // namespace tidewick::win32
