// tidewick_wine_helper: the Windows side of the package tests and the Windows start-up benchmark.
// A test on Linux runs it under wine to start the packaged program with its own environment, to
// play a paste target, and to look at what the program left in Windows (clipboard, registry,
// shortcuts, windows). Plain Win32, no Qt, linked statically. Every command prints UTF-8.
//
//   run [--env NAME=VALUE]... [--output FILE] [--stop-file FILE] [--time-until TEXT] -- PROGRAM [ARGS]...
//       Starts PROGRAM with the extra environment (it inherits the rest), its standard output and
//       error going to FILE. Waits until it exits and passes its exit code on; when STOP-FILE
//       appears first, ends it and exits with 0. With --time-until, waits until FILE holds TEXT,
//       prints "elapsed-ms <ms from process creation>", ends the program and exits with 0 (the
//       start-up benchmark).
//   target STATE-FILE [TITLE]
//       Shows a focused window (titled "paste target" unless TITLE is given) with a multi-line EDIT control
//       and keeps STATE-FILE (JSON) up to date with the control's text and the keys the window received.
//       Commands are read from STATE-FILE.cmd: "reset" empties the control and the key list and focuses it
//       again, "quit" ends.
//   clipboard                      prints the clipboard's Unicode text (exit 1 when it holds none)
//   unprotect TEXT                 prints the plain text of a "dpapi:" + base64 value
//   window TITLE [show|close|next] (TITLE* matches a visible window whose title begins with TITLE)
//                                  prints "visible 1" or "visible 0" for the top-level window with
//                                  that title (exit 1 when there is none); close posts WM_CLOSE to it,
//                                  next clicks its button IDOK (a wizard's next page)
//   screenshot TITLE FILE.bmp      brings the window up and writes what the screen shows of it
//   shortcut FILE.lnk              prints "target=", "arguments=" and "app-id=" lines of a shortcut
//   regvalue SUBKEY NAME           prints a text value under HKEY_CURRENT_USER (exit 1 when absent)
//   kill EXE-NAME                  ends every process with that executable name
//   wait-gone EXE-NAME MS          waits up to MS ms until no process has that executable name
//                                  (exit 1, and the names of all running processes, when one is left)

#include <windows.h>

#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Writes bytes to standard output as they are (no console code page in between).
void print(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

int fail(const std::string& text) {
    const std::string line = "tidewick_wine_helper: " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
              nullptr);
    return 2;
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string readFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        out.append(buffer, n);
    }
    CloseHandle(file);
    return out;
}

// Replaces the file in one step, so that a reader never sees half of it.
bool writeFileAtomically(const std::wstring& path, const std::string& content) {
    const std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    CloseHandle(file);
    return ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// ---- run ----------------------------------------------------------------------------------------

// Quotes one argument the way CommandLineToArgvW and the C runtime split it again.
std::wstring quoteArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += arg[i];
    }
    return out + L"\"";
}

// This process's environment with NAME=VALUE entries set (replacing earlier ones), as a block.
std::wstring environmentWith(const std::vector<std::wstring>& settings) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            entries.emplace_back(p);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const std::wstring& setting : settings) {
        const std::wstring name = setting.substr(0, setting.find(L'=') + 1);
        std::erase_if(entries, [&](const std::wstring& e) {
            return CompareStringOrdinal(e.c_str(), static_cast<int>(std::min(e.size(), name.size())),
                                        name.c_str(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
        });
        entries.push_back(setting);
    }
    std::wstring out;
    for (const std::wstring& e : entries) {
        out += e;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

int runCommand(int argc, wchar_t** argv) {
    std::vector<std::wstring> environment;
    std::wstring output, stopFile, timeUntil;
    int i = 2;
    for (; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return fail("run: " + utf8(a) + " needs a value");
        }
        if (a == L"--env" && std::wstring(argv[i + 1]).find(L'=') != std::wstring::npos) {
            environment.emplace_back(argv[++i]);
        } else if (a == L"--output") {
            output = argv[++i];
        } else if (a == L"--stop-file") {
            stopFile = argv[++i];
        } else if (a == L"--time-until") {
            timeUntil = argv[++i];
        } else {
            return fail("run: unknown option " + utf8(a));
        }
    }
    if (i >= argc) {
        return fail("run: no program given");
    }
    if (!timeUntil.empty() && output.empty()) {
        return fail("run: --time-until needs --output");
    }
    std::wstring commandLine;
    for (int k = i; k < argc; ++k) {
        commandLine += (k > i ? L" " : L"") + quoteArgument(argv[k]);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE outputFile = nullptr;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // (Shared for writing too: a program ended a moment ago may still hold the file of its run.)
        outputFile =
            CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        &inherit, CREATE_ALWAYS, 0, nullptr);
        if (outputFile == INVALID_HANDLE_VALUE) {
            return fail("run: cannot create " + utf8(output) + " (error " + std::to_string(GetLastError()) +
                        ")");
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outputFile;
        startup.hStdError = outputFile;
    }
    std::wstring block = environmentWith(environment);
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, started;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    // Wine now and then refuses to start a program whose file was written a moment ago (an installer's
    // uninstaller) with ERROR_INTERNAL_ERROR; a later try starts it. Other errors are final.
    BOOL created = FALSE;
    for (int attempt = 0; attempt < 20; ++attempt) {
        created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, outputFile != nullptr,
                                 CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process);
        if (created || GetLastError() != ERROR_INTERNAL_ERROR) {
            break;
        }
        Sleep(100);
    }
    if (!created) {
        return fail("run: cannot start " + utf8(commandLine) + " (error " + std::to_string(GetLastError()) +
                    ")");
    }
    CloseHandle(process.hThread);
    if (outputFile) {
        CloseHandle(outputFile);
    }
    const std::string marker = utf8(timeUntil);
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            DWORD code = 1;
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            if (!marker.empty()) {
                return fail("run: the program ended before it printed " + marker);
            }
            return static_cast<int>(code);
        }
        if (!marker.empty() && readFile(output).find(marker) != std::string::npos) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            const double ms = static_cast<double>(now.QuadPart - started.QuadPart) * 1000.0 /
                              static_cast<double>(frequency.QuadPart);
            char line[64];
            std::snprintf(line, sizeof line, "elapsed-ms %.1f\n", ms);
            print(line);
            break;
        }
        if (!stopFile.empty() && fileExists(stopFile)) {
            break;
        }
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    return 0;
}

// ---- target -------------------------------------------------------------------------------------

const wchar_t kTargetClass[] = L"TidewickPasteTarget";

struct Target {
    HWND top = nullptr;
    HWND edit = nullptr;
    std::wstring stateFile;
    std::vector<std::string> keys;
    int generation = 0;
    std::string lastState;
};

Target gTarget;

std::string keyName(WPARAM vk) {
    switch (vk) {
    case VK_CONTROL:
        return "ctrl";
    case VK_SHIFT:
        return "shift";
    case VK_MENU:
        return "alt";
    case VK_RETURN:
        return "enter";
    default:
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
            return std::string(1, static_cast<char>(vk));
        }
        char name[16];
        std::snprintf(name, sizeof name, "vk%02x", static_cast<unsigned>(vk));
        return name;
    }
}

// Records a key message of the window's thread, with the modifiers held at the time.
void recordKey(const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    std::string entry = (down ? "down " : "up ") + keyName(msg.wParam);
    if (down && msg.wParam != VK_CONTROL && msg.wParam != VK_SHIFT && msg.wParam != VK_MENU) {
        if (GetKeyState(VK_CONTROL) < 0) {
            entry += "+ctrl";
        }
        if (GetKeyState(VK_SHIFT) < 0) {
            entry += "+shift";
        }
        if (GetKeyState(VK_MENU) < 0) {
            entry += "+alt";
        }
    }
    gTarget.keys.push_back(entry);
}

void writeTargetState() {
    const int length = GetWindowTextLengthW(gTarget.edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(gTarget.edit, text.data(), length + 1))));
    std::string keys = "[";
    for (size_t i = 0; i < gTarget.keys.size(); ++i) {
        keys += (i ? "," : "") + jsonString(gTarget.keys[i]);
    }
    keys += "]";
    const bool foreground = GetForegroundWindow() == gTarget.top;
    const bool focused = GetFocus() == gTarget.edit;
    const std::string state = "{\"generation\":" + std::to_string(gTarget.generation) +
                              ",\"foreground\":" + (foreground ? "true" : "false") +
                              ",\"focused\":" + (focused ? "true" : "false") +
                              ",\"text\":" + jsonString(utf8(text)) + ",\"keys\":" + keys + "}\n";
    if (state != gTarget.lastState && writeFileAtomically(gTarget.stateFile, state)) {
        gTarget.lastState = state;
    }
}

void focusTarget() {
    SetForegroundWindow(gTarget.top);
    SetFocus(gTarget.edit);
}

// Runs a command from STATE-FILE.cmd; false when the target is to end.
bool runTargetCommand() {
    const std::wstring commandFile = gTarget.stateFile + L".cmd";
    const std::string command = readFile(commandFile);
    if (command.empty()) {
        return true;
    }
    DeleteFileW(commandFile.c_str());
    if (command.starts_with("quit")) {
        return false;
    }
    if (command.starts_with("reset")) {
        SetWindowTextW(gTarget.edit, L"");
        focusTarget();
        gTarget.keys.clear();
        ++gTarget.generation;
    }
    return true;
}

LRESULT CALLBACK targetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (gTarget.edit) {
            MoveWindow(gTarget.edit, 8, 8, LOWORD(lParam) - 16, HIWORD(lParam) - 16, TRUE);
        }
        return 0;
    case WM_SETFOCUS:
        SetFocus(gTarget.edit);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int targetCommand(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) {
        return fail("usage: target STATE-FILE [TITLE]");
    }
    const std::wstring title = argc == 4 ? argv[3] : L"paste target";
    gTarget.stateFile = argv[2];
    WNDCLASSW cls{};
    cls.lpfnWndProc = targetProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = kTargetClass;
    RegisterClassW(&cls);
    gTarget.top = CreateWindowExW(0, kTargetClass, title.c_str(), WS_OVERLAPPEDWINDOW, 120, 120, 520, 260,
                                  nullptr, nullptr, cls.hInstance, nullptr);
    gTarget.edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"",
                                   WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 8,
                                   8, 480, 200, gTarget.top, nullptr, cls.hInstance, nullptr);
    if (!gTarget.top || !gTarget.edit) {
        return fail("target: cannot create the window");
    }
    ShowWindow(gTarget.top, SW_SHOWNORMAL);
    focusTarget();
    SetTimer(gTarget.top, 1, 25, nullptr);
    // Ends on its own after ten minutes, should the test that started it be gone.
    const ULONGLONG deadline = GetTickCount64() + 600000;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
            msg.message == WM_SYSKEYUP) {
            recordKey(msg);
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_TIMER) {
            if (!runTargetCommand() || GetTickCount64() > deadline) {
                DestroyWindow(gTarget.top);
                continue;
            }
            writeTargetState();
        }
    }
    return 0;
}

// ---- clipboard, unprotect ----------------------------------------------------------------------

int clipboardCommand() {
    for (int attempt = 0; !OpenClipboard(nullptr); ++attempt) {
        if (attempt == 100) {
            return fail("clipboard: cannot open the clipboard");
        }
        Sleep(20);
    }
    std::wstring text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!found) {
        return 1;
    }
    print(utf8(text));
    return 0;
}

int unprotectCommand(int argc, wchar_t** argv) {
    if (argc != 3) {
        return fail("usage: unprotect TEXT");
    }
    const std::wstring value = argv[2];
    const std::wstring prefix = L"dpapi:";
    if (value.rfind(prefix, 0) != 0) {
        return fail("unprotect: the value does not start with dpapi:");
    }
    const std::wstring encoded = value.substr(prefix.size());
    DWORD size = 0;
    if (!CryptStringToBinaryW(encoded.c_str(), static_cast<DWORD>(encoded.size()), CRYPT_STRING_BASE64,
                              nullptr, &size, nullptr, nullptr)) {
        return fail("unprotect: not base64");
    }
    std::vector<BYTE> bytes(size);
    CryptStringToBinaryW(encoded.c_str(), static_cast<DWORD>(encoded.size()), CRYPT_STRING_BASE64,
                         bytes.data(), &size, nullptr, nullptr);
    DATA_BLOB in{size, bytes.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return fail("unprotect: CryptUnprotectData failed (error " + std::to_string(GetLastError()) + ")");
    }
    print(std::string(reinterpret_cast<const char*>(out.pbData), out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return 0;
}

// ---- window, screenshot -------------------------------------------------------------------------

// The top-level window with that title; a title that ends with "*" matches the visible window whose
// title begins with the rest (an installer names its page after its own).
HWND findTopLevel(const std::wstring& title) {
    if (title.empty() || title.back() != L'*') {
        return FindWindowW(nullptr, title.c_str());
    }
    struct Search {
        std::wstring prefix;
        HWND found = nullptr;
    } search{title.substr(0, title.size() - 1)};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t text[512] = L"";
            GetWindowTextW(window, text, 512);
            if (IsWindowVisible(window) && std::wstring_view(text).starts_with(s->prefix)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct TitledWindows {
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK collectTitled(HWND window, LPARAM data) {
    auto* windows = reinterpret_cast<TitledWindows*>(data);
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    // A title that ends in '*' names every title that begins with what comes before it.
    const std::wstring title = windows->title;
    const bool prefix = !title.empty() && title.back() == L'*';
    const std::wstring_view shown(text);
    if (prefix ? shown.starts_with(std::wstring_view(title).substr(0, title.size() - 1)) : shown == title) {
        windows->found.push_back(window);
    }
    return TRUE;
}

// Every top-level window with the title (a program may have more than one: a hidden helper window of
// the same name must not hide the main window from a test). Prints "visible 1" when any of them is
// visible, then one line per window: its class, and whether it is visible and minimised.
int windowCommand(int argc, wchar_t** argv) {
    if (argc < 3 || argc > 4) {
        return fail("usage: window TITLE [show|close|next]");
    }
    TitledWindows windows{argv[2], {}};
    EnumWindows(collectTitled, reinterpret_cast<LPARAM>(&windows));
    if (windows.found.empty()) {
        return 1;
    }
    const std::wstring action = argc == 4 ? argv[3] : L"";
    if (!action.empty() && action != L"close" && action != L"next") {
        return fail("window: unknown action " + utf8(action));
    }
    bool anyVisible = false;
    std::string lines;
    for (HWND window : windows.found) {
        if (action == L"close") {
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else if (action == L"next") {
            HWND button = GetDlgItem(window, IDOK);
            if (!button || !IsWindowEnabled(button)) {
                return fail("window: no enabled IDOK button");
            }
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        }
        wchar_t className[256] = {};
        GetClassNameW(window, className, 256);
        const bool visible = IsWindowVisible(window);
        anyVisible = anyVisible || visible;
        // Whether the window's thread answers within 2 s (a held UI thread does not).
        DWORD_PTR answer = 0;
        const bool responding =
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &answer) != 0;
        lines += "window class=" + utf8(className) + " visible=" + (visible ? "1" : "0") +
                 " minimised=" + (IsIconic(window) ? "1" : "0") + " responding=" + (responding ? "1" : "0") +
                 "\n";
    }
    print(std::string("visible ") + (anyVisible ? "1" : "0") + "\n" + lines);
    return 0;
}

int screenshotCommand(int argc, wchar_t** argv) {
    if (argc != 4) {
        return fail("usage: screenshot TITLE FILE.bmp");
    }
    HWND window = findTopLevel(argv[2]);
    if (!window) {
        return fail("screenshot: no window titled " + utf8(argv[2]));
    }
    SetForegroundWindow(window);
    BringWindowToTop(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300); // the window redraws itself in its own process
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) {
        return fail("screenshot: the window has no area");
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD pixelBytes = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4d42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + pixelBytes;
    std::string file(reinterpret_cast<const char*>(&header), sizeof header);
    file.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    file.append(static_cast<const char*>(bits), pixelBytes);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!writeFileAtomically(argv[3], file)) {
        return fail("screenshot: cannot write " + utf8(argv[3]));
    }
    return 0;
}

// ---- shortcut, registry, kill -------------------------------------------------------------------

int shortcutCommand(int argc, wchar_t** argv) {
    if (argc != 3) {
        return fail("usage: shortcut FILE.lnk");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return fail("shortcut: COM failed");
    }
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int code = 0;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) ||
        FAILED(link->QueryInterface(IID_PPV_ARGS(&file))) || FAILED(file->Load(argv[2], STGM_READ))) {
        code = fail("shortcut: cannot read " + utf8(argv[2]));
    } else {
        wchar_t buffer[4096] = L"";
        link->GetPath(buffer, 4096, nullptr, SLGP_RAWPATH);
        print("target=" + utf8(buffer) + "\n");
        buffer[0] = L'\0';
        link->GetArguments(buffer, 4096);
        print("arguments=" + utf8(buffer) + "\n");
        std::wstring appId;
        IPropertyStore* store = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&store)))) {
            PROPVARIANT value;
            PropVariantInit(&value);
            if (SUCCEEDED(store->GetValue(PKEY_AppUserModel_ID, &value)) && value.vt == VT_LPWSTR &&
                value.pwszVal) {
                appId = value.pwszVal;
            }
            PropVariantClear(&value);
            store->Release();
        }
        print("app-id=" + utf8(appId) + "\n");
    }
    if (file) {
        file->Release();
    }
    if (link) {
        link->Release();
    }
    CoUninitialize();
    return code;
}

int regvalueCommand(int argc, wchar_t** argv) {
    if (argc != 4) {
        return fail("usage: regvalue SUBKEY NAME");
    }
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, argv[2], argv[3], RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return 1;
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, argv[2], argv[3], RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return 1;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    print(utf8(value) + "\n");
    return 0;
}

int killCommand(int argc, wchar_t** argv) {
    if (argc != 3) {
        return fail("usage: kill EXE-NAME");
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return fail("kill: no process list");
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int ended = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, argv[2], -1, TRUE) != CSTR_EQUAL) {
            continue;
        }
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
            ++ended;
        }
    }
    CloseHandle(snapshot);
    print("ended " + std::to_string(ended) + "\n");
    return 0;
}

// The executable names of the running processes, one per line.
std::string processNames() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return "(no process list)\n";
    }
    std::string names;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        names += utf8(entry.szExeFile) + "\n";
    }
    CloseHandle(snapshot);
    return names;
}

bool processRuns(const wchar_t* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return true;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        found = CompareStringOrdinal(entry.szExeFile, -1, exeName, -1, TRUE) == CSTR_EQUAL;
    }
    CloseHandle(snapshot);
    return found;
}

int waitGoneCommand(int argc, wchar_t** argv) {
    if (argc != 4) {
        return fail("usage: wait-gone EXE-NAME MS");
    }
    const ULONGLONG deadline = GetTickCount64() + _wtoi(argv[3]);
    while (processRuns(argv[2])) {
        if (GetTickCount64() >= deadline) {
            print("still running; processes:\n" + processNames());
            return 1;
        }
        Sleep(50);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"run") {
        return runCommand(argc, argv);
    }
    if (command == L"target") {
        return targetCommand(argc, argv);
    }
    if (command == L"clipboard" && argc == 2) {
        return clipboardCommand();
    }
    if (command == L"unprotect") {
        return unprotectCommand(argc, argv);
    }
    if (command == L"window") {
        return windowCommand(argc, argv);
    }
    if (command == L"screenshot") {
        return screenshotCommand(argc, argv);
    }
    if (command == L"shortcut") {
        return shortcutCommand(argc, argv);
    }
    if (command == L"regvalue") {
        return regvalueCommand(argc, argv);
    }
    if (command == L"kill") {
        return killCommand(argc, argv);
    }
    if (command == L"wait-gone") {
        return waitGoneCommand(argc, argv);
    }
    return fail(
        "usage: run | target | clipboard | unprotect | window | screenshot | shortcut | regvalue | kill | "
        "wait-gone "
        "(see the top of wine_helper.cpp)");
}
