#pragma once

// The platform-neutral half of the host: the data layout beside the executable and the call of
// the application's entry point. The platform halves (host_main_linux.cpp, win32/host_main_win.cpp)
// find the executable, convert the arguments and load the library.

#include "host/app_entry.h"

#include <functional>
#include <string>
#include <vector>

namespace tidewick::host {

struct HostPaths {
    std::string executableDir;
    std::string dataDir;        // <exe dir>/data
    std::string assetDir;       // <exe dir>/data/app_assets
    std::string icuDataPath;    // <exe dir>/data/icudtl.dat
    std::string appLibraryPath; // <exe dir>/data/app.so
};

// Forms the paths beside the executable with the platform's separator ('\\' or '/').
HostPaths formHostPaths(const std::string& executableDir, char separator);

// Loads the library at `path` and finds the entry point; nothing when either is missing.
using EntryLoader = std::function<TidewickAppMain(const std::string& path)>;

// Loads the application and runs it with the arguments. Exit code 1 when the library or its entry
// point cannot be loaded; otherwise the entry point's result.
int launchApplication(const HostPaths& paths, const std::vector<std::string>& args, const EntryLoader& load);

} // namespace tidewick::host
