# The Windows program: cross-builds this whole tree with mingw against the Windows SDK in
# <build>/windows (tidewick_desktop.exe, data/app.so and the tests that need no Linux facility) and
# runs those tests under wine as tests of this build (named windows_*, label "windows").
#
# The SDK is the archive tidewick-windows-sdk-*.tar.xz of ../shared/windows-sdk/ beside the
# repository (or the folder TIDEWICK_WINDOWS_SDK_SOURCE names); it is unpacked into
# <build>/windows-sdk/. Without it the Windows build and its tests are skipped with one line saying
# so, except under CI=true, where a missing SDK fails the configuration.
include(TidewickWindowsSdk)
if(NOT TIDEWICK_WINDOWS_BUILD OR NOT TIDEWICK_WIN32_TESTS)
  return() # switched off, or no mingw and wine (tests/platform/win32/win32.tests.cmake says so)
endif()
tidewick_find_windows_sdk(sdk_archive sdk_where)
set(ci OFF)
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
  set(ci ON)
endif()
if(NOT sdk_archive)
  set(why "Windows build skipped: no Windows SDK archive tidewick-windows-sdk-*.tar.xz in ${sdk_where} \
(put one there or pass -DTIDEWICK_WINDOWS_SDK_SOURCE=<folder>; its recipe is build-sdk, docs/windows.md)")
  if(ci)
    message(FATAL_ERROR "${why}")
  endif()
  message(NOTICE "${why}")
  # The skip also shows in the test summary.
  add_test(NAME windows_build COMMAND sh -c "echo '${why}'; exit 77")
  set_tests_properties(windows_build PROPERTIES SKIP_RETURN_CODE 77 LABELS windows)
  return()
endif()

# Unpacked once per archive (a stamp names the archive and its hash).
set(sdk_root ${CMAKE_BINARY_DIR}/windows-sdk)
set(TIDEWICK_WINDOWS_SDK_DIR ${sdk_root}/tidewick-win-sdk)
file(SHA256 ${sdk_archive} sdk_hash)
set(stamp_text "${sdk_archive} ${sdk_hash}")
set(stamp ${sdk_root}/unpacked.stamp)
set(old_stamp "")
if(EXISTS ${stamp})
  file(READ ${stamp} old_stamp)
endif()
if(NOT old_stamp STREQUAL stamp_text OR NOT EXISTS ${TIDEWICK_WINDOWS_SDK_DIR}/lib/cmake/Qt6/Qt6Config.cmake)
  message(STATUS "Unpacking the Windows SDK ${sdk_archive}")
  file(REMOVE_RECURSE ${sdk_root})
  file(ARCHIVE_EXTRACT INPUT ${sdk_archive} DESTINATION ${sdk_root})
  if(NOT EXISTS ${TIDEWICK_WINDOWS_SDK_DIR}/lib/cmake/Qt6/Qt6Config.cmake)
    message(FATAL_ERROR "${sdk_archive} holds no tidewick-win-sdk/ folder with Qt: not a Windows SDK")
  endif()
  file(WRITE ${stamp} "${stamp_text}")
endif()

include(ExternalProject)
set(windows_binary_dir ${CMAKE_BINARY_DIR}/windows)
set(launcher_args)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND launcher_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
       -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(tidewick_windows
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${windows_binary_dir}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DTIDEWICK_WINDOWS_SDK=${TIDEWICK_WINDOWS_SDK_DIR}
    -DTIDEWICK_WINE_STATE_DIR=${CMAKE_BINARY_DIR}/wine
    # The stand-in service of tests/system/integration, which the Windows tests reach at 127.0.0.1.
    -DTIDEWICK_TEST_SERVICE_DIR=${TIDEWICK_TEST_SERVICE_DIR}
    ${launcher_args}
  # Two jobs: the machine this runs on has two cores, shared with the Linux build.
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_binary_dir} --parallel 2
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# ctest reads the Windows build's own test list (its tests run through scripts/wine-run).
set(include_file ${CMAKE_CURRENT_BINARY_DIR}/windows_tests.cmake)
file(WRITE ${include_file} "\
if(EXISTS \"${windows_binary_dir}/CTestTestfile.cmake\")
  subdirs(\"${windows_binary_dir}\")
else()
  add_test(windows_build sh -c \"echo 'the Windows build in ${windows_binary_dir} has not run: build this tree first'; exit 1\")
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
