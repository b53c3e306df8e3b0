#pragma once

// The keys of a delivery go to the window that was in front when the delivery began, and only soon
// after it was looked at; otherwise none are sent and the text waits on the clipboard. Qt-free, so that
// the Windows and the X11 deliveries say it in the same words (UTF-8).

namespace tidewick {

// The longest the wait before the paste chord (with the wait for modifiers the user still holds) or
// before Enter may take. The planned waits are well under a second; a wait of several seconds means the
// event loop was stalled, and keys sent that late would meet whatever the user turned to meanwhile.
inline constexpr int staleKeysMs = 3000;

// Another window (or another control of the window) has the focus now.
inline constexpr const char* targetSwitchedError = "目标窗口已切换，未自动粘贴；文本已在剪贴板，请手动粘贴";
inline constexpr const char* targetSwitchedReason = "目标窗口已切换，未自动粘贴。";
// The same once the text went in, before Enter.
inline constexpr const char* targetSwitchedBeforeEnterError = "目标窗口已切换，未按回车；文本已在剪贴板";
inline constexpr const char* targetSwitchedBeforeEnterReason = "文本已送出，但目标窗口随后切换，未按回车。";
// The keys would go out seconds late.
inline constexpr const char* keysStaleError = "接收端曾长时间无响应，未自动粘贴；文本已在剪贴板，请手动粘贴";
inline constexpr const char* keysStaleReason = "接收端曾长时间无响应，未自动粘贴。";
inline constexpr const char* enterStaleError = "接收端曾长时间无响应，未按回车；文本已在剪贴板";
inline constexpr const char* enterStaleReason = "文本已送出，但接收端随后长时间无响应，未按回车。";

} // namespace tidewick
