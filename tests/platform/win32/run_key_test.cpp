// Start at login: the string value of the current user's Run key, read back with the plain registry
// API so that the code under test does not check itself.
#include "platform/win32/run_key.h"
#include "win32_check.h"

#include <optional>
#include <string>

using namespace tidewick::win32;

namespace {

const std::wstring testKey = L"Software\\TidewickTest\\Run";

// The value as RegQueryValueExW sees it, with its type.
std::optional<std::wstring> rawValue(const std::wstring& subkey, const std::wstring& name, DWORD* type) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    const LSTATUS status =
        RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

} // namespace

TW_TEST(write_read_and_delete_a_run_value) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TidewickTest");
    const std::wstring name = L"tidewick_desktop";
    const std::wstring command = quotedCommand(L"C:\\Program Files\\潮汐灯芯\\tidewick_desktop.exe");
    TW_CHECK_EQ(command, std::wstring(L"\"C:\\Program Files\\潮汐灯芯\\tidewick_desktop.exe\""));

    TW_CHECK(!readUserString(testKey, name).has_value()); // key missing
    writeUserString(testKey, name, command);              // creates the key
    DWORD type = 0;
    TW_CHECK_EQ(rawValue(testKey, name, &type).value_or(L"<none>"), command);
    TW_CHECK_EQ(type, static_cast<DWORD>(REG_SZ));
    TW_CHECK_EQ(readUserString(testKey, name).value_or(L"<none>"), command);

    deleteUserValue(testKey, name);
    TW_CHECK(!rawValue(testKey, name, &type).has_value());
    TW_CHECK(!readUserString(testKey, name).has_value());
    // Removing what is not there is not an error, nor is a missing key.
    deleteUserValue(testKey, name);
    deleteUserValue(L"Software\\TidewickTest\\Missing", name);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TidewickTest");
}

TW_TEST(a_value_of_another_type_reads_as_missing) {
    const DWORD number = 1;
    TW_REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, testKey.c_str(), L"number", REG_DWORD, &number,
                               sizeof(number)) == ERROR_SUCCESS);
    TW_CHECK(!readUserString(testKey, L"number").has_value());
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\TidewickTest");
}

TW_TEST(the_real_run_key_takes_and_gives_back_a_value) {
    // A name of its own, so that a receiver entry of this prefix is never touched.
    const std::wstring name = L"tidewick_run_key_test";
    writeUserString(userRunKey, name, quotedCommand(L"C:\\x\\y.exe"));
    DWORD type = 0;
    TW_CHECK_EQ(rawValue(userRunKey, name, &type).value_or(L"<none>"), std::wstring(L"\"C:\\x\\y.exe\""));
    deleteUserValue(userRunKey, name);
    TW_CHECK(!rawValue(userRunKey, name, &type).has_value());
}
