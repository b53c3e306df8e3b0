/*
 * Converts between UTF-16 and UTF-8 with the Win32 calls and splits the command line; both
 * conversions measure first, then fill a string of exactly that size.
 */
#include "host/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace tidewick::win32 {

std::string toUtf8OrEmpty(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The explicit length keeps a terminating null out of the count: "é" is one UTF-16 unit and
    // measures 2 bytes.
    const int n =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine) {
    std::vector<std::string> args;
    if (!commandLine) {
        return args;
    }
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        // A failed conversion still adds "", so the arguments after it keep their positions.
        args.push_back(toUtf8OrEmpty(argv[i]));
    }
    // One block holds the pointers and the strings, so a single free after the copies releases
    // them together.
    LocalFree(argv);
    return args;
}

} // namespace tidewick::win32
