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
inline constexpr WORD vkInsert = 0x2D;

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

    // Sends the release of a key that this presser did not press (a modifier the user still holds).
    // Throws DeliveryError like press and release.
    void letGo(WORD vk);

    // Sends events that come in pairs of a press and its release (typed characters) in one SendInput
    // call; events up to a pair's press go out, or none of them does. When the system takes only some of
    // them, the release of a press that got in is sent on its own before DeliveryError "模拟键入失败"
    // is thrown, so no key stays down.
    void sendPairs(std::vector<INPUT>& events);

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
// Shift down, Insert down, Insert up, Shift up (what terminals such as mintty paste on).
void sendShiftInsert(KeyPresser& keys);
void sendEnter(KeyPresser& keys);

// Modifiers a user may still hold when a delivery arrives: our chord or typed text would become another
// shortcut with them. Checked by their left and right keys.
inline constexpr WORD strayModifierKeys[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                             VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};
// How long a delivery waits for the user to let go of them, and how often it looks.
inline constexpr int modifierPollMs = 10;
inline constexpr int modifierWaitMs = 500;
// An unassigned virtual key, tapped before Alt or the Windows key is let go so that the release opens
// neither a window's menu bar nor the Start menu.
inline constexpr WORD vkMaskKey = 0xE8;

// GetAsyncKeyState's signature; tests replace it with a key state of their own.
using KeyStateFunction = std::function<SHORT(int)>;
KeyStateFunction systemKeyState();

// The modifiers of strayModifierKeys that are down now.
std::vector<WORD> heldModifiers(const KeyStateFunction& keyState);

// Lets go of modifiers the user still holds: the mask key is tapped first when Alt or the Windows key
// is among them. A failure releases what this presser holds and is thrown.
void releaseStrayModifiers(const std::vector<WORD>& held, KeyPresser& keys);

} // namespace tidewick::win32
