#pragma once

// The host's command line as UTF-8 arguments. Qt-free Win32.

#include <string>
#include <vector>

namespace tidewick::win32 {

// UTF-16 → UTF-8; text that is not valid UTF-16 (a lone surrogate) gives "".
std::string toUtf8OrEmpty(const std::wstring& text);
// UTF-8 → UTF-16 (invalid bytes become U+FFFD).
std::wstring fromUtf8(const std::string& text);

// Splits a command line the way the shell does (CommandLineToArgvW), drops the first element
// (the program path) and converts each argument to UTF-8.
std::vector<std::string> commandLineArgumentsUtf8(const wchar_t* commandLine);

} // namespace tidewick::win32
