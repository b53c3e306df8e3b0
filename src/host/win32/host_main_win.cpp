// tidewick_desktop.exe: the program the user starts on Windows. It sets up the console and COM,
// finds data\app.so beside itself, converts the command line to UTF-8 and runs the application
// library's entry point. The toolkit and the window live in the library.

#include "host/host_launch.h"
#include "host/win32/app_user_model_id.h"
#include "host/win32/command_line.h"
#include "host/win32/running_mutex.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A standard handle that the parent handed over (a file or pipe it redirected us to).
bool handedOver(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points a C stream (and the process's standard handle) at the console.
void reopenOnConsole(FILE* stream, DWORD which) {
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stream) == 0) {
        setvbuf(stream, nullptr, _IONBF, 0);
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    }
}

// Attach to the console of the parent (a terminal that started us), so that --help and errors show
// there: a GUI program starts with no standard streams, so they are opened on that console, except
// the ones the parent redirected, which keep going where they point. Without a parent console, one
// is created only when a debugger is attached, so that output stays visible while debugging.
void setUpConsole() {
    const bool outputGiven = handedOver(STD_OUTPUT_HANDLE);
    const bool errorGiven = handedOver(STD_ERROR_HANDLE);
    bool attached = AttachConsole(ATTACH_PARENT_PROCESS);
    if (!attached && IsDebuggerPresent() && AllocConsole()) {
        attached = true;
    }
    if (!attached) {
        return;
    }
    if (!outputGiven) {
        reopenOnConsole(stdout, STD_OUTPUT_HANDLE);
    }
    if (!errorGiven) {
        reopenOnConsole(stderr, STD_ERROR_HANDLE);
    }
    std::ios::sync_with_stdio();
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
    // Before anything can fail: the installer must see the program from its first moment.
    [[maybe_unused]] const HANDLE running = win32::holdRunningMutex();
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
