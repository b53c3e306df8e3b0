// The exported entry point of the application library, called by the native host.

#include "host/app_entry.h"
#include "app/app_main.h"

// The library exports this one function and nothing else.
#ifdef _WIN32
#define TIDEWICK_APP_EXPORT __declspec(dllexport)
#else
#define TIDEWICK_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TIDEWICK_APP_EXPORT int tidewick_app_main(const TidewickHostStart* start) {
    return tidewick::runApplication(start);
}
