#include "platform/win32/key_sender.h"

#include "platform/win32/delivery_error.h"

#include <algorithm>
#include <string>

namespace tidewick::win32 {

static_assert(sizeof(INPUT) == 40, "INPUT has the x64 layout");
static_assert(sizeof(GUITHREADINFO) == 72, "GUITHREADINFO has the x64 layout");

SendInputFunction systemSendInput() {
    return [](UINT count, INPUT* inputs, int size) { return ::SendInput(count, inputs, size); };
}

KeyPresser::KeyPresser(SendInputFunction sendInput) : _sendInput(std::move(sendInput)) {}

KeyPresser::~KeyPresser() {
    releaseAll();
}

void KeyPresser::send(WORD vk, bool keyUp) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = 0;
    input.ki.dwFlags = keyUp ? KEYEVENTF_KEYUP : 0;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    if (_sendInput(1, &input, sizeof(INPUT)) != 1)
        throw DeliveryError("模拟按键失败 vk=" + std::to_string(vk));
}

void KeyPresser::press(WORD vk) {
    _held.reserve(_held.size() + 1); // the press must not go out unrecorded
    send(vk, false);
    _held.push_back(vk);
}

void KeyPresser::release(WORD vk) {
    send(vk, true);
    if (const auto it = std::find(_held.rbegin(), _held.rend(), vk); it != _held.rend())
        _held.erase(std::next(it).base());
}

void KeyPresser::letGo(WORD vk) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    // The right-hand Ctrl and Alt and both Windows keys are extended keys.
    const bool extended = vk == VK_RCONTROL || vk == VK_RMENU || vk == VK_LWIN || vk == VK_RWIN;
    input.ki.dwFlags = KEYEVENTF_KEYUP | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    if (_sendInput(1, &input, sizeof(INPUT)) != 1)
        throw DeliveryError("模拟按键失败 vk=" + std::to_string(vk));
}

void KeyPresser::sendPairs(std::vector<INPUT>& events) {
    if (events.empty())
        return;
    const UINT sent = _sendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    if (sent == events.size())
        return;
    // A press whose release did not get in: send that release alone (best effort).
    if (sent % 2 == 1) {
        INPUT release = events[sent - 1];
        release.ki.dwFlags |= KEYEVENTF_KEYUP;
        (void)_sendInput(1, &release, sizeof(INPUT));
    }
    throw DeliveryError("模拟键入失败");
}

void KeyPresser::releaseAll() noexcept {
    while (!_held.empty()) {
        const WORD vk = _held.back();
        _held.pop_back();
        try {
            send(vk, true);
        } catch (...) {
            // Nothing more can be done for this key; the others are still released.
        }
    }
}

bool isCtrlV(std::wstring_view pasteShortcut) {
    return pasteShortcut == L"ctrl_v";
}

namespace {

// Runs the events of one chord; on a failure, lets go of what is held before the failure leaves.
template <typename Events> void sendChord(KeyPresser& keys, Events events) {
    try {
        events();
    } catch (...) {
        keys.releaseAll();
        throw;
    }
}

} // namespace

void sendPasteChord(bool ctrlV, KeyPresser& keys) {
    sendChord(keys, [&] {
        keys.press(vkControl);
        if (!ctrlV)
            keys.press(vkShift);
        keys.press(vkV);
        keys.release(vkV);
        if (!ctrlV)
            keys.release(vkShift);
        keys.release(vkControl);
    });
}

void sendShiftInsert(KeyPresser& keys) {
    sendChord(keys, [&] {
        keys.press(vkShift);
        keys.press(vkInsert);
        keys.release(vkInsert);
        keys.release(vkShift);
    });
}

KeyStateFunction systemKeyState() {
    return [](int vk) { return ::GetAsyncKeyState(vk); };
}

std::vector<WORD> heldModifiers(const KeyStateFunction& keyState) {
    std::vector<WORD> held;
    for (const WORD vk : strayModifierKeys) {
        if (keyState(vk) & 0x8000)
            held.push_back(vk);
    }
    return held;
}

void releaseStrayModifiers(const std::vector<WORD>& held, KeyPresser& keys) {
    const bool opensMenus = std::any_of(held.begin(), held.end(), [](WORD vk) {
        return vk == VK_LMENU || vk == VK_RMENU || vk == VK_LWIN || vk == VK_RWIN;
    });
    sendChord(keys, [&] {
        if (opensMenus) {
            keys.press(vkMaskKey);
            keys.release(vkMaskKey);
        }
        for (const WORD vk : held)
            keys.letGo(vk);
    });
}

void sendEnter(KeyPresser& keys) {
    sendChord(keys, [&] {
        keys.press(vkReturn);
        keys.release(vkReturn);
    });
}

} // namespace tidewick::win32
