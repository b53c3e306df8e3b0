#pragma once

// Types a text as Unicode key events, in bursts. Qt-free.

#include "platform/win32/key_sender.h"

#include <string>

namespace tidewick::win32 {

// UTF-16 units typed per burst, and the pause the caller leaves between bursts so that the target keeps
// up and a newer message can stop the typing.
inline constexpr size_t typingBurstUnits = 32;
inline constexpr int typingPauseMs = 10;

// Types the characters of typedCodePoints (platform/typed_text.h), the rule every platform follows: a
// line break (CR LF, LF or CR) is Shift+Enter, which starts a new line in edit boxes and in chat fields
// alike without sending the message; a tab is typed; other control characters (a backspace or an escape
// would edit or cancel in the target) are left out. Every other character is one KEYEVENTF_UNICODE
// press and release per UTF-16 unit; the two units of a surrogate pair go out in the same SendInput
// call, never split by a pause. Enter at the end is the caller's.
class TextTyper {
public:
    explicit TextTyper(const std::wstring& text);

    bool done() const { return _next >= _points.size(); }
    // Types the next burst of at most `maxUnits` units, a line break counting one (a surrogate pair is
    // never cut). Throws DeliveryError "模拟键入失败" or "模拟按键失败 vk=…" with no key left down.
    void typeBurst(KeyPresser& keys, size_t maxUnits = typingBurstUnits);

    // Characters (code points, a line break counting one, left-out control characters not at all)
    // typed so far and in all.
    size_t typedCharacters() const { return _typedCharacters; }
    size_t totalCharacters() const { return _points.size(); }
    // "已输入 N/M 个字符".
    std::string progressText() const;

private:
    std::u32string _points;
    size_t _next = 0;
    size_t _typedCharacters = 0;
};

} // namespace tidewick::win32
