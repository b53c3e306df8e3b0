// tidewick_desktop on Linux: finds data/app.so beside itself, loads it and runs the application.
// No toolkit here: everything with a window lives in the library.

#include "host/host_launch.h"

#include <dlfcn.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string executableDir(const char* argv0) {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    std::string path = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string(argv0);
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tidewick::host;
#if defined(__GLIBC__)
    // One malloc arena for all threads, unless the environment chooses. The program's few threads
    // (the store's file writers, the bus) allocate little, but an arena of their own keeps what
    // reading and writing the history freed there resident beside the main one (a megabyte at
    // start-up).
    if (!std::getenv("MALLOC_ARENA_MAX")) {
        mallopt(M_ARENA_MAX, 1);
    }
#endif
    const HostPaths paths = formHostPaths(executableDir(argc > 0 ? argv[0] : "."), '/');
    // Arguments arrive as the bytes the shell passed; on our desktops that is UTF-8 already.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return launchApplication(paths, args, [](const std::string& path) -> TidewickAppMain {
        // The library stays loaded until the process ends.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "tidewick_desktop: %s\n", dlerror());
            return nullptr;
        }
        auto entry = reinterpret_cast<TidewickAppMain>(dlsym(library, TIDEWICK_APP_ENTRY_SYMBOL));
        if (!entry) {
            std::fprintf(stderr, "tidewick_desktop: %s has no entry point\n", path.c_str());
        }
        return entry;
    });
}
