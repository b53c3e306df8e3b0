/*
 * Forms the file layout beside the executable, then loads the library through the caller's loader
 * and hands its entry point one start structure. The pointers in that structure borrow from the
 * caller's strings and from locals, so they hold only until the entry point returns.
 */
#include "host/host_launch.h"

namespace tidewick::host {

HostPaths formHostPaths(const std::string& executableDir, char separator) {
    HostPaths paths;
    paths.executableDir = executableDir;
    std::string base = executableDir;
    // "/opt/app" gains a separator, while a root such as "/" already ends in one and gives
    // "/data".
    if (!base.empty() && base.back() != separator) {
        base += separator;
    }
    paths.dataDir = base + "data";
    paths.assetDir = paths.dataDir + separator + "app_assets";
    paths.icuDataPath = paths.dataDir + separator + "icudtl.dat";
    paths.appLibraryPath = paths.dataDir + separator + "app.so";
    return paths;
}

int launchApplication(const HostPaths& paths, const std::vector<std::string>& args, const EntryLoader& load) {
    const TidewickAppMain entry = load(paths.appLibraryPath);
    if (!entry) {
        return 1;
    }
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    // The closing null is not counted: two arguments give argc 2 and three pointers.
    argv.push_back(nullptr);
    TidewickHostStart start{};
    start.size = sizeof(TidewickHostStart);
    start.executableDir = paths.executableDir.c_str();
    start.assetDir = paths.assetDir.c_str();
    start.icuDataPath = paths.icuDataPath.c_str();
    start.appLibraryPath = paths.appLibraryPath.c_str();
    start.argc = static_cast<int>(args.size());
    start.argv = argv.data();
    return entry(&start);
}

} // namespace tidewick::host
