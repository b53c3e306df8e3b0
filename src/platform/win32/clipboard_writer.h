#pragma once

// Writes Unicode text to the Windows clipboard: the one clipboard writer of the program on Windows
// (received texts and every copy button). Qt-free.

#include "platform/win32/delivery_error.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tidewick::win32 {

class ClipboardOwner;

// The user32/kernel32 functions the clipboard write uses; tests replace them to reach every failure path.
struct ClipboardApi {
    std::function<BOOL(HWND)> openClipboard;
    std::function<BOOL()> emptyClipboard;
    std::function<HGLOBAL(UINT, SIZE_T)> globalAlloc;
    std::function<LPVOID(HGLOBAL)> globalLock;
    std::function<BOOL(HGLOBAL)> globalUnlock;
    std::function<HGLOBAL(HGLOBAL)> globalFree;
    std::function<HANDLE(UINT, HANDLE)> setClipboardData;
    std::function<BOOL()> closeClipboard;
    std::function<UINT(LPCWSTR)> registerClipboardFormat;

    static ClipboardApi system();
};

// The registered formats that ask clipboard history, the cloud clipboard and clipboard monitors to
// leave the content alone, each placed as a DWORD 0 (only the presence of the first one matters).
inline constexpr const wchar_t* privateClipboardFormats[] = {
    L"ExcludeClipboardContentFromMonitorProcessing",
    L"CanIncludeInClipboardHistory",
    L"CanUploadToCloudClipboard",
};

// Line breaks as Windows programs expect them in CF_UNICODETEXT: CRLF stays CRLF, a lone CR or LF
// becomes CRLF (classic edit boxes show a bare LF as nothing at all).
std::wstring withWindowsLineBreaks(std::wstring_view text);

// OpenClipboard failed: another program holds the clipboard open (the previous paste's target still
// reading it, a clipboard manager, remote-desktop clipboard sync). Worth another try a moment later.
class ClipboardBusy : public DeliveryError {
public:
    ClipboardBusy() : DeliveryError("打开剪贴板失败") {}
};

// One attempt: places `text` with Windows line breaks (NUL-terminated UTF-16) on the clipboard as
// CF_UNICODETEXT. Throws ClipboardBusy ("打开剪贴板失败") when the clipboard cannot be opened, else
// DeliveryError with "清空剪贴板失败", "分配剪贴板内存失败", "锁定剪贴板内存失败" or "写入剪贴板失败".
// The memory block is freed only when it does not end up on the clipboard; once opened, the clipboard
// is closed again on every path.
//
// With `keepOutOfHistory` the private formats go on first; if one of them cannot be placed the call
// throws "写入剪贴板隐私标记失败" before the text is placed, so an unmarked copy never reaches the
// clipboard (it is left empty).
void setClipboardText(const std::wstring& text, const ClipboardApi& api, bool keepOutOfHistory = false);

inline constexpr int clipboardRetryMs = 10;       // between two tries of a busy clipboard
inline constexpr int clipboardRetryLimitMs = 250; // the longest a busy clipboard is waited for

// The write with its retries, as steps for a caller that waits without blocking: attempt() tries once
// and answers the pause before the next try while the clipboard is busy, or none once the text is on
// it. A clipboard still busy after clipboardRetryLimitMs of pauses throws ClipboardBusy, as does any
// other failure at once. With an `owner`, each try places the text through it (rendered when first
// read, see clipboard_restore.h) instead of through `api`.
class ClipboardWrite {
public:
    ClipboardWrite(const std::wstring& text, bool keepOutOfHistory, ClipboardOwner* owner = nullptr);
    std::optional<int> attempt(const ClipboardApi& api);

private:
    std::wstring _text;
    bool _keepOutOfHistory;
    ClipboardOwner* _owner;
    int _waitedMs = 0;
};

// The whole write with its retries; `wait` blocks for the pause it is given.
void setClipboardText(const std::wstring& text, const ClipboardApi& api, bool keepOutOfHistory,
                      const std::function<void(int)>& wait);
// The same with the system's functions and Sleep (tests and tools; the receiver waits without blocking).
void setClipboardText(const std::wstring& text, bool keepOutOfHistory = false);

} // namespace tidewick::win32
