# tidewick_desktop: the program the user starts. No Qt: it loads data/app.so beside itself and calls
# its entry point. On Linux the layout is built under <build>/bin:
#   bin/tidewick_desktop  bin/data/app.so  bin/data/app_assets/assets/icon/...
# The Windows host (win32/host_main_win.cpp + resources/) is cross-built with mingw by
# tests/win32/host.win32.cmake.
set(TIDEWICK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

add_library(tidewick_host_launch STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/host/app_entry.h
  ${CMAKE_CURRENT_SOURCE_DIR}/host/host_launch.h ${CMAKE_CURRENT_SOURCE_DIR}/host/host_launch.cpp)
target_include_directories(tidewick_host_launch PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(tidewick_host_launch PROPERTIES AUTOMOC OFF)
tidewick_warnings(tidewick_host_launch)

if(NOT WIN32)
  add_executable(tidewick_desktop ${CMAKE_CURRENT_SOURCE_DIR}/host/host_main_linux.cpp)
  target_link_libraries(tidewick_desktop PRIVATE tidewick_host_launch ${CMAKE_DL_LIBS})
  set_target_properties(tidewick_desktop PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${TIDEWICK_BIN_DIR})
  tidewick_warnings(tidewick_desktop)
endif()
