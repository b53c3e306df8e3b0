/*
 * Shows balloons through one notification-area icon tied to a hidden window. setup() must succeed
 * before show(), which adds the icon if it is absent and then sets the balloon text on it. The
 * shell reports clicks and timeouts to the window, whose procedure finds the object through the
 * window's user data and passes the event on. Both events clear the remembered identifier and
 * remove the icon, so the next show() adds it again.
 */
#include "desktop/win32/balloon_notifier.h"

#include <shellapi.h>

namespace tidewick::win32 {

namespace {

constexpr wchar_t windowClassName[] = L"TidewickNotificationWindow";
constexpr WORD appIconResource = 101;

std::string lastErrorText(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

} // namespace

void copyTruncated(wchar_t* target, size_t capacity, const std::wstring& text) {
    if (capacity == 0)
        return;
    size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // With capacity 64 and 70 units of text, length starts at 63. If unit 62 is a high surrogate,
    // its low half would be cut off, so 62 units are copied and the terminator goes to index 62.
    if (length > 0 && length < text.size() && IS_HIGH_SURROGATE(text[length - 1]))
        --length;
    text.copy(target, length);
    target[length] = L'\0';
}

BalloonNotifier::~BalloonNotifier() {
    // The icon goes first because the shell identifies it by this window's handle. Clearing the
    // user data then keeps messages sent during destruction from reaching the object.
    removeIcon();
    if (_window) {
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }
}

bool BalloonNotifier::setup(const std::wstring& appName) {
    _appName = appName;
    // A repeated call keeps the window and only changes the name, which the tooltip shows the next
    // time the icon is added.
    if (_window)
        return true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = windowProc;
    cls.hInstance = instance;
    cls.lpszClassName = windowClassName;
    // The class is not unregistered on destruction, so a later notifier in the same process finds
    // it already there and can use it.
    if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        _setupError = lastErrorText("cannot register the notification window class");
        return false;
    }
    // A hidden top-level window (not message-only: the shell posts the icon's messages to it).
    _window = CreateWindowExW(0, windowClassName, appName.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    if (!_window) {
        _setupError = lastErrorText("cannot create the notification window");
        return false;
    }
    SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    _setupError.clear();
    return true;
}

NOTIFYICONDATAW BalloonNotifier::iconData() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = _window;
    data.uID = iconId;
    return data;
}

void BalloonNotifier::show(const std::wstring& id, const std::wstring& title, const std::wstring& body,
                           bool silent) {
    if (!_window)
        throw NotificationError(_setupError.empty() ? "notifications are not set up" : _setupError);

    NOTIFYICONDATAW data = iconData();
    if (!_iconShown) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = callbackMessage;
        data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(appIconResource));
        if (!data.hIcon)
            data.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        copyTruncated(data.szTip, ARRAYSIZE(data.szTip), _appName);
        if (!Shell_NotifyIconW(NIM_ADD, &data))
            throw NotificationError("Shell_NotifyIcon(NIM_ADD) failed");
        _iconShown = true;
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }

    // Starting from a fresh structure leaves NIF_INFO as the only flag, so the icon, tooltip and
    // callback set by NIM_ADD stay as they are.
    data = iconData();
    data.uFlags = NIF_INFO;
    copyTruncated(data.szInfoTitle, ARRAYSIZE(data.szInfoTitle), title);
    copyTruncated(data.szInfo, ARRAYSIZE(data.szInfo), body);
    data.dwInfoFlags = NIIF_INFO | (silent ? NIIF_NOSOUND : 0);
    if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
        // Dropping the icon resets _iconShown, so the next show() starts with NIM_ADD instead of
        // modifying an icon the shell may no longer have.
        removeIcon();
        throw NotificationError("Shell_NotifyIcon(NIM_MODIFY) failed");
    }
    _shownId = id;
}

void BalloonNotifier::removeIcon() {
    if (!_iconShown)
        return;
    NOTIFYICONDATAW data = iconData();
    Shell_NotifyIconW(NIM_DELETE, &data);
    _iconShown = false;
}

void BalloonNotifier::onIconMessage(UINT event) {
    switch (event) {
    case NIN_BALLOONUSERCLICK: {
        // The identifier is copied before it is cleared, and the handler runs last, so a handler
        // that calls show() finds the old icon gone and its new identifier is not wiped
        // afterwards.
        const std::wstring id = _shownId;
        _shownId.clear();
        removeIcon();
        if (_onClick && !id.empty())
            _onClick(id);
        break;
    }
    case NIN_BALLOONTIMEOUT:
        _shownId.clear();
        removeIcon();
        break;
    default: // shown, hidden, mouse over the icon: nothing to do
        break;
    }
}

LRESULT CALLBACK BalloonNotifier::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == callbackMessage) {
        if (auto* self = reinterpret_cast<BalloonNotifier*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->onIconMessage(LOWORD(lParam)); // NOTIFYICON_VERSION_4: the event in the low word
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tidewick::win32
