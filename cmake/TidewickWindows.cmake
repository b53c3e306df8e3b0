# Settings of the Windows build (included by the top-level CMakeLists.txt when WIN32).

# Win32 headers: wide-character API, no min/max macros, Windows 10 as the oldest target.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# GoogleTest and GMock from Debian's sources (googletest package), built with the same toolchain.
set(TIDEWICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
if(NOT EXISTS ${TIDEWICK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TIDEWICK_GOOGLETEST_SOURCE} "
                      "(Debian package googletest; scripts/install-deps installs it)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TIDEWICK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# (It defines the targets GTest::gtest and GTest::gmock itself.)
