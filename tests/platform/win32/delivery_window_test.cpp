// A real top-level window with edit controls receives deliveries: clipboard, focus verdict, paste chord,
// Enter.
#include "platform/delivery_target.h"
#include "platform/win32/delivery_error.h"
#include "platform/win32/windows_delivery.h"
#include "win32_check.h"

#include <richedit.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace tidewick::win32;

namespace {

// Pumps this thread's messages for about `ms` milliseconds (the test's blocking wait).
void pump(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

// Pumps messages until the control shows `expected` (the synthesized keys have been handled) or a
// generous time is up, and answers what it shows then.
std::wstring textOnceShown(HWND window, const std::wstring& expected) {
    const DWORD end = GetTickCount() + 30000;
    std::wstring text = windowText(window);
    while (text != expected && static_cast<LONG>(end - GetTickCount()) > 0) {
        pump(20);
        text = windowText(window);
    }
    return text;
}

// What the top-level window saw that could swallow keys: the window menu asked for (a lone Alt opens
// it; the command is counted and dropped here, so that a test never hangs in a menu loop) or the
// activation lost to another window.
int gKeyMenus = 0;
int gDeactivations = 0;

LRESULT CALLBACK topProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
        ++gKeyMenus;
        return 0;
    }
    if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
        ++gDeactivations;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The one top-level window of the program (without a window manager, wine spends seconds on hiding a
// window), holding an edit box, a multi-line edit box, a rich edit box and a button.
class TargetWindow {
public:
    TargetWindow() {
        LoadLibraryW(L"riched20.dll");
        WNDCLASSW cls{};
        cls.lpfnWndProc = topProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"TidewickDeliveryTarget";
        RegisterClassW(&cls);
        _top = CreateWindowExW(0, cls.lpszClassName, L"delivery target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                               50, 640, 420, nullptr, nullptr, cls.hInstance, nullptr);
        edit = child(L"Edit", ES_AUTOHSCROLL, 10);
        multiLine = child(L"Edit", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 60);
        richEdit = child(RICHEDIT_CLASSW, ES_MULTILINE | ES_WANTRETURN, 160);
        button = child(L"Button", BS_PUSHBUTTON, 260);
        SetForegroundWindow(_top);
        pump(200);
        settleFocus(nullptr);
    }
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;
    HWND top() const { return _top; }
    // Empties every control and focuses one.
    void focus(HWND control) {
        for (HWND c : {edit, multiLine, richEdit})
            SetWindowTextW(c, L"");
        SetForegroundWindow(_top);
        SetFocus(control);
        pump(50);
        settleFocus(control);
    }
    HWND edit = nullptr;
    HWND multiLine = nullptr;
    HWND richEdit = nullptr;
    HWND button = nullptr;

private:
    // Wine makes a window the foreground one through the X server, which on a busy machine can take
    // longer than a few messages: wait until the window (and the control) really has the focus, as a
    // user's window has before a delivery.
    void settleFocus(HWND control) {
        const DWORD end = GetTickCount() + 5000;
        while ((GetForegroundWindow() != _top || (control && GetFocus() != control)) &&
               static_cast<LONG>(end - GetTickCount()) > 0) {
            SetForegroundWindow(_top);
            if (control)
                SetFocus(control);
            pump(20);
        }
    }
    HWND child(const wchar_t* cls, DWORD style, int y) {
        return CreateWindowExW(WS_EX_CLIENTEDGE, cls, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y,
                               600, cls == std::wstring(L"Button") ? 30 : 90, _top, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    HWND _top = nullptr;
};

TargetWindow& targetWindow() {
    static TargetWindow window;
    return window;
}

const std::wstring chineseAndEmoji = L"你好，潮汐灯芯 😀𝄞 ok";

WindowsDeliveryOutcome deliver(const std::wstring& text, const WindowsDeliveryOptions& options) {
    return deliverText(text, options, Win32DeliveryApis::system(), pump);
}

} // namespace

TW_TEST(foreground_window_is_ours) {
    TargetWindow& window = targetWindow();
    TW_CHECK(GetForegroundWindow() == window.top());
}

TW_TEST(edit_control_receives_pasted_text_with_ctrl_v) {
    TargetWindow& window = targetWindow();
    window.focus(window.edit);
    const auto outcome = deliver(chineseAndEmoji, {.pasteShortcut = L"ctrl_v"});
    TW_CHECK_EQ(textOnceShown(window.edit, chineseAndEmoji), chineseAndEmoji);
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, false, false, L"焦点控件可编辑 class=Edit"}));
}

TW_TEST(multi_line_edit_receives_text_and_enter) {
    TargetWindow& window = targetWindow();
    window.focus(window.multiLine);
    deliver(L"  第一行\t", {.pasteShortcut = L"ctrl_v", .autoEnter = true});
    // The text arrives untrimmed, followed by the line break of Enter.
    TW_CHECK_EQ(textOnceShown(window.multiLine, L"  第一行\t\r\n"), std::wstring(L"  第一行\t\r\n"));
}

TW_TEST(multi_line_paste_arrives_with_windows_line_breaks) {
    TargetWindow& window = targetWindow();
    window.focus(window.multiLine);
    // LF, CRLF and a lone CR, as a phone may send them: each becomes one CRLF in the control.
    deliver(L"第一行\n第二行\r\n第三行\r第四行", {.pasteShortcut = L"ctrl_v"});
    const std::wstring expected = L"第一行\r\n第二行\r\n第三行\r\n第四行";
    TW_CHECK_EQ(textOnceShown(window.multiLine, expected), expected);
}

TW_TEST(no_enter_unless_asked) {
    TargetWindow& window = targetWindow();
    window.focus(window.multiLine);
    deliver(L"abc", {.pasteShortcut = L"ctrl_v", .autoEnter = false});
    TW_CHECK_EQ(textOnceShown(window.multiLine, L"abc"), std::wstring(L"abc"));
    pump(100); // an Enter, had one been sent, would have arrived by now
    TW_CHECK_EQ(windowText(window.multiLine), std::wstring(L"abc"));
}

TW_TEST(rich_edit_receives_pasted_text_and_is_editable) {
    TargetWindow& window = targetWindow();
    window.focus(window.richEdit);
    const int deactivations = gDeactivations;
    const auto outcome = deliver(chineseAndEmoji, {.pasteShortcut = L"ctrl_v"});
    const std::wstring shown = textOnceShown(window.richEdit, chineseAndEmoji);
    if (shown != chineseAndEmoji) {
        // What could have swallowed the paste (seen once on a loaded machine).
        std::fprintf(stderr, "rich edit: foreground ours %d, focus ours %d, deactivations %d, key menus %d\n",
                     GetForegroundWindow() == window.top(), GetFocus() == window.richEdit,
                     gDeactivations - deactivations, gKeyMenus);
    }
    TW_CHECK_EQ(shown, chineseAndEmoji);
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, false, false, L"焦点控件可编辑 class=RichEdit20W"}));
}

TW_TEST(focus_verdicts_of_real_windows) {
    TargetWindow& window = targetWindow();
    struct Case {
        HWND focus;
        EditableFocusResult expected;
    } cases[] = {
        {window.edit, {true, L"焦点控件可编辑 class=Edit"}},
        {window.richEdit, {true, L"焦点控件可编辑 class=RichEdit20W"}},
        {window.button, {false, L"当前焦点控件不可确认可编辑 class=Button"}},
        {nullptr, {false, L"当前窗口内没有明确焦点控件"}},
    };
    for (const Case& c : cases) {
        window.focus(c.focus);
        TW_CHECK_EQ(detectEditableFocus().reason, c.expected.reason);
        TW_CHECK_EQ(detectEditableFocus().editable, c.expected.editable);
    }
}

TW_TEST(keys_go_out_even_when_the_focus_is_not_editable) {
    TargetWindow& window = targetWindow();
    window.focus(window.button);
    const auto outcome = deliver(L"text", {.pasteShortcut = L"ctrl_v", .autoEnter = true});
    TW_CHECK(outcome.clipboardWritten);
    TW_CHECK(outcome.focusUncertain);
    TW_CHECK_EQ(outcome.detail, std::wstring(L"当前焦点控件不可确认可编辑 class=Button"));
}

TW_TEST(manual_copy_sends_no_keys) {
    TargetWindow& window = targetWindow();
    window.focus(window.edit);
    const auto outcome = deliver(L"manual", {.pasteShortcut = L"ctrl_v", .manualCopy = true});
    pump(100);
    TW_CHECK_EQ(windowText(window.edit), std::wstring());
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, true, false, L"手动粘贴模式"}));
}

TW_TEST(typing_mode_types_chinese_emoji_and_line_breaks_into_an_edit_control) {
    TargetWindow& window = targetWindow();
    window.focus(window.multiLine);
    const std::wstring text = L"你好，潮汐灯芯 😀𝄞\n第二行 ok\r\n第三行";
    const auto outcome = deliver(text, {.pasteShortcut = L"ctrl_v", .autoEnter = true, .typeText = true});
    const std::wstring expected = L"你好，潮汐灯芯 😀𝄞\r\n第二行 ok\r\n第三行\r\n";
    TW_CHECK_EQ(textOnceShown(window.multiLine, expected), expected);
    TW_CHECK(outcome == (WindowsDeliveryOutcome{true, false, false, L"焦点控件可编辑 class=Edit"}));
    for (const int vk : {VK_SHIFT, VK_CONTROL, VK_RETURN})
        TW_CHECK((GetAsyncKeyState(vk) & 0x8000) == 0);

    // A single-line edit box takes the same text without the line breaks' effect on its lines.
    window.focus(window.edit);
    deliver(L"单行 😀 text", {.typeText = true});
    TW_CHECK_EQ(textOnceShown(window.edit, L"单行 😀 text"), std::wstring(L"单行 😀 text"));
}

bool sendKey(WORD vk, bool up) {
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = vk;
    key.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return SendInput(1, &key, sizeof(INPUT)) == 1;
}

TW_TEST(alt_held_by_the_user_is_let_go_before_the_paste) {
    TargetWindow& window = targetWindow();
    // The user's Alt is pressed through the same input path as a keyboard. Wine keeps such a key only in
    // its own key state, and sets that state back to the X server's keyboard whenever X reports it (after
    // a focus change or a pointer crossing on the display), which lets go of this Alt behind the test's
    // back. An attempt in which the delivery saw Alt come up that way proves nothing and is made again.
    constexpr int attempts = 5;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        window.focus(window.edit);
        TW_REQUIRE(sendKey(VK_LMENU, false));
        pump(50);
        bool altLost = (GetAsyncKeyState(VK_LMENU) & 0x8000) == 0;
        const int keyMenus = gKeyMenus;
        const int deactivations = gDeactivations;
        Win32DeliveryApis apis = Win32DeliveryApis::system();
        apis.keyState = [&altLost](int vk) {
            const SHORT state = GetAsyncKeyState(vk);
            if (vk == VK_LMENU && (state & 0x8000) == 0)
                altLost = true;
            return state;
        };
        const auto outcome = deliverText(chineseAndEmoji, {.pasteShortcut = L"ctrl_v"}, apis, pump);
        if (altLost) {
            std::printf("attempt %d: the display let go of the held Alt before the delivery did; again\n",
                        attempt);
            sendKey(VK_LMENU, true);
            pump(200);
            continue;
        }
        const std::wstring shown = textOnceShown(window.edit, chineseAndEmoji);
        if (shown != chineseAndEmoji) {
            // Says which of the ways keys get lost it was.
            std::printf(
                "not pasted: detail %s, window menu asked for %d, deactivations %d, foreground ours %d, "
                "focus on the edit box %d, Alt down for this thread %d\n",
                ::tidewick::wintest::printable(outcome.detail).c_str(), gKeyMenus - keyMenus,
                gDeactivations - deactivations, GetForegroundWindow() == window.top(),
                GetFocus() == window.edit, (GetKeyState(VK_MENU) & 0x8000) != 0);
        }
        TW_CHECK_EQ(shown, chineseAndEmoji);
        TW_CHECK_EQ(gKeyMenus - keyMenus, 0);
        for (const int vk : {VK_LMENU, VK_MENU, VK_CONTROL, int('V')})
            TW_CHECK((GetAsyncKeyState(vk) & 0x8000) == 0);
        return;
    }
    ::tidewick::wintest::reportFailure(__FILE__, __LINE__,
                                       "the display let go of the held Alt in every attempt");
}

namespace {

// A second top-level window with a multi-line edit box: where keys would land when it comes to the front
// during a delivery meant for the target window.
struct OtherWindow {
    OtherWindow() {
        WNDCLASSW cls{};
        cls.lpfnWndProc = topProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"TidewickOtherWindow";
        RegisterClassW(&cls);
        top = CreateWindowExW(0, cls.lpszClassName, L"other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200,
                              200, 400, 200, nullptr, nullptr, cls.hInstance, nullptr);
        edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"",
                               WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 10, 10, 360, 120, top,
                               nullptr, cls.hInstance, nullptr);
    }
    // Brings it to the front with its edit box focused, as a user's click would.
    void comeToFront() const {
        const DWORD end = GetTickCount() + 5000;
        do {
            SetForegroundWindow(top);
            SetFocus(edit);
            pump(20);
        } while ((GetForegroundWindow() != top || GetFocus() != edit) &&
                 static_cast<LONG>(end - GetTickCount()) > 0);
    }
    HWND top = nullptr;
    HWND edit = nullptr;
};

} // namespace

TW_TEST(no_keys_reach_another_window_or_control_that_took_the_focus_during_the_wait) {
    TargetWindow& window = targetWindow();
    static OtherWindow other;
    struct Case {
        const char* name;
        bool autoEnter;
        int atWait; // the pause during which the focus moves
        std::function<void()> moveFocus;
        std::string error;
        std::wstring targetShows; // what the target's multi-line box shows at the end
    } cases[] = {
        {"another window comes to the front", false, pasteDelayMs, [&] { other.comeToFront(); },
         tidewick::targetSwitchedError, L""},
        {"the user clicks another control of the window", false, pasteDelayMs,
         [&] {
             SetFocus(window.edit);
             pump(20);
         },
         tidewick::targetSwitchedError, L""},
        {"another window comes to the front before Enter", true, enterDelayMs, [&] { other.comeToFront(); },
         tidewick::targetSwitchedBeforeEnterError, L"文本"},
    };
    for (const Case& c : cases) {
        SetWindowTextW(other.edit, L"");
        window.focus(window.multiLine);
        std::string error;
        try {
            deliverText(L"文本", {.pasteShortcut = L"ctrl_v", .autoEnter = c.autoEnter},
                        Win32DeliveryApis::system(), [&](int ms) {
                            pump(ms);
                            if (ms == c.atWait)
                                c.moveFocus();
                        });
        } catch (const ManualPasteNeeded& e) {
            error = e.what();
        }
        TW_CHECK_EQ(error, c.error);
        TW_CHECK_EQ(textOnceShown(window.multiLine, c.targetShows), c.targetShows);
        pump(200); // keys, had any been sent, would have arrived by now
        TW_CHECK_EQ(windowText(window.multiLine), c.targetShows);
        TW_CHECK_EQ(windowText(window.edit), std::wstring());
        TW_CHECK_EQ(windowText(other.edit), std::wstring());
        if (error != c.error)
            std::printf("  case: %s\n", c.name);
    }
}

namespace {

// A window of a terminal's class: it takes no paste chord, only Shift+Insert, which it records.
int gShiftInserts = 0;
int gCtrlVs = 0;
LRESULT CALLBACK terminalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        if (wParam == VK_INSERT && (GetKeyState(VK_SHIFT) & 0x8000))
            ++gShiftInserts;
        if (wParam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000))
            ++gCtrlVs;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct TerminalWindow {
    TerminalWindow() {
        WNDCLASSW cls{};
        cls.lpfnWndProc = terminalProc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"mintty";
        RegisterClassW(&cls);
        top = CreateWindowExW(0, cls.lpszClassName, L"terminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120,
                              400, 200, nullptr, nullptr, cls.hInstance, nullptr);
    }
    void comeToFront() const {
        const DWORD end = GetTickCount() + 5000;
        do {
            SetForegroundWindow(top);
            SetFocus(top);
            pump(20);
        } while ((GetForegroundWindow() != top || GetFocus() != top) &&
                 static_cast<LONG>(end - GetTickCount()) > 0);
    }
    HWND top = nullptr;
};

// A stand-in for the receiver's rules: an edit box pastes on Ctrl+V, a mintty window on Shift+Insert.
WindowsPasteChoice editAndTerminalRules(const WindowsPasteTarget& target,
                                        std::vector<WindowsPasteTarget>& seen) {
    seen.push_back(target);
    if (target.focusClass == L"Edit")
        return {WindowsPasteChoice::Kind::CtrlV, L"按规则 class=Edit（内置）使用 Ctrl+V"};
    if (target.windowClass == L"mintty")
        return {WindowsPasteChoice::Kind::ShiftInsert, L"按规则 class=mintty（内置）使用 Shift+Insert"};
    return {WindowsPasteChoice::Kind::CopyOnly, L"按规则 仅复制"};
}

} // namespace

TW_TEST(the_chord_a_rule_chooses_reaches_an_edit_box_and_a_terminal_window) {
    TargetWindow& window = targetWindow();
    std::vector<WindowsPasteTarget> seen;
    const auto rules = [&](const WindowsPasteTarget& t) { return editAndTerminalRules(t, seen); };

    // Ctrl+Shift+V configured: a classic edit box ignores it, the rule's Ctrl+V pastes.
    window.focus(window.edit);
    const auto edit = deliver(L"规则 Ctrl+V", {.pasteShortcut = L"ctrl_shift_v", .choosePaste = rules});
    TW_CHECK_EQ(textOnceShown(window.edit, L"规则 Ctrl+V"), std::wstring(L"规则 Ctrl+V"));
    TW_CHECK_EQ(edit.pasteNote, std::wstring(L"按规则 class=Edit（内置）使用 Ctrl+V"));
    TW_REQUIRE(seen.size() == 1);
    TW_CHECK_EQ(seen[0].focusClass, std::wstring(L"Edit"));
    TW_CHECK_EQ(seen[0].windowClass, std::wstring(L"TidewickDeliveryTarget"));
    TW_CHECK(seen[0].executable.find(L"delivery_window_test") != std::wstring::npos);

    // A window of a terminal's class gets Shift+Insert and no paste chord.
    static TerminalWindow terminal;
    terminal.comeToFront();
    gShiftInserts = gCtrlVs = 0;
    const auto sent = deliver(L"终端", {.pasteShortcut = L"ctrl_v", .choosePaste = rules});
    pump(200);
    TW_CHECK_EQ(sent.pasteNote, std::wstring(L"按规则 class=mintty（内置）使用 Shift+Insert"));
    TW_CHECK_EQ(gShiftInserts, 1);
    TW_CHECK_EQ(gCtrlVs, 0);

    // Copy only: no key at all, and the outcome says so.
    window.focus(window.button);
    gShiftInserts = gCtrlVs = 0;
    const auto copied = deliver(L"只复制", {.pasteShortcut = L"ctrl_v", .choosePaste = rules});
    TW_CHECK(copied.manualCopy);
    TW_CHECK_EQ(copied.detail, std::wstring(L"按规则 仅复制"));
    window.focus(window.edit);
    pump(100);
    TW_CHECK_EQ(windowText(window.edit), std::wstring());
}
