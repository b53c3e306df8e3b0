# Wine tests of the Qt-free Win32 code of src/desktop/win32.
set(TIDEWICK_DESKTOP_WIN32 ${TIDEWICK_SOURCE_DIR}/src/desktop/win32)

tidewick_win32_test(win32_dpapi_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpapi_test.cpp ${TIDEWICK_DESKTOP_WIN32}/dpapi_protection.cpp
  LIBS crypt32)
