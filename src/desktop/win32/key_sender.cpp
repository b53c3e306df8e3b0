#include "desktop/win32/key_sender.h"

#include "desktop/win32/delivery_error.h"

#include <string>

namespace tidewick::win32 {

static_assert(sizeof(INPUT) == 40, "INPUT has the x64 layout");
static_assert(sizeof(GUITHREADINFO) == 72, "GUITHREADINFO has the x64 layout");

SendInputFunction systemSendInput() {
    return [](UINT count, INPUT* inputs, int size) { return ::SendInput(count, inputs, size); };
}

void sendKey(WORD vk, bool keyUp, const SendInputFunction& sendInput) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = 0;
    input.ki.dwFlags = keyUp ? KEYEVENTF_KEYUP : 0;
    input.ki.time = 0;
    input.ki.dwExtraInfo = 0;
    if (sendInput(1, &input, sizeof(INPUT)) != 1)
        throw DeliveryError("模拟按键失败 vk=" + std::to_string(vk));
}

bool isCtrlV(std::wstring_view pasteShortcut) {
    return pasteShortcut == L"ctrl_v";
}

void sendPasteChord(bool ctrlV, const SendInputFunction& sendInput) {
    if (ctrlV) {
        sendKey(vkControl, false, sendInput);
        sendKey(vkV, false, sendInput);
        sendKey(vkV, true, sendInput);
        sendKey(vkControl, true, sendInput);
        return;
    }
    sendKey(vkControl, false, sendInput);
    sendKey(vkShift, false, sendInput);
    sendKey(vkV, false, sendInput);
    sendKey(vkV, true, sendInput);
    sendKey(vkShift, true, sendInput);
    sendKey(vkControl, true, sendInput);
}

void sendEnter(const SendInputFunction& sendInput) {
    sendKey(vkReturn, false, sendInput);
    sendKey(vkReturn, true, sendInput);
}

} // namespace tidewick::win32
