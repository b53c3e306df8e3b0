# The system's suspend and resume: the message-only window of src/platform/win32/power_events.
tidewick_win32_test(win32_power_events_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/power_events_test.cpp ${TIDEWICK_SOURCE_DIR}/src/platform/win32/power_events.cpp)

# Its Qt adapter, compiled against the host's Qt headers (the shared network part is the Linux
# build's own file).
if(TARGET tidewick_windows_qt_adapters)
  target_sources(tidewick_windows_qt_adapters PRIVATE
    ${TIDEWICK_SOURCE_DIR}/src/platform/windows/system_events_win.cpp)
endif()
