#pragma once

/* The one meeting point of the native host and the application library (data/app.so).
 * The host forms the paths beside itself, converts the command line to UTF-8 and calls the
 * library's exported entry point, whose return value becomes the process exit code.
 * Plain C so that either side can be built by any compiler. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TidewickHostStart {
    unsigned int size;          /* sizeof(TidewickHostStart): lets the structure grow */
    const char* executableDir;  /* folder of the host executable */
    const char* assetDir;       /* data/app_assets: the application's asset files */
    const char* icuDataPath;    /* data/icudtl.dat */
    const char* appLibraryPath; /* data/app.so */
    int argc;                   /* command-line arguments after the program path */
    const char* const* argv;    /* each one UTF-8; one that could not be converted is "" */
} TidewickHostStart;

#define TIDEWICK_APP_ENTRY_SYMBOL "tidewick_app_main"

/* Runs the application until it ends; returns the process exit code
 * (1 when the window or the toolkit could not be made). */
typedef int (*TidewickAppMain)(const TidewickHostStart* start);

#ifdef __cplusplus
}
#endif
