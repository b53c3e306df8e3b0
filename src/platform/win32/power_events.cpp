#include "platform/win32/power_events.h"

namespace tidewick::win32 {

namespace {

const wchar_t kClassName[] = L"TidewickPowerEvents";

} // namespace

std::optional<PowerChange> powerChangeOf(UINT message, WPARAM wParam) {
    if (message != WM_POWERBROADCAST) {
        return std::nullopt;
    }
    switch (wParam) {
    case PBT_APMRESUMEAUTOMATIC:
    case PBT_APMRESUMESUSPEND:
        return PowerChange::Resumed;
    case PBT_APMSUSPEND:
        return PowerChange::Suspending;
    default:
        return std::nullopt;
    }
}

PowerEventWindow::PowerEventWindow(std::function<void(PowerChange)> onChange)
    : _onChange(std::move(onChange)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &PowerEventWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        _error = GetLastError();
        return;
    }
    _window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!_window) {
        _error = GetLastError();
        return;
    }
    SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    _notification = RegisterSuspendResumeNotification(_window, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!_notification) {
        _error = GetLastError();
    }
}

PowerEventWindow::~PowerEventWindow() {
    if (_notification) {
        UnregisterSuspendResumeNotification(_notification);
    }
    if (_window) {
        SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
        DestroyWindow(_window);
    }
}

LRESULT CALLBACK PowerEventWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const std::optional<PowerChange> change = powerChangeOf(message, wParam)) {
        auto* self = reinterpret_cast<PowerEventWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->_onChange) {
            self->_onChange(*change);
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tidewick::win32
