#include "platform/win32/editable_focus.h"

#include <memory>

namespace tidewick::win32 {

namespace {

constexpr int classNameCapacity = 256;

std::wstring windowClassName(const FocusApi& api, HWND window) {
    auto buffer = std::make_unique<wchar_t[]>(classNameCapacity);
    const int copied = api.getClassName(window, buffer.get(), classNameCapacity);
    if (copied < 1)
        return {};
    return std::wstring(buffer.get(),
                        static_cast<size_t>(copied < classNameCapacity ? copied : classNameCapacity));
}

std::wstring lowerCase(std::wstring_view text) {
    std::wstring lower(text);
    if (!lower.empty())
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return lower;
}

} // namespace

FocusApi FocusApi::system() {
    return FocusApi{
        .getForegroundWindow = [] { return ::GetForegroundWindow(); },
        .getWindowThreadProcessId =
            [](HWND window, LPDWORD process) { return ::GetWindowThreadProcessId(window, process); },
        .getGUIThreadInfo = [](DWORD thread,
                               GUITHREADINFO* info) { return ::GetGUIThreadInfo(thread, info); },
        .getClassName = [](HWND window, LPWSTR buffer,
                           int capacity) { return ::GetClassNameW(window, buffer, capacity); },
    };
}

bool isEditableClass(std::wstring_view className) {
    const std::wstring lower = lowerCase(className);
    return lower == L"edit" || lower.starts_with(L"richedit") || lower == L"internet explorer_server" ||
           lower == L"scintilla" || lower == L"tmemo" || lower == L"tedit";
}

EditableFocusResult detectEditableFocus(const FocusApi& api) {
    const HWND foreground = api.getForegroundWindow();
    if (!foreground)
        return {false, L"当前没有前台窗口"};

    const DWORD thread = api.getWindowThreadProcessId(foreground, nullptr);
    if (thread == 0)
        return {false, L"无法读取前台窗口线程"};

    auto info = std::make_unique<GUITHREADINFO>();
    *info = GUITHREADINFO{};
    info->cbSize = sizeof(GUITHREADINFO);
    if (!api.getGUIThreadInfo(thread, info.get()))
        return {false, L"无法读取当前焦点控件"};

    const HWND focus = info->hwndFocus;
    if (!focus)
        return {false, L"当前窗口内没有明确焦点控件"};

    const std::wstring className = windowClassName(api, focus);
    if (isEditableClass(className))
        return {true, L"焦点控件可编辑 class=" + className};
    if (className.empty())
        return {false, L"当前焦点控件类型未知"};
    return {false, L"当前焦点控件不可确认可编辑 class=" + className};
}

FocusTarget currentFocusTarget(const FocusApi& api) {
    FocusTarget target;
    target.foreground = api.getForegroundWindow();
    if (!target.foreground)
        return target;
    const DWORD thread = api.getWindowThreadProcessId(target.foreground, nullptr);
    if (thread == 0)
        return target;
    auto info = std::make_unique<GUITHREADINFO>();
    *info = GUITHREADINFO{};
    info->cbSize = sizeof(GUITHREADINFO);
    if (api.getGUIThreadInfo(thread, info.get()))
        target.focus = info->hwndFocus;
    return target;
}

EditableFocusResult detectEditableFocus() {
    return detectEditableFocus(FocusApi::system());
}

} // namespace tidewick::win32
