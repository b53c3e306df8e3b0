// A stand-in application library for the host tests: its entry point writes what it received to
// the file named by TIDEWICK_HOST_TEST_REPORT (one "key=value" line each, UTF-8) and returns the
// exit code given in TIDEWICK_HOST_TEST_EXIT (default 7). With TIDEWICK_HOST_TEST_PRINT set it also
// writes "out:<value>" to standard output and "err:<value>" to standard error first, as the real
// application does for --help and its errors. Plain C++: built for Linux and with mingw.

#include "host/app_entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#define TIDEWICK_EXPORT extern "C" __declspec(dllexport)
#else
#define TIDEWICK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

FILE* openReport() {
#ifdef _WIN32
    const wchar_t* path = _wgetenv(L"TIDEWICK_HOST_TEST_REPORT");
    return path ? _wfopen(path, L"wb") : nullptr;
#else
    const char* path = std::getenv("TIDEWICK_HOST_TEST_REPORT");
    return path ? std::fopen(path, "wb") : nullptr;
#endif
}

} // namespace

TIDEWICK_EXPORT int tidewick_app_main(const TidewickHostStart* start) {
    if (const char* print = std::getenv("TIDEWICK_HOST_TEST_PRINT")) {
        std::fprintf(stdout, "out:%s\n", print);
        std::fflush(stdout);
        std::fprintf(stderr, "err:%s\n", print);
        std::fflush(stderr);
    }
    FILE* out = openReport();
    if (!out) {
        return 99;
    }
    std::fprintf(out, "size=%u\n", start->size);
    std::fprintf(out, "executableDir=%s\n", start->executableDir);
    std::fprintf(out, "assetDir=%s\n", start->assetDir);
    std::fprintf(out, "icuDataPath=%s\n", start->icuDataPath);
    std::fprintf(out, "appLibraryPath=%s\n", start->appLibraryPath);
    std::fprintf(out, "argc=%d\n", start->argc);
    for (int i = 0; i < start->argc; ++i) {
        std::fprintf(out, "arg=%s\n", start->argv[i]);
    }
    std::fprintf(out, "end=%s\n", start->argv[start->argc] == nullptr ? "null" : "set");
    std::fclose(out);
    const char* code = std::getenv("TIDEWICK_HOST_TEST_EXIT");
    return code ? std::atoi(code) : 7;
}
