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

// Places `text` (as given, NUL-terminated UTF-16) on the clipboard as CF_UNICODETEXT. Throws DeliveryError
// with "打开剪贴板失败", "清空剪贴板失败", "分配剪贴板内存失败", "锁定剪贴板内存失败" or "写入剪贴板失败".
// The memory block is freed only when it does not end up on the clipboard; once opened, the clipboard
// is closed again on every path.
//
// With `keepOutOfHistory` the private formats go on first; if one of them cannot be placed the call
// throws "写入剪贴板隐私标记失败" before the text is placed, so an unmarked copy never reaches the
// clipboard (it is left empty).
void setClipboardText(const std::wstring& text, const ClipboardApi& api, bool keepOutOfHistory = false);
void setClipboardText(const std::wstring& text, bool keepOutOfHistory = false);

} // namespace tidewick::win32
