// A library without the application's entry point: the host must refuse it with exit code 1.
#ifdef _WIN32
extern "C" __declspec(dllexport) int tidewick_something_else() {
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int tidewick_something_else() {
    return 0;
}
#endif
