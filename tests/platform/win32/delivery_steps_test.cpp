// The Windows delivery steps against recorded and failing system functions, and the real clipboard.
#include "platform/delivery_target.h"
#include "platform/win32/delivery_error.h"
#include "platform/win32/text_typer.h"
#include "platform/win32/windows_delivery.h"
#include "win32_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace tidewick::win32;
using tidewick::TypingStop;

namespace {

// A clipboard that records every call and fails at the step named by `failAt`.
struct RecordingClipboard {
    std::string failAt{};
    std::vector<std::string> calls{};
    std::vector<unsigned char> memory{};
    int frees = 0;
    int closes = 0;
    int registered = 0;

    ClipboardApi api() {
        ClipboardApi a;
        a.openClipboard = [this](HWND owner) -> BOOL {
            calls.push_back(owner ? "open(owner)" : "open");
            return failAt != "open";
        };
        a.emptyClipboard = [this]() -> BOOL {
            calls.push_back("empty");
            return failAt != "empty";
        };
        a.globalAlloc = [this](UINT flags, SIZE_T size) -> HGLOBAL {
            calls.push_back("alloc " + std::to_string(flags) + " " + std::to_string(size));
            if (failAt == "alloc")
                return nullptr;
            memory.assign(size, 0xcc);
            return reinterpret_cast<HGLOBAL>(0x1234);
        };
        a.globalLock = [this](HGLOBAL) -> LPVOID {
            calls.push_back("lock");
            return failAt == "lock" ? nullptr : memory.data();
        };
        a.globalUnlock = [this](HGLOBAL) -> BOOL {
            calls.push_back("unlock");
            return FALSE;
        };
        a.globalFree = [this](HGLOBAL block) -> HGLOBAL {
            calls.push_back("free");
            ++frees;
            TW_CHECK(block == reinterpret_cast<HGLOBAL>(0x1234));
            return nullptr;
        };
        a.setClipboardData = [this](UINT format, HANDLE) -> HANDLE {
            calls.push_back("set " + std::to_string(format));
            return failAt == "set" ? nullptr : reinterpret_cast<HANDLE>(0x1234);
        };
        a.closeClipboard = [this]() -> BOOL {
            calls.push_back("close");
            ++closes;
            return TRUE;
        };
        a.registerClipboardFormat = [this](LPCWSTR name) -> UINT {
            std::string ascii;
            for (const wchar_t* c = name; *c; ++c)
                ascii += char(*c);
            calls.push_back("register " + ascii);
            return failAt == "register" ? 0 : 0xC000 + UINT(++registered);
        };
        return a;
    }
};

struct RecordedKey {
    WORD vk;
    bool up;
    bool operator==(const RecordedKey&) const = default;
};

// Records key events; fails (sends nothing) the event whose virtual key is `failVk`.
struct RecordingKeys {
    WORD failVk = 0;
    std::vector<RecordedKey> sent{};
    bool wellFormed = true;

    SendInputFunction function() {
        return [this](UINT count, INPUT* inputs, int size) -> UINT {
            const INPUT& in = inputs[0];
            wellFormed = wellFormed && count == 1 && size == 40 && in.type == INPUT_KEYBOARD &&
                         in.ki.wScan == 0 && in.ki.time == 0 && in.ki.dwExtraInfo == 0 &&
                         (in.ki.dwFlags == 0 || in.ki.dwFlags == KEYEVENTF_KEYUP);
            if (in.ki.wVk == failVk)
                return 0;
            sent.push_back({in.ki.wVk, in.ki.dwFlags == KEYEVENTF_KEYUP});
            return 1;
        };
    }
};

// Fails the `failAt`-th key event (counting from 1), or every event from that one on with `keepFailing`;
// records the events that went out and those that were refused.
struct FailingKeys {
    int failAt = 0;
    bool keepFailing = false;
    int events = 0;
    std::vector<RecordedKey> sent{};
    std::vector<RecordedKey> refused{};

    SendInputFunction function() {
        return [this](UINT, INPUT* inputs, int) -> UINT {
            const RecordedKey key{inputs[0].ki.wVk, inputs[0].ki.dwFlags == KEYEVENTF_KEYUP};
            ++events;
            if (events == failAt || (keepFailing && events > failAt)) {
                refused.push_back(key);
                return 0;
            }
            sent.push_back(key);
            return 1;
        };
    }
};

// The keys a sequence of events leaves down, in the order they went down.
std::vector<WORD> keysLeftDown(const std::vector<RecordedKey>& events) {
    std::vector<WORD> down;
    for (const RecordedKey& key : events) {
        if (!key.up)
            down.push_back(key.vk);
        else if (const auto it = std::find(down.rbegin(), down.rend(), key.vk); it != down.rend())
            down.erase(std::next(it).base());
    }
    return down;
}

const std::vector<RecordedKey> ctrlVEvents = {{0x11, false}, {0x56, false}, {0x56, true}, {0x11, true}};
const std::vector<RecordedKey> ctrlShiftVEvents = {{0x11, false}, {0x10, false}, {0x56, false},
                                                   {0x56, true},  {0x10, true},  {0x11, true}};
const std::vector<RecordedKey> enterEvents = {{0x0D, false}, {0x0D, true}};

std::wstring clipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"<cannot open>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(p, GlobalSize(data) / sizeof(wchar_t));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text; // the whole block, terminator included
}

FocusApi focusReturning(HWND foreground, DWORD thread, BOOL infoOk, HWND focus, std::wstring className) {
    FocusApi api;
    api.getForegroundWindow = [=] { return foreground; };
    api.getWindowThreadProcessId = [=](HWND window, LPDWORD process) -> DWORD {
        TW_CHECK(window == foreground);
        TW_CHECK(process == nullptr);
        return thread;
    };
    api.getGUIThreadInfo = [=](DWORD t, GUITHREADINFO* info) -> BOOL {
        TW_CHECK_EQ(t, thread);
        TW_CHECK_EQ(info->cbSize, 72ul);
        TW_CHECK(info->hwndFocus == nullptr && info->hwndActive == nullptr && info->flags == 0);
        info->hwndFocus = focus;
        return infoOk;
    };
    api.getClassName = [=](HWND window, LPWSTR buffer, int capacity) -> int {
        TW_CHECK(window == focus);
        TW_CHECK_EQ(capacity, 256);
        className.copy(buffer, className.size());
        return static_cast<int>(className.size());
    };
    return api;
}

const HWND someWindow = reinterpret_cast<HWND>(0x100);
const HWND someControl = reinterpret_cast<HWND>(0x200);

} // namespace

TW_TEST(clipboard_write_frees_only_on_failure_and_always_closes_once_open) {
    struct Case {
        std::string failAt;
        std::string message;
        int frees;
        int closes;
    } cases[] = {
        {"open", "打开剪贴板失败", 0, 0},      {"empty", "清空剪贴板失败", 0, 1},
        {"alloc", "分配剪贴板内存失败", 0, 1}, {"lock", "锁定剪贴板内存失败", 1, 1},
        {"set", "写入剪贴板失败", 1, 1},       {"", "", 0, 1},
    };
    for (const Case& c : cases) {
        RecordingClipboard clipboard{.failAt = c.failAt};
        std::string message;
        try {
            setClipboardText(L"hi", clipboard.api());
        } catch (const DeliveryError& e) {
            message = e.what();
        }
        TW_CHECK_EQ(message, c.message);
        TW_CHECK_EQ(clipboard.frees, c.frees);
        TW_CHECK_EQ(clipboard.closes, c.closes);
        if (c.closes == 1)
            TW_CHECK_EQ(clipboard.calls.back(), std::string("close"));
    }
}

TW_TEST(clipboard_write_uses_the_documented_calls_and_sizes) {
    RecordingClipboard clipboard;
    const std::wstring text = L"a😀"; // three UTF-16 units
    setClipboardText(text, clipboard.api());
    const std::vector<std::string> expected = {"open",   "empty",  "alloc 2 8", "lock",
                                               "unlock", "set 13", "close"};
    TW_CHECK(clipboard.calls == expected);
    TW_REQUIRE(clipboard.memory.size() == 8);
    TW_CHECK(std::wstring(reinterpret_cast<const wchar_t*>(clipboard.memory.data()), 4) ==
             std::wstring(L"a😀\0", 4));
}

TW_TEST(real_clipboard_holds_the_text_unchanged) {
    const std::wstring samples[] = {
        L"  前后空白 stay \r\n", L"😀𝄞 outside the basic plane", std::wstring(L"nul\0inside", 10),
        std::wstring(1 << 19, L'字'), // 1 MB of UTF-16
    };
    for (const std::wstring& text : samples) {
        setClipboardText(text);
        const std::wstring stored = clipboardText();
        TW_CHECK_EQ(stored.size(), text.size() + 1);
        TW_CHECK(stored == text + L'\0');
    }
}

TW_TEST(clipboard_held_open_elsewhere_is_waited_for_a_moment_only) {
    // Another thread opens the clipboard for a window of its own and keeps it open for a while, as the
    // previous paste's target or a clipboard manager does.
    struct Holder {
        HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD holdMs = 0;
        BOOL ok = FALSE;
    };
    struct Case {
        DWORD holdMs;
        std::string message;
    } cases[] = {{100, ""}, {1000, "打开剪贴板失败"}};
    for (const Case& c : cases) {
        Holder holder{.holdMs = c.holdMs};
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* h = static_cast<Holder*>(p);
                HWND owner = CreateWindowExW(0, L"Static", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             nullptr, nullptr);
                h->ok = OpenClipboard(owner);
                SetEvent(h->opened);
                Sleep(h->holdMs);
                if (h->ok)
                    CloseClipboard();
                DestroyWindow(owner);
                return 0;
            },
            &holder, 0, nullptr);
        WaitForSingleObject(holder.opened, 10000);
        TW_CHECK(holder.ok);
        std::string message;
        try {
            setClipboardText(L"held " + std::to_wstring(c.holdMs));
        } catch (const DeliveryError& e) {
            message = e.what();
        }
        TW_CHECK_EQ(message, c.message);
        WaitForSingleObject(thread, 10000);
        for (HANDLE h : {holder.opened, thread})
            CloseHandle(h);
        if (c.message.empty())
            TW_CHECK(clipboardText() == L"held " + std::to_wstring(c.holdMs) + L'\0');
    }
    setClipboardText(L"free again");
    TW_CHECK(clipboardText() == std::wstring(L"free again\0", 11));
}

TW_TEST(busy_clipboard_is_asked_again_every_10_ms_for_250_ms) {
    // Busy for the first `busyTries` opens, then free; the pauses the delivery asks for in between.
    struct Case {
        int busyTries;
        std::string message;
        size_t pauses;
    } cases[] = {
        {0, "", 0}, {3, "", 3}, {25, "", 25}, {26, "打开剪贴板失败", 25}, {1000, "打开剪贴板失败", 25}};
    for (const Case& c : cases) {
        RecordingClipboard clipboard;
        int opens = 0;
        Win32DeliveryApis apis = Win32DeliveryApis::system();
        apis.clipboard = clipboard.api();
        const auto open = apis.clipboard.openClipboard;
        apis.clipboard.openClipboard = [&](HWND owner) { return ++opens > c.busyTries && open(owner); };
        std::vector<int> pauses;
        std::string message;
        try {
            deliverText(L"x", {.manualCopy = true}, apis, [&](int ms) { pauses.push_back(ms); });
        } catch (const DeliveryError& e) {
            message = e.what();
        }
        TW_CHECK_EQ(message, c.message);
        TW_CHECK_EQ(pauses.size(), c.pauses);
        TW_CHECK(std::all_of(pauses.begin(), pauses.end(), [](int ms) { return ms == 10; }));
        // Nothing was placed, and nothing left open, by a try that could not open the clipboard.
        TW_CHECK_EQ(clipboard.closes, c.message.empty() ? 1 : 0);
    }
}

TW_TEST(line_breaks_become_crlf_on_the_clipboard) {
    struct Case {
        std::wstring given;
        std::wstring placed;
    } cases[] = {
        {L"a\nb", L"a\r\nb"},           {L"a\r\nb", L"a\r\nb"},
        {L"a\rb", L"a\r\nb"},           {L"\n\n", L"\r\n\r\n"},
        {L"\r\r\n\n", L"\r\n\r\n\r\n"}, {L"end\r", L"end\r\n"},
        {L"\n😀\n", L"\r\n😀\r\n"},       {L"none", L"none"},
    };
    for (const Case& c : cases) {
        TW_CHECK(withWindowsLineBreaks(c.given) == c.placed);
        // The block holds the converted text and is sized for it.
        RecordingClipboard clipboard;
        setClipboardText(c.given, clipboard.api());
        TW_REQUIRE(clipboard.memory.size() == (c.placed.size() + 1) * sizeof(wchar_t));
        TW_CHECK(std::wstring(reinterpret_cast<const wchar_t*>(clipboard.memory.data()), c.placed.size()) ==
                 c.placed);
    }
    setClipboardText(L"第一行\n第二行");
    TW_CHECK(clipboardText() == std::wstring(L"第一行\r\n第二行\0", 9));
}

TW_TEST(paste_chords_and_enter_send_the_documented_events) {
    struct Case {
        std::wstring shortcut;
        const std::vector<RecordedKey>& expected;
    } cases[] = {{L"ctrl_v", ctrlVEvents},       {L"ctrl_shift_v", ctrlShiftVEvents},
                 {L"", ctrlShiftVEvents},        {L"CTRL_V", ctrlShiftVEvents},
                 {L" ctrl_v", ctrlShiftVEvents}, {L"cmd_v", ctrlShiftVEvents}};
    for (const Case& c : cases) {
        RecordingKeys keys;
        KeyPresser presser(keys.function());
        sendPasteChord(isCtrlV(c.shortcut), presser);
        TW_CHECK(keys.sent == c.expected);
        TW_CHECK(keys.wellFormed);
        TW_CHECK(presser.held().empty());
    }
    RecordingKeys keys;
    KeyPresser presser(keys.function());
    sendEnter(presser);
    TW_CHECK(keys.sent == enterEvents);
    TW_CHECK(keys.wellFormed);
}

TW_TEST(failed_key_event_releases_every_held_key_in_reverse_order) {
    struct Chord {
        std::function<void(KeyPresser&)> send;
        const std::vector<RecordedKey>& events;
    } chords[] = {{[](KeyPresser& k) { sendPasteChord(true, k); }, ctrlVEvents},
                  {[](KeyPresser& k) { sendPasteChord(false, k); }, ctrlShiftVEvents},
                  {[](KeyPresser& k) { sendEnter(k); }, enterEvents}};
    // Every event of every chord fails once in turn: the events before it went out, then the key ups of
    // whatever they left down, last pressed first; the failure names the key of the failed event.
    for (const Chord& chord : chords) {
        const std::vector<RecordedKey>& events = chord.events;
        for (size_t n = 1; n <= events.size(); ++n) {
            FailingKeys keys{.failAt = int(n)};
            KeyPresser presser(keys.function());
            TW_CHECK_THROWS(
                chord.send(presser), DeliveryError,
                TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=" + std::to_string(events[n - 1].vk)));
            std::vector<RecordedKey> expected(events.begin(), events.begin() + std::ptrdiff_t(n - 1));
            const std::vector<WORD> down = keysLeftDown(expected);
            for (auto it = down.rbegin(); it != down.rend(); ++it)
                expected.push_back({*it, true});
            TW_CHECK(keys.sent == expected);
            TW_CHECK(keysLeftDown(keys.sent).empty());
            TW_CHECK(presser.held().empty());
        }
    }

    // The same, written out for Ctrl+Shift+V: a failed press, and a failed release that is sent again.
    FailingKeys atVDown{.failAt = 3};
    KeyPresser first(atVDown.function());
    TW_CHECK_THROWS(sendPasteChord(false, first), DeliveryError,
                    TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=86"));
    TW_CHECK(atVDown.sent ==
             (std::vector<RecordedKey>{{0x11, false}, {0x10, false}, {0x10, true}, {0x11, true}}));
    FailingKeys atVUp{.failAt = 4};
    KeyPresser second(atVUp.function());
    TW_CHECK_THROWS(sendPasteChord(false, second), DeliveryError,
                    TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=86"));
    TW_CHECK(atVUp.sent ==
             (std::vector<RecordedKey>{
                 {0x11, false}, {0x10, false}, {0x56, false}, {0x56, true}, {0x10, true}, {0x11, true}}));
}

TW_TEST(releases_that_fail_too_are_each_tried_and_the_first_failure_is_reported) {
    FailingKeys keys{.failAt = 3, .keepFailing = true};
    KeyPresser presser(keys.function());
    TW_CHECK_THROWS(sendPasteChord(false, presser), DeliveryError,
                    TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=86"));
    TW_CHECK(keys.sent == (std::vector<RecordedKey>{{0x11, false}, {0x10, false}}));
    TW_CHECK(keys.refused == (std::vector<RecordedKey>{{0x56, false}, {0x10, true}, {0x11, true}}));
    TW_CHECK(presser.held().empty());
}

TW_TEST(presser_tracks_its_held_keys_and_lets_go_of_them_when_it_ends) {
    RecordingKeys keys;
    {
        KeyPresser presser(keys.function());
        presser.press(vkControl);
        presser.press(vkShift);
        presser.press(vkV);
        presser.release(vkShift);
        TW_CHECK(presser.held() == (std::vector<WORD>{vkControl, vkV}));
    }
    TW_CHECK(keys.sent ==
             (std::vector<RecordedKey>{
                 {0x11, false}, {0x10, false}, {0x56, false}, {0x10, true}, {0x56, true}, {0x11, true}}));
    TW_CHECK(keysLeftDown(keys.sent).empty());

    // A press that was refused is not held.
    RecordingKeys refusing{.failVk = vkShift};
    KeyPresser presser(refusing.function());
    TW_CHECK_THROWS(presser.press(vkShift), DeliveryError,
                    TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=16"));
    TW_CHECK(presser.held().empty());
}

TW_TEST(failed_key_event_ends_the_delivery_with_no_key_left_down) {
    // A failure in the chord: neither the rest of it nor Enter goes out, Ctrl is released.
    RecordingKeys failingShift{.failVk = 0x10};
    Win32DeliveryApis apis = Win32DeliveryApis::system();
    apis.sendInput = failingShift.function();
    int waits = 0;
    TW_CHECK_THROWS(deliverText(L"text", {.pasteShortcut = L"ctrl_shift_v", .autoEnter = true}, apis,
                                [&](int) { ++waits; }),
                    DeliveryError, TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=16"));
    TW_CHECK(failingShift.sent == (std::vector<RecordedKey>{{0x11, false}, {0x11, true}}));
    TW_CHECK_EQ(waits, 1);

    // A failed Return up after the whole chord: Return is sent up again.
    FailingKeys failingEnterUp{.failAt = 6};
    apis.sendInput = failingEnterUp.function();
    waits = 0;
    TW_CHECK_THROWS(
        deliverText(L"text", {.pasteShortcut = L"ctrl_v", .autoEnter = true}, apis, [&](int) { ++waits; }),
        DeliveryError, TW_CHECK_EQ(std::string(e.what()), "模拟按键失败 vk=13"));
    std::vector<RecordedKey> expected = ctrlVEvents;
    expected.insert(expected.end(), {{0x0D, false}, {0x0D, true}});
    TW_CHECK(failingEnterUp.sent == expected);
    TW_CHECK_EQ(waits, 2);
}

TW_TEST(focus_detector_reasons) {
    struct Case {
        FocusApi api;
        EditableFocusResult expected;
    } cases[] = {
        {focusReturning(nullptr, 7, TRUE, someControl, L"Edit"), {false, L"当前没有前台窗口"}},
        {focusReturning(someWindow, 0, TRUE, someControl, L"Edit"), {false, L"无法读取前台窗口线程"}},
        {focusReturning(someWindow, 7, FALSE, someControl, L"Edit"), {false, L"无法读取当前焦点控件"}},
        {focusReturning(someWindow, 7, TRUE, nullptr, L"Edit"), {false, L"当前窗口内没有明确焦点控件"}},
        {focusReturning(someWindow, 7, TRUE, someControl, L""), {false, L"当前焦点控件类型未知"}},
        {focusReturning(someWindow, 7, TRUE, someControl, L"Chrome_RenderWidgetHostHWND"),
         {false, L"当前焦点控件不可确认可编辑 class=Chrome_RenderWidgetHostHWND"}},
        {focusReturning(someWindow, 7, TRUE, someControl, L"RICHEDIT50W"),
         {true, L"焦点控件可编辑 class=RICHEDIT50W"}},
        {focusReturning(someWindow, 7, TRUE, someControl, L"Edit"), {true, L"焦点控件可编辑 class=Edit"}},
    };
    for (const Case& c : cases)
        TW_CHECK(detectEditableFocus(c.api) == c.expected);
}

TW_TEST(editable_classes) {
    for (const wchar_t* name : {L"Edit", L"EDIT", L"RichEdit", L"RichEdit20A", L"RICHEDIT50W",
                                L"Internet Explorer_Server", L"Scintilla", L"TMemo", L"TEdit"})
        TW_CHECK(isEditableClass(name));
    for (const wchar_t* name : {L"", L"Button", L"Static", L"Chrome_RenderWidgetHostHWND",
                                L"MozillaWindowClass", L"EditX", L"TEditor", L"ScintillaX", L"Rich"})
        TW_CHECK(!isEditableClass(name));
}

TW_TEST(blank_text_touches_nothing) {
    setClipboardText(L"sentinel");
    RecordingKeys keys;
    Win32DeliveryApis apis = Win32DeliveryApis::system();
    apis.sendInput = keys.function();
    bool focusAsked = false;
    apis.focus.getForegroundWindow = [&] {
        focusAsked = true;
        return static_cast<HWND>(nullptr);
    };
    for (const wchar_t* blank : {L"", L" ", L"\t\r\n  \u3000\u00a0"}) {
        int waits = 0;
        const auto outcome =
            deliverText(blank, {.pasteShortcut = L"ctrl_v", .autoEnter = true}, apis, [&](int) { ++waits; });
        TW_CHECK(outcome == WindowsDeliveryOutcome{});
        TW_CHECK_EQ(waits, 0);
    }
    TW_CHECK(keys.sent.empty());
    TW_CHECK(!focusAsked);
    TW_CHECK(clipboardText() == std::wstring(L"sentinel\0", 9));
}

TW_TEST(manual_copy_writes_the_clipboard_only) {
    RecordingKeys keys;
    Win32DeliveryApis apis = Win32DeliveryApis::system();
    apis.sendInput = keys.function();
    bool focusAsked = false;
    apis.focus.getForegroundWindow = [&] {
        focusAsked = true;
        return static_cast<HWND>(nullptr);
    };
    const auto outcome = deliverText(L" copy me ", {.manualCopy = true}, apis, [](int) {});
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, true, false, L"手动粘贴模式"}));
    TW_CHECK(keys.sent.empty());
    TW_CHECK(!focusAsked);
    TW_CHECK(clipboardText() == std::wstring(L" copy me \0", 10));
}

TW_TEST(keys_follow_the_waits_in_order) {
    std::vector<std::string> order;
    Win32DeliveryApis apis = Win32DeliveryApis::system();
    apis.focus = focusReturning(nullptr, 0, FALSE, nullptr, L"");
    apis.sendInput = [&](UINT, INPUT* in, int) -> UINT {
        order.push_back(std::to_string(in->ki.wVk) + (in->ki.dwFlags ? "u" : "d"));
        return 1;
    };
    const auto outcome = deliverText(L"x", {.pasteShortcut = L"ctrl_v", .autoEnter = true}, apis,
                                     [&](int ms) { order.push_back("wait " + std::to_string(ms)); });
    const std::vector<std::string> expected = {"wait 80", "17d",     "86d", "86u",
                                               "17u",     "wait 40", "13d", "13u"};
    TW_CHECK(order == expected);
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, false, true, L"当前没有前台窗口"}));
}

namespace {

// A privately registered clipboard format's DWORD, or none when the format is not on the clipboard.
std::optional<DWORD> privateFormatValue(const wchar_t* name) {
    std::optional<DWORD> value;
    const UINT format = RegisterClipboardFormatW(name);
    if (!OpenClipboard(nullptr))
        return value;
    if (HANDLE data = GetClipboardData(format)) {
        if (auto* p = static_cast<const DWORD*>(GlobalLock(data))) {
            if (GlobalSize(data) >= sizeof(DWORD))
                value = *p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return value;
}

// Key states of the eight modifiers: `down` are held for the first `polls` questions about each key
// (forever when polls is negative).
struct FakeKeyState {
    std::vector<WORD> down{};
    int polls = -1;
    std::vector<int> asked = std::vector<int>(256, 0);

    KeyStateFunction function() {
        return [this](int vk) -> SHORT {
            const int n = asked[size_t(vk)]++;
            const bool held =
                std::find(down.begin(), down.end(), WORD(vk)) != down.end() && (polls < 0 || n < polls);
            return held ? SHORT(0x8000) : SHORT(0);
        };
    }
};

struct RawEvent {
    WORD vk;
    WORD scan;
    DWORD flags;
    bool operator==(const RawEvent&) const = default;
};

// Records every event of every SendInput call, and the number of events per call.
struct RawKeys {
    std::vector<RawEvent> events{};
    std::vector<UINT> calls{};
    UINT acceptAtMost = UINT(-1); // per call, from the call numbered failCall on
    size_t failCall = size_t(-1);

    SendInputFunction function() {
        return [this](UINT count, INPUT* inputs, int) -> UINT {
            calls.push_back(count);
            const UINT accepted = calls.size() - 1 >= failCall ? std::min(count, acceptAtMost) : count;
            for (UINT i = 0; i < accepted; ++i)
                events.push_back({inputs[i].ki.wVk, inputs[i].ki.wScan, inputs[i].ki.dwFlags});
            return accepted;
        };
    }
    // The UTF-16 units typed as Unicode key presses.
    std::wstring typed() const {
        std::wstring text;
        for (const RawEvent& e : events) {
            if (e.flags == KEYEVENTF_UNICODE)
                text += wchar_t(e.scan);
            else if (e.vk == vkReturn && e.flags == 0)
                text += L'\n';
        }
        return text;
    }
    // Keys (virtual or Unicode) pressed and not released.
    int leftDown() const {
        int down = 0;
        for (const RawEvent& e : events)
            down += (e.flags & KEYEVENTF_KEYUP) ? -1 : 1;
        return down;
    }
};

Win32DeliveryApis apisWith(RawKeys& keys,
                           FocusApi focus = focusReturning(someWindow, 7, TRUE, someControl, L"Edit")) {
    Win32DeliveryApis apis = Win32DeliveryApis::system();
    apis.sendInput = keys.function();
    apis.focus = std::move(focus);
    apis.keyState = [](int) -> SHORT { return 0; };
    apis.integrity = {[](HWND) { return std::optional<DWORD>(0x2000); },
                      [] { return std::optional<DWORD>(0x2000); }};
    return apis;
}

} // namespace

TW_TEST(private_formats_go_on_before_the_text_each_as_a_zero_dword) {
    RecordingClipboard clipboard;
    setClipboardText(L"a", clipboard.api(), true);
    const std::vector<std::string> expected = {"open",
                                               "empty",
                                               "register ExcludeClipboardContentFromMonitorProcessing",
                                               "alloc 2 4",
                                               "lock",
                                               "unlock",
                                               "set 49153",
                                               "register CanIncludeInClipboardHistory",
                                               "alloc 2 4",
                                               "lock",
                                               "unlock",
                                               "set 49154",
                                               "register CanUploadToCloudClipboard",
                                               "alloc 2 4",
                                               "lock",
                                               "unlock",
                                               "set 49155",
                                               "alloc 2 4",
                                               "lock",
                                               "unlock",
                                               "set 13",
                                               "close"};
    TW_CHECK(clipboard.calls == expected);

    // A mark that cannot be placed: the text never goes on unmarked, every block not taken is freed.
    for (const char* failAt : {"register", "alloc", "lock", "set"}) {
        RecordingClipboard failing{.failAt = failAt};
        TW_CHECK_THROWS(setClipboardText(L"secret", failing.api(), true), DeliveryError,
                        TW_CHECK_EQ(std::string(e.what()), "写入剪贴板隐私标记失败"));
        TW_CHECK(std::find(failing.calls.begin(), failing.calls.end(), "set 13") == failing.calls.end());
        TW_CHECK_EQ(failing.frees, (std::string(failAt) == "lock" || std::string(failAt) == "set") ? 1 : 0);
        TW_CHECK_EQ(failing.calls.back(), std::string("close"));
    }
}

TW_TEST(real_clipboard_carries_the_private_formats_only_when_asked) {
    setClipboardText(L"验证码 123456", true);
    TW_CHECK(clipboardText() == std::wstring(L"验证码 123456\0", 11));
    for (const wchar_t* name : privateClipboardFormats)
        TW_CHECK(privateFormatValue(name) == std::optional<DWORD>(0));

    setClipboardText(L"keep me", false);
    TW_CHECK(clipboardText() == std::wstring(L"keep me\0", 8));
    for (const wchar_t* name : privateClipboardFormats)
        TW_CHECK(!privateFormatValue(name).has_value());
}

TW_TEST(held_modifiers_are_waited_for_then_let_go_before_the_chord) {
    struct Case {
        const char* name;
        FakeKeyState state;
        int polls;                         // modifier polls the delivery waits
        std::vector<RawEvent> beforeChord; // what goes out before Ctrl down
    } cases[] = {
        {"nothing held", {}, 0, {}},
        {"Alt let go by the user after three looks", {{VK_LMENU}, 3}, 3, {}},
        {"Shift held throughout", {{VK_LSHIFT}}, 50, {{VK_LSHIFT, 0, KEYEVENTF_KEYUP}}},
        {"Alt and the right Ctrl held throughout",
         {{VK_RCONTROL, VK_LMENU}},
         50,
         {{vkMaskKey, 0, 0},
          {vkMaskKey, 0, KEYEVENTF_KEYUP},
          {VK_RCONTROL, 0, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY},
          {VK_LMENU, 0, KEYEVENTF_KEYUP}}},
        {"Windows key held throughout",
         {{VK_LWIN}},
         50,
         {{vkMaskKey, 0, 0},
          {vkMaskKey, 0, KEYEVENTF_KEYUP},
          {VK_LWIN, 0, KEYEVENTF_KEYUP | KEYEVENTF_EXTENDEDKEY}}},
    };
    for (Case& c : cases) {
        RawKeys keys;
        Win32DeliveryApis apis = apisWith(keys);
        apis.keyState = c.state.function();
        std::vector<int> waits;
        deliverText(L"x", {.pasteShortcut = L"ctrl_v"}, apis, [&](int ms) { waits.push_back(ms); });
        std::vector<int> expectedWaits{80};
        expectedWaits.insert(expectedWaits.end(), size_t(c.polls), 10);
        TW_CHECK(waits == expectedWaits);
        std::vector<RawEvent> expected = c.beforeChord;
        for (const RecordedKey& k : ctrlVEvents)
            expected.push_back({k.vk, 0, k.up ? DWORD(KEYEVENTF_KEYUP) : 0});
        TW_CHECK(keys.events == expected);
        if (keys.events != expected)
            std::printf("  case: %s\n", c.name);
    }
}

TW_TEST(elevated_foreground_window_gets_no_keys_and_the_text_stays_on_the_clipboard) {
    struct Case {
        std::optional<DWORD> theirs;
        std::optional<DWORD> ours;
        bool refused;
    } cases[] = {
        {0x3000, 0x2000, true},        // administrator window, normal receiver
        {0x4000, 0x3000, true},        // system window, elevated receiver
        {0x2000, 0x2000, false},       // same level
        {0x1000, 0x2000, false},       // low-integrity window (a sandbox)
        {std::nullopt, 0x2000, false}, // level unreadable: keys go out as always
        {0x3000, std::nullopt, false},
    };
    for (const Case& c : cases) {
        RawKeys keys;
        Win32DeliveryApis apis = apisWith(keys);
        apis.integrity = {[&](HWND window) {
                              TW_CHECK(window == someWindow);
                              return c.theirs;
                          },
                          [&] { return c.ours; }};
        int waits = 0;
        for (const bool typeText : {false, true}) {
            keys.events.clear();
            setClipboardText(L"sentinel");
            const WindowsDeliveryOptions options{
                .pasteShortcut = L"ctrl_v", .autoEnter = true, .typeText = typeText};
            if (c.refused) {
                TW_CHECK_THROWS(deliverText(L"给管理员窗口", options, apis, [&](int) { ++waits; }),
                                ManualPasteNeeded, {
                                    TW_CHECK_EQ(std::string(e.what()), std::string(elevatedTargetError));
                                    TW_CHECK_EQ(e.reason(), std::string(elevatedTargetReason));
                                });
                TW_CHECK(keys.events.empty());
                TW_CHECK_EQ(waits, 0);
            } else {
                deliverText(L"给管理员窗口", options, apis, [&](int) { ++waits; });
                TW_CHECK(!keys.events.empty());
            }
            TW_CHECK(clipboardText() == std::wstring(L"给管理员窗口\0", 7));
        }
    }
}

TW_TEST(typed_text_is_unicode_events_with_surrogate_pairs_kept_together) {
    RawKeys keys;
    KeyPresser presser(keys.function());
    TextTyper typer(L"ab😀\r\nc\nd");
    TW_CHECK_EQ(typer.totalCharacters(), size_t(7));
    typer.typeBurst(presser, 3); // "ab", the pair does not fit
    TW_CHECK_EQ(typer.typedCharacters(), size_t(2));
    typer.typeBurst(presser, 3); // the pair and CR LF, one line break of one unit
    TW_CHECK_EQ(typer.typedCharacters(), size_t(4));
    int bursts = 2;
    for (; !typer.done() && bursts < 10; ++bursts)
        typer.typeBurst(presser, 3); // "c", LF and "d"
    TW_CHECK_EQ(bursts, 3);
    TW_CHECK_EQ(typer.progressText(), std::string("已输入 7/7 个字符"));
    TW_CHECK(keys.typed() == L"ab😀\nc\nd");
    // One call for "ab", one for the pair, the line break's four key events one by one.
    TW_CHECK((std::vector<UINT>(keys.calls.begin(), keys.calls.begin() + 2)) == (std::vector<UINT>{4, 4}));
    const std::vector<RawEvent> pair(keys.events.begin() + 4, keys.events.begin() + 8);
    TW_CHECK(pair == (std::vector<RawEvent>{{0, 0xD83D, KEYEVENTF_UNICODE},
                                            {0, 0xD83D, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP},
                                            {0, 0xDE00, KEYEVENTF_UNICODE},
                                            {0, 0xDE00, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}));
    const std::vector<RawEvent> lineBreak(keys.events.begin() + 8, keys.events.begin() + 12);
    TW_CHECK(lineBreak == (std::vector<RawEvent>{{vkShift, 0, 0},
                                                 {vkReturn, 0, 0},
                                                 {vkReturn, 0, KEYEVENTF_KEYUP},
                                                 {vkShift, 0, KEYEVENTF_KEYUP}}));
    TW_CHECK_EQ(keys.leftDown(), 0);
}

TW_TEST(typing_mode_types_in_bursts_with_pauses_and_enter_at_the_end) {
    RawKeys keys;
    std::vector<int> waits;
    const std::wstring text(70, L'字');
    const auto outcome = deliverText(text, {.pasteShortcut = L"ctrl_v", .autoEnter = true, .typeText = true},
                                     apisWith(keys), [&](int ms) { waits.push_back(ms); });
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, false, false, L"焦点控件可编辑 class=Edit"}));
    TW_CHECK(waits == (std::vector<int>{80, 10, 10, 40}));
    TW_CHECK(keys.typed() == text + L"\n"); // the Enter
    TW_CHECK((keys.calls.size() == 3 + 2) && keys.calls[0] == 64 && keys.calls[2] == 12);
    TW_CHECK(clipboardText() == text + L'\0');
}

TW_TEST(typing_stops_for_a_new_message_a_closed_target_and_a_refused_event) {
    // A newer message: the typing stops before the next burst, the rest is on the clipboard.
    {
        RawKeys keys;
        int bursts = 0;
        TW_CHECK_THROWS(
            deliverText(
                std::wstring(40, L'a'), {.autoEnter = true, .typeText = true}, apisWith(keys),
                [&](int ms) { bursts += ms == typingPauseMs; },
                [&] { return bursts > 0 ? TypingStop::NewMessage : TypingStop::NotStopped; }),
            DeliveryError,
            TW_CHECK_EQ(std::string(e.what()), "模拟键入被新消息打断，已输入 32/40 个字符；全文已在剪贴板"));
        TW_CHECK_EQ(keys.typed().size(), size_t(32));
        TW_CHECK(clipboardText() == std::wstring(40, L'a') + L'\0');
    }
    // The target closes (another window comes to the front) between bursts.
    {
        RawKeys keys;
        HWND foreground = someWindow;
        FocusApi focus = focusReturning(someWindow, 7, TRUE, someControl, L"Edit");
        focus.getForegroundWindow = [&] { return foreground; };
        TW_CHECK_THROWS(
            deliverText(std::wstring(40, L'b'), {.typeText = true}, apisWith(keys, focus),
                        [&](int ms) {
                            if (ms == typingPauseMs)
                                foreground = nullptr;
                        }),
            ManualPasteNeeded, {
                TW_CHECK_EQ(std::string(e.what()),
                            "目标窗口已关闭或切换，模拟键入已停止，已输入 32/40 个字符；全文已在剪贴板");
                TW_CHECK_EQ(e.reason(), std::string("目标窗口在键入中途关闭或切换，文本未输入完整。"));
            });
        TW_CHECK_EQ(keys.leftDown(), 0);
    }
    // The system takes part of a burst: the press that got in is released, nothing is left down.
    for (const UINT accepted : {0u, 1u, 2u, 5u}) {
        RawKeys keys{.acceptAtMost = accepted, .failCall = 0};
        TW_CHECK_THROWS(deliverText(L"abcdef", {.typeText = true}, apisWith(keys), [](int) {}), DeliveryError,
                        TW_CHECK_EQ(std::string(e.what()), "模拟键入失败"));
        TW_CHECK_EQ(keys.leftDown(), 0);
    }
}

TW_TEST(typing_follows_the_one_character_rule_of_every_platform) {
    // Backspace, escape, NUL, DEL, a C1 control, bell and form feed have no business in the target (a
    // backspace would delete, an escape cancel); a tab stays; CR LF, LF and CR are each one line break.
    RawKeys keys;
    KeyPresser presser(keys.function());
    const std::wstring text = std::wstring(L"a\bb\x1b"
                                           L"c\0d",
                                           7) +
                              L"\x7f\x85\te\x07\r\rf\f\r\ng";
    TextTyper typer(text);
    TW_CHECK_EQ(typer.totalCharacters(), size_t(11));
    while (!typer.done())
        typer.typeBurst(presser);
    TW_CHECK(keys.typed() == L"abcd\te\n\nf\ng");
    TW_CHECK_EQ(typer.progressText(), std::string("已输入 11/11 个字符"));
    TW_CHECK_EQ(keys.leftDown(), 0);

    // A text of nothing but control characters types nothing at all, and says so.
    RawKeys none;
    const auto outcome = deliverText(L"\b\b\x1b\x7f", {.typeText = true}, apisWith(none), [](int) {});
    TW_CHECK(outcome.clipboardWritten);
    TW_CHECK(none.events.empty());
}

namespace {

// A focus that the test moves: the foreground window and its focused control, an edit box.
FocusApi movableFocus(const HWND& foreground, const HWND& focus) {
    FocusApi api;
    api.getForegroundWindow = [&foreground] { return foreground; };
    api.getWindowThreadProcessId = [](HWND window, LPDWORD) -> DWORD { return window ? 7 : 0; };
    api.getGUIThreadInfo = [&focus](DWORD, GUITHREADINFO* info) -> BOOL {
        info->hwndFocus = focus;
        return TRUE;
    };
    api.getClassName = [](HWND, LPWSTR buffer, int) -> int {
        wcscpy(buffer, L"Edit");
        return 4;
    };
    return api;
}

} // namespace

TW_TEST(keys_go_only_to_the_target_the_delivery_began_with_and_only_in_time) {
    const HWND otherWindow = reinterpret_cast<HWND>(0x300);
    const HWND otherControl = reinterpret_cast<HWND>(0x400);
    enum class Change { None, Foreground, Control, Stall, ShortStall };
    struct Case {
        const char* name;
        Change change;
        int atWait;        // the pause during which it happens: pasteDelayMs or enterDelayMs
        const char* error; // none: every key goes out
        const char* reason;
    } cases[] = {
        {"nothing changes", Change::None, pasteDelayMs, nullptr, nullptr},
        {"a wait of two seconds is late but not stale", Change::ShortStall, pasteDelayMs, nullptr, nullptr},
        {"another window in front", Change::Foreground, pasteDelayMs, tidewick::targetSwitchedError,
         tidewick::targetSwitchedReason},
        {"another control of the window focused", Change::Control, pasteDelayMs,
         tidewick::targetSwitchedError, tidewick::targetSwitchedReason},
        {"the wait before the keys stalled", Change::Stall, pasteDelayMs, tidewick::keysStaleError,
         tidewick::keysStaleReason},
        {"another window in front before Enter", Change::Foreground, enterDelayMs,
         tidewick::targetSwitchedBeforeEnterError, tidewick::targetSwitchedBeforeEnterReason},
        {"the wait before Enter stalled", Change::Stall, enterDelayMs, tidewick::enterStaleError,
         tidewick::enterStaleReason},
    };
    for (const Case& c : cases) {
        for (const bool typeText : {false, true}) {
            HWND foreground = someWindow;
            HWND focus = someControl;
            long long now = 1000;
            RawKeys keys;
            Win32DeliveryApis apis = apisWith(keys, movableFocus(foreground, focus));
            apis.milliseconds = [&now] { return now; };
            const auto wait = [&](int ms) {
                now += ms;
                if (ms != c.atWait)
                    return;
                switch (c.change) {
                case Change::None:
                    break;
                case Change::Foreground:
                    foreground = otherWindow;
                    focus = otherControl;
                    break;
                case Change::Control:
                    focus = otherControl;
                    break;
                case Change::Stall:
                    now += 5000;
                    break;
                case Change::ShortStall:
                    now += 2000;
                    break;
                }
            };
            const WindowsDeliveryOptions options{
                .pasteShortcut = L"ctrl_v", .autoEnter = true, .typeText = typeText};
            std::string error;
            std::string reason;
            try {
                deliverText(L"x", options, apis, wait);
            } catch (const ManualPasteNeeded& e) {
                error = e.what();
                reason = e.reason();
            }
            const bool enterSent = std::any_of(keys.events.begin(), keys.events.end(),
                                               [](const RawEvent& e) { return e.vk == vkReturn; });
            const std::wstring typed = keys.typed();
            if (!c.error) {
                TW_CHECK_EQ(error, std::string());
                TW_CHECK(enterSent);
            } else {
                TW_CHECK_EQ(error, std::string(c.error));
                TW_CHECK_EQ(reason, std::string(c.reason));
                TW_CHECK(!enterSent);
                // Before the keys: none at all; before Enter: the text went, Enter did not.
                TW_CHECK_EQ(keys.events.empty(), c.atWait == pasteDelayMs);
            }
            TW_CHECK_EQ(keys.leftDown(), 0);
            TW_CHECK(clipboardText() == std::wstring(L"x\0", 2));
            if (error != (c.error ? c.error : ""))
                std::printf("  case: %s, typing %d\n", c.name, typeText);
        }
    }
}
