#include "platform/win32/run_key.h"

#include <string>

namespace tidewick::win32 {

namespace {

std::string errorText(const char* what, LSTATUS status) {
    std::string text = std::string(what) + " (error " + std::to_string(status);
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(status), 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (n > 0 && message) {
        std::wstring wide(message, n);
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
            wide.pop_back();
        }
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                             0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                            nullptr, nullptr);
        text += ": " + utf8;
    }
    if (message) {
        LocalFree(message);
    }
    return text + ")";
}

} // namespace

std::optional<std::wstring> readUserString(const std::wstring& subkey, const std::wstring& name) {
    DWORD bytes = 0;
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                                  nullptr, &bytes);
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                              text.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            // bytes counts the terminator that RegGetValueW guarantees.
            text.resize(bytes / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') {
                text.pop_back();
            }
            return text;
        }
    }
    return std::nullopt;
}

void writeUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& text) {
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), REG_SZ, text.c_str(),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        throw RegistryError(errorText("cannot write the registry value", status));
    }
}

void deleteUserValue(const std::wstring& subkey, const std::wstring& name) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) {
        throw RegistryError(errorText("cannot remove the registry value", status));
    }
}

std::wstring quotedCommand(const std::wstring& program) {
    return L"\"" + program + L"\"";
}

} // namespace tidewick::win32
