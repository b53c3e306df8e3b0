#pragma once

// Writes Unicode text to the Windows clipboard in one attempt. Qt-free.

#include <windows.h>

#include <functional>
#include <string>

namespace tidewick::win32 {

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

    static ClipboardApi system();
};

// Places `text` (as given, NUL-terminated UTF-16) on the clipboard as CF_UNICODETEXT. Throws DeliveryError
// with "打开剪贴板失败", "清空剪贴板失败", "分配剪贴板内存失败", "锁定剪贴板内存失败" or "写入剪贴板失败".
// The memory block is freed only when it does not end up on the clipboard; once opened, the clipboard
// is closed again on every path.
void setClipboardText(const std::wstring& text, const ClipboardApi& api);
void setClipboardText(const std::wstring& text);

} // namespace tidewick::win32
