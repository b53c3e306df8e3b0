// tidewick_desktop.exe under wine: arguments reach the application library as UTF-8, the paths are
// formed beside the executable, a missing library or entry point ends with exit code 1, and the
// resources (version block, icon 101, manifest) read back.

#include "host/app_entry.h"
#include "host/win32/command_line.h"
#include "platform/win32/version_reader.h"
#include "win32_check.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

using namespace tidewick::win32;
namespace fs = std::filesystem;

namespace {

fs::path buildDir() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, n)).parent_path();
}

// A fresh folder laid out like an installation: <folder>\tidewick_desktop.exe and, when given,
// <folder>\data\app.so copied from the library.
fs::path install(const std::wstring& name, const wchar_t* library) {
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    const fs::path folder =
        fs::path(std::wstring(temp, n)) / (name + L"-" + std::to_wstring(GetCurrentProcessId()));
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / L"data");
    fs::copy_file(buildDir() / L"tidewick_desktop.exe", folder / L"tidewick_desktop.exe");
    if (library) {
        fs::copy_file(buildDir() / library, folder / L"data" / L"app.so");
    }
    return folder;
}

struct Run {
    DWORD exitCode = 999;
    std::vector<std::string> report;
};

// `output`, when given, becomes the host's standard output and error (a redirection by the parent).
Run runHost(const fs::path& folder, const std::wstring& arguments, HANDLE output = nullptr) {
    const fs::path report = folder / L"report.txt";
    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_REPORT", report.c_str());
    std::wstring commandLine = L"\"" + (folder / L"tidewick_desktop.exe").wstring() + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = output;
        si.hStdError = output;
    }
    PROCESS_INFORMATION pi{};
    // Started from another folder: the paths must not depend on the working directory.
    Run run;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr,
                        L"C:\\", &si, &pi)) {
        return run;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(report, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        run.report.push_back(line);
    }
    return run;
}

std::string u8(const std::wstring& s) {
    return toUtf8OrEmpty(s);
}

} // namespace

TW_TEST(chinese_arguments_arrive_as_utf8_with_the_paths_beside_the_executable) {
    // The folder name itself is Chinese, so the paths go through UTF-8 and back to load the library.
    const fs::path folder = install(L"潮汐 host", L"host_test_app.dll");
    const Run run = runHost(folder, L"你好，世界 \"two words\" \"\" \"引号\\\"内\" 🌊");
    TW_CHECK_EQ(run.exitCode, 7u);
    const std::string base = u8(folder.wstring());
    const std::vector<std::string> expected = {
        "size=" + std::to_string(sizeof(TidewickHostStart)),
        "executableDir=" + base,
        "assetDir=" + base + "\\data\\app_assets",
        "icuDataPath=" + base + "\\data\\icudtl.dat",
        "appLibraryPath=" + base + "\\data\\app.so",
        "argc=5",
        "arg=" + u8(L"你好，世界"),
        "arg=two words",
        "arg=",
        "arg=" + u8(L"引号\"内"),
        "arg=" + u8(L"🌊"),
        "end=null",
    };
    TW_REQUIRE(run.report.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        TW_CHECK_EQ(run.report[i], expected[i]);
    }
}

TW_TEST(exit_code_is_the_applications) {
    const fs::path folder = install(L"tidewick-host-exit", L"host_test_app.dll");
    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_EXIT", L"0");
    TW_CHECK_EQ(runHost(folder, L"").exitCode, 0u);
    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_EXIT", L"3");
    TW_CHECK_EQ(runHost(folder, L"x").exitCode, 3u);
    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_EXIT", nullptr);
}

// Wine (8.0 here) does not attach a GUI program to its parent's console: AttachConsole fails there
// although a console program started the same way attaches. Real Windows does.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Everything the console shows, as text.
std::wstring consoleText(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return {};
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, text.data(), cells, COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

// The host started from a console window, as from a terminal: a GUI program gets no standard handles
// from it, so it attaches to the console and writes there; a parent's redirection wins over that.
TW_TEST(output_reaches_the_parent_console_unless_redirected) {
    const fs::path folder = install(L"tidewick-host-console", L"host_test_app.dll");
    const HANDLE savedOut = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE savedErr = GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE savedIn = GetStdHandle(STD_INPUT_HANDLE);
    FreeConsole();
    TW_REQUIRE(AllocConsole());
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    TW_REQUIRE(console != INVALID_HANDLE_VALUE);
    // Nothing to inherit: only the console itself connects the two.
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, nullptr);

    if (!underWine()) {
        SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_PRINT", L"console-help");
        TW_CHECK_EQ(runHost(folder, L"--help").exitCode, 7u);
        const std::wstring shown = consoleText(console);
        TW_CHECK(shown.find(L"out:console-help") != std::wstring::npos);
        TW_CHECK(shown.find(L"err:console-help") != std::wstring::npos);
    } else {
        std::fprintf(stderr, "note: under wine a GUI program cannot attach to its parent's console; "
                             "only the redirected case is checked\n");
    }

    // Redirected by the parent (tidewick_desktop --help > file): the file gets it, the console not.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const fs::path outFile = folder / L"out.txt";
    const HANDLE file = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    TW_REQUIRE(file != INVALID_HANDLE_VALUE);
    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_PRINT", L"file-help");
    TW_CHECK_EQ(runHost(folder, L"--help", file).exitCode, 7u);
    CloseHandle(file);
    std::ifstream in(outFile, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TW_CHECK(written.find("out:file-help") != std::string::npos);
    TW_CHECK(written.find("err:file-help") != std::string::npos);
    TW_CHECK(consoleText(console).find(L"file-help") == std::wstring::npos);

    SetEnvironmentVariableW(L"TIDEWICK_HOST_TEST_PRINT", nullptr);
    CloseHandle(console);
    FreeConsole();
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    SetStdHandle(STD_ERROR_HANDLE, savedErr);
    SetStdHandle(STD_INPUT_HANDLE, savedIn);
}

TW_TEST(missing_library_or_entry_point_ends_with_one) {
    const Run missing = runHost(install(L"tidewick-host-missing", nullptr), L"a");
    TW_CHECK_EQ(missing.exitCode, 1u);
    TW_CHECK(missing.report.empty());
    const Run noEntry = runHost(install(L"tidewick-host-noentry", L"host_test_noentry.dll"), L"a");
    TW_CHECK_EQ(noEntry.exitCode, 1u);
    TW_CHECK(noEntry.report.empty());
}

TW_TEST(version_block_reads_back) {
    const std::wstring exe = (buildDir() / L"tidewick_desktop.exe").wstring();
    TW_CHECK_EQ(readProductVersion(exe).value_or(L"(none)"), std::wstring(L"1.0.12+15"));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    TW_REQUIRE(size > 0);
    std::vector<BYTE> block(size);
    TW_REQUIRE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    TW_REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    TW_CHECK_EQ(fixed->dwFileVersionMS, DWORD((1u << 16) | 0u));
    TW_CHECK_EQ(fixed->dwFileVersionLS, DWORD((12u << 16) | 15u));
    TW_CHECK_EQ(fixed->dwProductVersionLS, DWORD((12u << 16) | 15u));
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileDescription", L"tidewick_desktop"},
        {L"InternalName", L"tidewick_desktop"},
        {L"ProductName", L"tidewick_desktop"},
        {L"OriginalFilename", L"tidewick_desktop.exe"},
        {L"FileVersion", L"1.0.12.15"},
        {L"ProductVersion", L"1.0.12+15"},
    };
    for (const auto& [key, value] : strings) {
        wchar_t* text = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        TW_CHECK(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &len));
        TW_CHECK_EQ(std::wstring(text ? text : L""), std::wstring(value));
    }
}

TW_TEST(icon_101_has_seven_sizes_and_the_manifest_is_embedded) {
    const std::wstring exe = (buildDir() / L"tidewick_desktop.exe").wstring();
    HMODULE module =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    TW_REQUIRE(module != nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    TW_CHECK(group != nullptr);
    if (group) {
        const auto* dir = static_cast<const WORD*>(LockResource(LoadResource(module, group)));
        TW_CHECK(dir && dir[2] == 7); // reserved, type, count
    }
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    TW_REQUIRE(manifest != nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    const std::string xml(text, SizeofResource(module, manifest));
    TW_CHECK(xml.find("level=\"asInvoker\"") != std::string::npos);
    TW_CHECK(xml.find(">PerMonitorV2<") != std::string::npos);
    TW_CHECK(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    FreeLibrary(module);
}

TW_TEST(command_line_splits_and_converts) {
    const auto args = commandLineArgumentsUtf8(L"C:\\p\\tidewick_desktop.exe a \"b c\" 中文 \"\"");
    TW_REQUIRE(args.size() == 4);
    TW_CHECK_EQ(args[0], std::string("a"));
    TW_CHECK_EQ(args[1], std::string("b c"));
    TW_CHECK_EQ(args[2], u8(L"中文"));
    TW_CHECK_EQ(args[3], std::string());
    TW_CHECK(commandLineArgumentsUtf8(L"only-the-program.exe").empty());
    // A lone surrogate cannot be converted: the argument becomes empty.
    const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
    TW_CHECK_EQ(toUtf8OrEmpty(lone), std::string());
    TW_CHECK_EQ(fromUtf8(u8(L"潮汐灯芯")), std::wstring(L"潮汐灯芯"));
}
