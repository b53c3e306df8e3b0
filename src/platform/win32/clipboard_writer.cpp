#include "platform/win32/clipboard_writer.h"

#include "platform/win32/clipboard_restore.h"

#include <cstring>

namespace tidewick::win32 {

namespace {

// Closes the clipboard when the write leaves, whichever way it leaves.
class ClipboardCloser {
public:
    explicit ClipboardCloser(const ClipboardApi& api) : _api(api) {}
    ClipboardCloser(const ClipboardCloser&) = delete;
    ClipboardCloser& operator=(const ClipboardCloser&) = delete;
    ~ClipboardCloser() { _api.closeClipboard(); }

private:
    const ClipboardApi& _api;
};

void copyMemory(void* target, const void* source, size_t size) {
    std::memcpy(target, source, size);
}

// Places one private format holding a DWORD 0; the block is freed unless the clipboard took it.
void setPrivateFormat(const wchar_t* name, const ClipboardApi& api) {
    const char* failure = "写入剪贴板隐私标记失败";
    const UINT format = api.registerClipboardFormat(name);
    if (format == 0)
        throw DeliveryError(failure);
    HGLOBAL block = api.globalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    if (!block)
        throw DeliveryError(failure);
    void* target = api.globalLock(block);
    if (!target) {
        api.globalFree(block);
        throw DeliveryError(failure);
    }
    const DWORD zero = 0;
    copyMemory(target, &zero, sizeof zero);
    api.globalUnlock(block);
    if (!api.setClipboardData(format, block)) {
        api.globalFree(block);
        throw DeliveryError(failure);
    }
}

} // namespace

ClipboardApi ClipboardApi::system() {
    return ClipboardApi{
        .openClipboard = [](HWND owner) { return ::OpenClipboard(owner); },
        .emptyClipboard = [] { return ::EmptyClipboard(); },
        .globalAlloc = [](UINT flags, SIZE_T bytes) { return ::GlobalAlloc(flags, bytes); },
        .globalLock = [](HGLOBAL block) { return ::GlobalLock(block); },
        .globalUnlock = [](HGLOBAL block) { return ::GlobalUnlock(block); },
        .globalFree = [](HGLOBAL block) { return ::GlobalFree(block); },
        .setClipboardData = [](UINT format, HANDLE data) { return ::SetClipboardData(format, data); },
        .closeClipboard = [] { return ::CloseClipboard(); },
        .registerClipboardFormat = [](LPCWSTR name) { return ::RegisterClipboardFormatW(name); },
    };
}

std::wstring withWindowsLineBreaks(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void setClipboardText(const std::wstring& given, const ClipboardApi& api, bool keepOutOfHistory) {
    const std::wstring text = withWindowsLineBreaks(given);
    if (!api.openClipboard(nullptr))
        throw ClipboardBusy();
    ClipboardCloser closer(api);

    if (!api.emptyClipboard())
        throw DeliveryError("清空剪贴板失败");

    if (keepOutOfHistory) {
        for (const wchar_t* name : privateClipboardFormats)
            setPrivateFormat(name, api);
    }

    // UTF-16 code units (a surrogate pair counts two) plus the terminator.
    const SIZE_T size = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = api.globalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        throw DeliveryError("分配剪贴板内存失败");

    void* target = api.globalLock(block);
    if (!target) {
        api.globalFree(block);
        throw DeliveryError("锁定剪贴板内存失败");
    }
    {
        const std::wstring copy = text; // NUL-terminated UTF-16 copy, released at the end of this block
        copyMemory(target, copy.c_str(), size);
    }
    api.globalUnlock(block);

    if (!api.setClipboardData(CF_UNICODETEXT, block)) {
        api.globalFree(block);
        throw DeliveryError("写入剪贴板失败");
    }
    // The block now belongs to the clipboard.
}

ClipboardWrite::ClipboardWrite(const std::wstring& text, bool keepOutOfHistory, ClipboardOwner* owner)
    : _text(text), _keepOutOfHistory(keepOutOfHistory), _owner(owner) {}

std::optional<int> ClipboardWrite::attempt(const ClipboardApi& api) {
    try {
        if (_owner)
            _owner->place(_text, _keepOutOfHistory);
        else
            setClipboardText(_text, api, _keepOutOfHistory);
        return std::nullopt;
    } catch (const ClipboardBusy&) {
        if (_waitedMs >= clipboardRetryLimitMs)
            throw;
    }
    _waitedMs += clipboardRetryMs;
    return clipboardRetryMs;
}

void setClipboardText(const std::wstring& text, const ClipboardApi& api, bool keepOutOfHistory,
                      const std::function<void(int)>& wait) {
    ClipboardWrite write(text, keepOutOfHistory);
    while (const std::optional<int> pause = write.attempt(api))
        wait(*pause);
}

void setClipboardText(const std::wstring& text, bool keepOutOfHistory) {
    setClipboardText(text, ClipboardApi::system(), keepOutOfHistory, [](int ms) { ::Sleep(DWORD(ms)); });
}

} // namespace tidewick::win32
