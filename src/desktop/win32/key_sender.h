#pragma once

// Synthesized key events: one SendInput call per event, no pause between the events of a chord. Qt-free.

#include <windows.h>

#include <functional>
#include <string_view>

namespace tidewick::win32 {

inline constexpr WORD vkControl = 0x11;
inline constexpr WORD vkShift = 0x10;
inline constexpr WORD vkV = 0x56;
inline constexpr WORD vkReturn = 0x0D;

// SendInput's signature; tests replace it to record or fail events.
using SendInputFunction = std::function<UINT(UINT, INPUT*, int)>;
SendInputFunction systemSendInput();

// One key event. Throws DeliveryError "模拟按键失败 vk=<decimal code>" unless exactly one event was sent.
void sendKey(WORD vk, bool keyUp, const SendInputFunction& sendInput);

// Exactly "ctrl_v" selects Ctrl+V; every other value Ctrl+Shift+V.
bool isCtrlV(std::wstring_view pasteShortcut);

// Ctrl+V or Ctrl+Shift+V; a failed event ends the chord (the events already sent stay sent).
void sendPasteChord(bool ctrlV, const SendInputFunction& sendInput);
void sendEnter(const SendInputFunction& sendInput);

} // namespace tidewick::win32
