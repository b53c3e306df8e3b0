// tidewick_desktop.exe: the program the user starts on Windows. It sets up the console and COM,
// finds data\app.so beside itself, converts the command line to UTF-8 and runs the application
// library's entry point. The toolkit and the window live in the library.

#include "host/host_launch.h"
#include "host/win32/app_user_model_id.h"
#include "host/win32/command_line.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Attach to the console of the parent (a terminal that started us). Without one, a console is
// created only when a debugger is attached, so that output stays visible while debugging.
void setUpConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (IsDebuggerPresent() && AllocConsole()) {
        FILE* unused = nullptr;
        if (freopen_s(&unused, "CONOUT$", "w", stdout) == 0) {
            _dup2(_fileno(stdout), 1);
        }
        if (freopen_s(&unused, "CONOUT$", "w", stderr) == 0) {
            _dup2(_fileno(stdout), 2);
        }
        std::ios::sync_with_stdio();
    }
}

std::wstring executableDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return L".";
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tidewick;
    setUpConsole();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    win32::setProcessAppUserModelId();
    const host::HostPaths paths = host::formHostPaths(win32::toUtf8OrEmpty(executableDir()), '\\');
    const std::vector<std::string> args = win32::commandLineArgumentsUtf8(GetCommandLineW());
    const int code = host::launchApplication(paths, args, [](const std::string& path) -> TidewickAppMain {
        // The library stays loaded until the process ends.
        HMODULE library = LoadLibraryW(win32::fromUtf8(path).c_str());
        if (!library) {
            return nullptr;
        }
        return reinterpret_cast<TidewickAppMain>(
            reinterpret_cast<void*>(GetProcAddress(library, TIDEWICK_APP_ENTRY_SYMBOL)));
    });
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return code;
}
