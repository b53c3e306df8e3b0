#include "win32_check.h"

#include <windows.h>

#include <exception>

namespace tidewick::wintest {

namespace {
int failuresInCase = 0;
} // namespace

std::vector<TestCase>& registry() {
    static std::vector<TestCase> cases;
    return cases;
}

void reportFailure(const char* file, int line, const std::string& what) {
    ++failuresInCase;
    std::printf("%s:%d: failure: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string printable(const std::wstring& value) {
    return "\"" + toUtf8(value) + "\"";
}
std::string printable(const std::string& value) {
    return "\"" + value + "\"";
}
std::string printable(const char* value) {
    return value ? printable(std::string(value)) : "(null)";
}
std::string printable(const wchar_t* value) {
    return value ? printable(std::wstring(value)) : "(null)";
}

} // namespace tidewick::wintest

// Runs every registered case (or only those whose name contains the first argument).
int main(int argc, char** argv) {
    using namespace tidewick::wintest;
    const std::string filter = argc > 1 ? argv[1] : "";
    int passed = 0;
    int failed = 0;
    for (const TestCase& test : registry()) {
        if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos)
            continue;
        std::printf("[ RUN  ] %s\n", test.name);
        std::fflush(stdout);
        failuresInCase = 0;
        const ULONGLONG started = GetTickCount64();
        try {
            test.run();
        } catch (const RequireFailed&) {
        } catch (const std::exception& e) {
            reportFailure(__FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
        } catch (...) {
            reportFailure(__FILE__, __LINE__, "unexpected exception");
        }
        const auto elapsed = static_cast<unsigned long long>(GetTickCount64() - started);
        if (failuresInCase == 0) {
            ++passed;
            std::printf("[   OK ] %s (%llu ms)\n", test.name, elapsed);
        } else {
            ++failed;
            std::printf("[ FAIL ] %s (%llu ms)\n", test.name, elapsed);
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
