#pragma once

// Why a typed delivery stops before its last character, and the text that says so. Qt-free, so that the
// Win32 typing and the Linux processors report a stop in the same words.

#include <cstddef>
#include <string>

namespace tidewick {

enum class TypingStop {
    NotStopped,   // go on typing
    NewMessage,   // a newer paste frame arrived
    SessionEnded, // the session the text came on ended (unpaired, or the connection was restarted)
};

// "模拟键入被新消息打断，已输入 N/M 个字符；全文已在剪贴板" and the like (UTF-8).
inline std::string typingStoppedText(TypingStop why, size_t typed, size_t total) {
    const std::string progress = "已输入 " + std::to_string(typed) + "/" + std::to_string(total) + " 个字符";
    const char* head =
        why == TypingStop::SessionEnded ? "与服务端的会话已结束，模拟键入已停止，" : "模拟键入被新消息打断，";
    return head + progress + "；全文已在剪贴板";
}

} // namespace tidewick
