// The product version of an executable, read from its version resource.
#include "platform/win32/version_reader.h"
#include "win32_check.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

using namespace tidewick::win32;
using tidewick::wintest::fromUtf8;

namespace {

std::wstring tempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, n) + name;
}

} // namespace

TW_TEST(running_executable_reports_the_compiled_version_text) {
    const auto version = readRunningProductVersion();
    TW_REQUIRE(version.has_value());
    TW_CHECK_EQ(*version, fromUtf8(TIDEWICK_VERSION_TEXT));
}

TW_TEST(reading_the_file_by_path_gives_the_same_text) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    TW_REQUIRE(n > 0 && n < MAX_PATH);
    TW_CHECK_EQ(readProductVersion(std::wstring(self, n)).value_or(L"(none)"),
                fromUtf8(TIDEWICK_VERSION_TEXT));
}

TW_TEST(missing_file_gives_nothing) {
    TW_CHECK(!readProductVersion(tempFile(L"tidewick-no-such-file-7f3a.exe")).has_value());
}

TW_TEST(file_without_version_resource_gives_nothing) {
    const std::wstring path = tempFile(L"tidewick-version-test.txt");
    {
        std::ofstream out(std::filesystem::path(path), std::ios::binary);
        out << "plain text, no resources";
    }
    TW_CHECK(!readProductVersion(path).has_value());
    DeleteFileW(path.c_str());
}
