#include "platform/win32/clipboard_restore.h"

#include "platform/win32/clipboard_writer.h"
#include "platform/win32/delivery_error.h"

#include <cstring>

namespace tidewick::win32 {

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

long long nowMs() {
    return static_cast<long long>(::GetTickCount64());
}

// A movable memory block holding `size` bytes from `source`; null when it cannot be had.
HGLOBAL memoryBlock(const void* source, size_t size) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block)
        return nullptr;
    void* target = ::GlobalLock(block);
    if (!target) {
        ::GlobalFree(block);
        return nullptr;
    }
    if (size)
        std::memcpy(target, source, size);
    ::GlobalUnlock(block);
    return block;
}

// Places a memory copy on the open clipboard; the block is freed unless the clipboard took it.
bool placeBytes(UINT format, const void* bytes, size_t size) {
    HGLOBAL block = memoryBlock(bytes, size);
    if (!block)
        return false;
    if (!::SetClipboardData(format, block)) {
        ::GlobalFree(block);
        return false;
    }
    return true;
}

constexpr const wchar_t* ownerClass = L"TidewickClipboardOwner";

} // namespace

bool isHandleFormat(UINT format) {
    switch (format) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_ENHMETAFILE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
    case CF_DSPENHMETAFILE:
        return true;
    default:
        return (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) ||
               (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
    }
}

std::wstring clipboardFormatName(UINT format) {
    static const struct {
        UINT format;
        const wchar_t* name;
    } standard[] = {
        {CF_TEXT, L"CF_TEXT"},
        {CF_BITMAP, L"CF_BITMAP"},
        {CF_METAFILEPICT, L"CF_METAFILEPICT"},
        {CF_SYLK, L"CF_SYLK"},
        {CF_DIF, L"CF_DIF"},
        {CF_TIFF, L"CF_TIFF"},
        {CF_OEMTEXT, L"CF_OEMTEXT"},
        {CF_DIB, L"CF_DIB"},
        {CF_PALETTE, L"CF_PALETTE"},
        {CF_PENDATA, L"CF_PENDATA"},
        {CF_RIFF, L"CF_RIFF"},
        {CF_WAVE, L"CF_WAVE"},
        {CF_UNICODETEXT, L"CF_UNICODETEXT"},
        {CF_ENHMETAFILE, L"CF_ENHMETAFILE"},
        {CF_HDROP, L"CF_HDROP"},
        {CF_LOCALE, L"CF_LOCALE"},
        {CF_DIBV5, L"CF_DIBV5"},
        {CF_OWNERDISPLAY, L"CF_OWNERDISPLAY"},
        {CF_DSPTEXT, L"CF_DSPTEXT"},
        {CF_DSPBITMAP, L"CF_DSPBITMAP"},
        {CF_DSPMETAFILEPICT, L"CF_DSPMETAFILEPICT"},
        {CF_DSPENHMETAFILE, L"CF_DSPENHMETAFILE"},
    };
    for (const auto& entry : standard) {
        if (entry.format == format)
            return entry.name;
    }
    wchar_t name[256] = {};
    const int length = ::GetClipboardFormatNameW(format, name, 256);
    if (length > 0)
        return std::wstring(name, size_t(length));
    return L"#" + std::to_wstring(format);
}

ClipboardSnapshotOutcome readClipboardSnapshot(size_t maxBytes) {
    // Another program may hold the clipboard open for a moment: a few tries.
    bool opened = false;
    for (int waited = 0; !(opened = ::OpenClipboard(nullptr)) && waited < clipboardRetryLimitMs;
         waited += clipboardRetryMs)
        ::Sleep(clipboardRetryMs);
    if (!opened)
        return {std::nullopt, "打开剪贴板失败"};

    ClipboardSnapshot snapshot;
    size_t total = 0;
    std::string failure;
    for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format)) {
        if (isHandleFormat(format)) {
            snapshot.skipped.push_back(clipboardFormatName(format));
            continue;
        }
        HANDLE data = ::GetClipboardData(format);
        if (!data)
            continue; // its owner rendered nothing: nothing to give back
        const SIZE_T size = ::GlobalSize(data);
        const void* bytes = size ? ::GlobalLock(data) : nullptr;
        if (!bytes) {
            snapshot.skipped.push_back(clipboardFormatName(format));
            continue;
        }
        total += size;
        if (total > maxBytes) {
            ::GlobalUnlock(data);
            failure = "原有内容超过 " + std::to_string(maxBytes >> 20) + " MB";
            break;
        }
        const auto* begin = static_cast<const unsigned char*>(bytes);
        snapshot.formats.push_back({format, std::vector<unsigned char>(begin, begin + size)});
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    if (!failure.empty())
        return {std::nullopt, failure};
    return {std::move(snapshot), {}};
}

struct ClipboardSnapshotRead::State {
    size_t maxBytes = 0;
    HANDLE finished = nullptr; // a manual-reset event, set once the outcome is there
    ClipboardSnapshotOutcome outcome;
    ~State() {
        if (finished)
            ::CloseHandle(finished);
    }
};

namespace {

DWORD WINAPI snapshotThread(LPVOID parameter) {
    // The thread's own reference: the state outlives a reader that gave up on it.
    std::unique_ptr<std::shared_ptr<ClipboardSnapshotRead::State>> state(
        static_cast<std::shared_ptr<ClipboardSnapshotRead::State>*>(parameter));
    (*state)->outcome = readClipboardSnapshot((*state)->maxBytes);
    ::SetEvent((*state)->finished);
    return 0;
}

} // namespace

ClipboardSnapshotRead::ClipboardSnapshotRead(size_t maxBytes) : _state(std::make_shared<State>()) {
    _state->maxBytes = maxBytes;
    _state->finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* reference = new std::shared_ptr<State>(_state);
    HANDLE thread =
        _state->finished ? ::CreateThread(nullptr, 0, snapshotThread, reference, 0, nullptr) : nullptr;
    if (!thread) {
        delete reference;
        _state->outcome = {std::nullopt, "无法启动读取剪贴板的线程"};
        if (_state->finished)
            ::SetEvent(_state->finished);
        return;
    }
    ::CloseHandle(thread);
}

ClipboardSnapshotRead::~ClipboardSnapshotRead() = default;

bool ClipboardSnapshotRead::done() const {
    return !_state->finished || ::WaitForSingleObject(_state->finished, 0) == WAIT_OBJECT_0;
}

ClipboardSnapshotOutcome ClipboardSnapshotRead::take() {
    return std::move(_state->outcome);
}

ClipboardOwner::ClipboardOwner() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    if (!::GetClassInfoW(instance, ownerClass, &windowClass)) {
        windowClass.lpfnWndProc = &ClipboardOwner::proc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = ownerClass;
        ::RegisterClassW(&windowClass);
    }
    _window = ::CreateWindowExW(0, ownerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (_window)
        ::SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ClipboardOwner::~ClipboardOwner() {
    if (!_window)
        return;
    // DestroyWindow sends WM_RENDERALLFORMATS while we own the clipboard: the text stays.
    ::DestroyWindow(_window);
}

LRESULT CALLBACK ClipboardOwner::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ClipboardOwner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_RENDERFORMAT:
        // A program reads our text now; the clipboard is open for it (no Open/Close here).
        if (UINT(wParam) == CF_UNICODETEXT && self->_pending) {
            self->render();
            self->_read = true;
            self->_readAtMs = nowMs();
        }
        return 0;
    case WM_RENDERALLFORMATS:
        // We are going away with text not yet rendered: put it there for real.
        self->renderNow();
        return 0;
    case WM_DESTROYCLIPBOARD:
        if (!self->_emptying) {
            self->_placed = false;
            self->_pending = false;
        }
        return 0;
    case WM_DESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void ClipboardOwner::render() {
    if (!_pending)
        return;
    _pending = false;
    placeBytes(CF_UNICODETEXT, _text.c_str(), (_text.size() + 1) * sizeof(wchar_t));
}

void ClipboardOwner::place(const std::wstring& text, bool keepOutOfHistory) {
    if (!_window)
        throw DeliveryError("写入剪贴板失败");
    if (!::OpenClipboard(_window))
        throw ClipboardBusy();
    struct Closer {
        ~Closer() { ::CloseClipboard(); }
    } closer;
    _emptying = true;
    const BOOL emptied = ::EmptyClipboard();
    _emptying = false;
    if (!emptied)
        throw DeliveryError("清空剪贴板失败");
    _placed = false;
    _pending = false;
    _read = false;
    if (keepOutOfHistory) {
        for (const wchar_t* name : privateClipboardFormats) {
            const DWORD zero = 0;
            const UINT format = ::RegisterClipboardFormatW(name);
            if (format == 0 || !placeBytes(format, &zero, sizeof zero))
                throw DeliveryError("写入剪贴板隐私标记失败");
        }
    }
    _text = withWindowsLineBreaks(text);
    // No data: Windows asks this window for it (WM_RENDERFORMAT) when a program reads it.
    ::SetClipboardData(CF_UNICODETEXT, nullptr);
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT))
        throw DeliveryError("写入剪贴板失败");
    _pending = true;
    _placed = true;
}

bool ClipboardOwner::stillOurs() const {
    return _placed && _window && ::GetClipboardOwner() == _window;
}

void ClipboardOwner::renderNow() {
    if (!_pending || !stillOurs())
        return;
    if (!::OpenClipboard(_window))
        return;
    render();
    ::CloseClipboard();
}

bool ClipboardOwner::restore(const ClipboardSnapshot& snapshot) {
    if (!_window || !::OpenClipboard(_window))
        return false;
    _emptying = true;
    const BOOL emptied = ::EmptyClipboard();
    _emptying = false;
    _pending = false;
    _placed = false;
    bool ok = emptied != FALSE;
    for (const ClipboardFormatCopy& copy : snapshot.formats) {
        if (!ok)
            break;
        ok = placeBytes(copy.format, copy.bytes.data(), copy.bytes.size());
    }
    ::CloseClipboard();
    return ok;
}

std::string restoredLine(const ClipboardSnapshot& snapshot) {
    std::string line = "目标已读取文本，恢复 " + std::to_string(snapshot.formats.size()) + " 种格式";
    if (!snapshot.skipped.empty()) {
        line += "；未恢复无法复制的图形格式 ";
        for (size_t i = 0; i < snapshot.skipped.size(); ++i)
            line += (i ? "、" : "") + utf8(snapshot.skipped[i]);
    }
    return line;
}

PendingRestore::PendingRestore(ClipboardOwner& owner, ClipboardSnapshot snapshot, long long armedMs,
                               long long pasteMs)
    : _owner(owner), _snapshot(std::move(snapshot)), _armedMs(armedMs), _pasteMs(pasteMs) {}

PendingRestore::Step PendingRestore::step(long long now) {
    if (_finished)
        return {true, 0, false, {}};
    if (!_owner.stillOurs()) {
        _finished = true;
        return {true, 0, false, "其间另有程序写入了剪贴板，未覆盖"};
    }
    if (_owner.read() && _owner.readAtMs() < _pasteMs) {
        _finished = true;
        return {true, 0, false, "文本在粘贴前已被其他程序读取，无法得知目标是否已读取，文本留在剪贴板"};
    }
    if (_owner.read()) {
        const long long quietLeft = _owner.readAtMs() + quietMs - now;
        if (quietLeft > 0)
            return {false, int(quietLeft), false, {}};
        _finished = true;
        if (!_owner.restore(_snapshot)) {
            _owner.renderNow();
            return {true, 0, false, "写回原有内容失败，文本留在剪贴板"};
        }
        return {true, 0, true, restoredLine(_snapshot)};
    }
    const long long limitLeft = _armedMs + readLimitMs - now;
    if (limitLeft > 0)
        return {false, int(limitLeft < pollMs ? limitLeft : pollMs), false, {}};
    _finished = true;
    _owner.renderNow();
    return {true, 0, false,
            "目标在 " + std::to_string(readLimitMs / 1000) + " 秒内未读取文本，文本留在剪贴板"};
}

std::optional<ClipboardSnapshot> PendingRestore::supersede(bool carry, std::string& line) {
    line.clear();
    if (_finished)
        return std::nullopt;
    _finished = true;
    if (!_owner.stillOurs()) {
        line = "其间另有程序写入了剪贴板，未覆盖";
        return std::nullopt;
    }
    if (carry)
        return std::move(_snapshot);
    line = "新消息的文本已写入剪贴板";
    return std::nullopt;
}

} // namespace tidewick::win32
