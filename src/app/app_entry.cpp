// The exported entry point of the application library, called by the native host.

#include "host/app_entry.h"
#include "app/app_main.h"

extern "C" __attribute__((visibility("default"))) int tidewick_app_main(const TidewickHostStart* start) {
    return tidewick::runApplication(start);
}
