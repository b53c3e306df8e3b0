#pragma once

// Synthesized key events: one SendInput call per event, no pause between the events of a chord. Qt-free.

#include <windows.h>

#include <functional>
#include <string_view>
#include <vector>

namespace tidewick::win32 {

inline constexpr WORD vkControl = 0x11;
inline constexpr WORD vkShift = 0x10;
inline constexpr WORD vkV = 0x56;
inline constexpr WORD vkReturn = 0x0D;

// SendInput's signature; tests replace it to record or fail events.
using SendInputFunction = std::function<UINT(UINT, INPUT*, int)>;
SendInputFunction systemSendInput();

// Every key event of a delivery goes through one KeyPresser, which keeps the list of the keys it holds
// down: a key joins the list once its press was sent and leaves it once its release was sent. A key
// pressed here is never left down for the whole desktop: a chord that fails lets go of every held key
// before the failure is reported, and so does the destructor.
class KeyPresser {
public:
    explicit KeyPresser(SendInputFunction sendInput = systemSendInput());
    ~KeyPresser();
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    // One key event. Throws DeliveryError "模拟按键失败 vk=<decimal code>" unless exactly one event was
    // sent; the list of held keys is then unchanged.
    void press(WORD vk);
    void release(WORD vk);

    // Releases every held key, the last pressed first. A release that fails is not retried and does not
    // stop the others; never throws.
    void releaseAll() noexcept;

    // The keys held down by this presser, in the order they were pressed.
    const std::vector<WORD>& held() const noexcept { return _held; }

private:
    void send(WORD vk, bool keyUp);

    SendInputFunction _sendInput;
    std::vector<WORD> _held;
};

// Exactly "ctrl_v" selects Ctrl+V; every other value Ctrl+Shift+V.
bool isCtrlV(std::wstring_view pasteShortcut);

// Ctrl+V or Ctrl+Shift+V, and Enter. A failed event ends the chord: the rest of it is not sent, every
// key still held is released, and then the failure is thrown.
void sendPasteChord(bool ctrlV, KeyPresser& keys);
void sendEnter(KeyPresser& keys);

} // namespace tidewick::win32
