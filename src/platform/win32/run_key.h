#pragma once

// Start at login on Windows: a value of the current user's Run key (or another key under
// HKEY_CURRENT_USER, for tests) naming the program to start. Qt-free.

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace tidewick::win32 {

inline constexpr wchar_t userRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A registry operation that failed; what() is UTF-8 and names the system error.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of the string value `name` under HKEY_CURRENT_USER\<subkey>; nothing when the key or the
// value is missing or the value is not a string.
std::optional<std::wstring> readUserString(const std::wstring& subkey, const std::wstring& name);

// Writes the string value, creating the key when needed. Throws RegistryError.
void writeUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& text);

// Removes the value; a missing key or value counts as removed. Throws RegistryError.
void deleteUserValue(const std::wstring& subkey, const std::wstring& name);

// The command line that starts `program` with no arguments: the path in double quotes, so that
// spaces in it stay part of the path.
std::wstring quotedCommand(const std::wstring& program);

} // namespace tidewick::win32
