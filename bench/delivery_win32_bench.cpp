// Delivery on Windows (run under wine by bench/delivery-bench): time from the start of a delivery to its
// last key event, without the 80 ms and 40 ms waits. A window with a focused edit box takes the keys.
#include "platform/win32/windows_delivery.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tidewick::win32;

namespace {

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double nowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void report(const char* name, std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[static_cast<size_t>(q * double(millis.size() - 1))]; };
    std::printf("%-44s runs %4zu  median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", name, millis.size(),
                at(0.5), at(0.99), millis.back());
}

} // namespace

int main() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TidewickDeliveryBench";
    RegisterClassW(&cls);
    HWND top = CreateWindowExW(0, cls.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               300, nullptr, nullptr, cls.hInstance, nullptr);
    HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                                380, 280, top, nullptr, cls.hInstance, nullptr);
    SetForegroundWindow(top);
    SetFocus(edit);
    pump();

    const Win32DeliveryApis apis = Win32DeliveryApis::system();
    const std::wstring shortText = L"你好，潮汐灯芯！这是一条从手机发来的消息 😀 with some ASCII too.";
    struct Case {
        const char* name;
        std::wstring text;
        WindowsDeliveryOptions options;
        int runs;
    } cases[] = {
        {"wine: 50 chars, Ctrl+V", shortText, {L"ctrl_v", false, false}, 300},
        {"wine: 50 chars, Ctrl+V + Enter", shortText, {L"ctrl_v", true, false}, 300},
        {"wine: 50 chars, Ctrl+Shift+V", shortText, {L"ctrl_shift_v", false, false}, 300},
        {"wine: 1 MB text, Ctrl+V", std::wstring(1 << 19, L'字'), {L"ctrl_v", false, false}, 30},
    };
    std::printf("Delivery under wine, waits excluded; target: at most 2 ms\n");
    for (const Case& c : cases) {
        std::vector<double> millis;
        for (int i = 0; i < c.runs; ++i) {
            SetWindowTextW(edit, L"");
            pump();
            const double start = nowMs();
            deliverText(c.text, c.options, apis, [](int) {}); // the waits are left out
            millis.push_back(nowMs() - start);
            pump(); // the edit box handles the keys outside the measured time
        }
        report(c.name, millis);
    }

    // Typing: as on a desktop, the target is another thread's window (its own message loop handles the
    // keys while they go out); the waits of the delivery are plain sleeps here.
    DestroyWindow(top);
    pump();
    std::wstring mixed;
    const std::wstring pattern = L"潮汐灯芯把手机上的文字送到电脑 Typing mode, 500+ chars/s! ";
    while (mixed.size() < 2000)
        mixed += pattern;
    mixed.resize(2000);
    struct Target {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HWND top = nullptr;
        HWND edit = nullptr;
    } target;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* t = static_cast<Target*>(p);
            t->top = CreateWindowExW(0, L"TidewickDeliveryBench", L"typing target",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
            // A single-line box: a multi-line one re-wraps its whole text for every character under wine.
            t->edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 380, 30,
                                      t->top, nullptr, GetModuleHandleW(nullptr), nullptr);
            SetForegroundWindow(t->top);
            SetFocus(t->edit);
            SetEvent(t->ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            return 0;
        },
        &target, 0, nullptr);
    WaitForSingleObject(target.ready, 30000);
    Sleep(200);
    std::printf("Typing mode under wine, 2000 characters into another thread's edit box, waits included; "
                "target: at least 500 characters/s\n");
    for (int run = 0; run < 3; ++run) {
        SendMessageW(target.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        const double start = nowMs();
        deliverText(mixed, {L"ctrl_v", false, false, true}, apis, [](int ms) { Sleep(DWORD(ms)); });
        const double sent = (nowMs() - start) / 1000.0;
        std::wstring shown;
        while (nowMs() - start < 120000) {
            const int length = int(SendMessageW(target.edit, WM_GETTEXTLENGTH, 0, 0));
            shown.assign(size_t(length) + 1, L'\0');
            shown.resize(size_t(SendMessageW(target.edit, WM_GETTEXT, WPARAM(length + 1),
                                             reinterpret_cast<LPARAM>(shown.data()))));
            if (shown == mixed)
                break;
            Sleep(5);
        }
        const double seconds = (nowMs() - start) / 1000.0;
        std::printf("wine: typing 2000 chars (run %d)  keys sent in %.2f s (%5.0f chars/s), %s in %.2f s  "
                    "%5.0f chars/s\n",
                    run + 1, sent, 2000 / sent, shown == mixed ? "arrived" : "INCOMPLETE", seconds,
                    2000 / seconds);
    }
    PostMessageW(target.top, WM_CLOSE, 0, 0);
    PostThreadMessageW(GetThreadId(thread), WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(target.ready);
    return 0;
}
