# Builds the Win32 test programs (the mingw project in this folder) and registers each one as a CTest
# test run under wine; how to add one is described at the top of tests/platform/win32/CMakeLists.txt.
option(TIDEWICK_WIN32_TESTS "Cross-build the Win32 code with mingw and run its tests under wine" ON)
if(TIDEWICK_WIN32_TESTS)
  include(ExternalProject)
  set(TIDEWICK_SOURCE_DIR ${CMAKE_SOURCE_DIR})
  set(TIDEWICK_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR}/win32)
  set(TIDEWICK_WINE_STATE_DIR ${CMAKE_BINARY_DIR}/wine)

  find_program(TIDEWICK_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(TIDEWICK_WINE wine)
  if(NOT TIDEWICK_MINGW_CXX OR NOT TIDEWICK_WINE)
    message(FATAL_ERROR "The Win32 tests need mingw and wine (scripts/install-deps installs them); "
                        "configure with -DTIDEWICK_WIN32_TESTS=OFF to leave them out.")
  endif()

  file(GLOB TIDEWICK_WIN32_SNIPPETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.win32.cmake)
  list(SORT TIDEWICK_WIN32_SNIPPETS)

  # Qt headers for compiling the Windows Qt adapters with mingw (see TIDEWICK_QT_INCLUDE_DIRS there);
  # not needed when the Windows SDK is at hand, since the Windows build (tests/system/windows) then builds
  # and links them for real.
  set(TIDEWICK_WIN32_QT_INCLUDE_DIRS)
  include(TidewickWindowsSdk)
  tidewick_find_windows_sdk(sdk_archive sdk_where)
  if(NOT sdk_archive OR NOT TIDEWICK_WINDOWS_BUILD)
    foreach(qt_target Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core)
      get_target_property(dirs ${qt_target} INTERFACE_INCLUDE_DIRECTORIES)
      list(APPEND TIDEWICK_WIN32_QT_INCLUDE_DIRS ${dirs})
    endforeach()
    list(REMOVE_DUPLICATES TIDEWICK_WIN32_QT_INCLUDE_DIRS)
    list(REMOVE_ITEM TIDEWICK_WIN32_QT_INCLUDE_DIRS /usr/include) # the host C library must stay out
    string(REPLACE ";" "|" TIDEWICK_WIN32_QT_INCLUDE_DIRS "${TIDEWICK_WIN32_QT_INCLUDE_DIRS}")
  endif()

  ExternalProject_Add(tidewick_win32
    LIST_SEPARATOR |
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${TIDEWICK_WIN32_BINARY_DIR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DTIDEWICK_SOURCE_DIR=${CMAKE_SOURCE_DIR}
      "-DTIDEWICK_QT_INCLUDE_DIRS=${TIDEWICK_WIN32_QT_INCLUDE_DIRS}"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)

  add_test(NAME win32_wine_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session start ${TIDEWICK_WINE_STATE_DIR})
  set_tests_properties(win32_wine_start PROPERTIES FIXTURES_SETUP tidewick_wine TIMEOUT 600 LABELS win32)
  add_test(NAME win32_wine_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session stop ${TIDEWICK_WINE_STATE_DIR})
  set_tests_properties(win32_wine_stop PROPERTIES FIXTURES_CLEANUP tidewick_wine TIMEOUT 60 LABELS win32)

  function(tidewick_win32_test name)
    cmake_parse_arguments(T "DISPLAY;ALONE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run ${TIDEWICK_WINE_STATE_DIR}
                     ${TIDEWICK_WIN32_BINARY_DIR}/${name}.exe)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 60)
    endif()
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED tidewick_wine LABELS win32 TIMEOUT ${T_TIMEOUT})
    if(T_DISPLAY)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK tidewick_wine_display)
    endif()
    if(T_ALONE)
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endfunction()
  # Programs that are not tests (benchmarks) need nothing here.
  function(tidewick_win32_program name)
  endfunction()

  foreach(f IN LISTS TIDEWICK_WIN32_SNIPPETS)
    include(${f})
  endforeach()
endif()
