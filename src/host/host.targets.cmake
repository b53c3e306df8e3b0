# tidewick_desktop: the program the user starts. No Qt: it loads data/app.so beside itself and calls
# its entry point. The layout is built under <build>/bin:
#   bin/tidewick_desktop[.exe]  bin/data/app.so  bin/data/app_assets/assets/icon/...
# On Windows the host carries its icon, manifest and version block (resources/), and bin/ also gets
# the Qt and mingw runtime DLLs and the Qt plugins the program loads (src/windows.targets.cmake).
set(TIDEWICK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)

add_library(tidewick_host_launch STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_entry.h
  ${CMAKE_CURRENT_LIST_DIR}/host_launch.h ${CMAKE_CURRENT_LIST_DIR}/host_launch.cpp)
target_include_directories(tidewick_host_launch PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(tidewick_host_launch PROPERTIES AUTOMOC OFF)
tidewick_warnings(tidewick_host_launch)

if(WIN32)
  enable_language(RC)
  string(REPLACE "," "." TIDEWICK_VERSION_DOTTED "${TIDEWICK_VERSION_QUAD}")
  set(TIDEWICK_HOST_ICON ${CMAKE_CURRENT_SOURCE_DIR}/assets/icon/app_icon.ico)
  set(TIDEWICK_HOST_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/resources/tidewick_desktop.manifest)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/resources/tidewick_desktop.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc PROPERTIES
    OBJECT_DEPENDS "${TIDEWICK_HOST_ICON};${TIDEWICK_HOST_MANIFEST}")
  add_executable(tidewick_desktop WIN32
    ${CMAKE_CURRENT_LIST_DIR}/win32/host_main_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/command_line.h ${CMAKE_CURRENT_LIST_DIR}/win32/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/running_mutex.h
    ${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc)
  target_link_libraries(tidewick_desktop PRIVATE tidewick_host_launch ole32 shell32)
  target_link_options(tidewick_desktop PRIVATE -municode)
else()
  add_executable(tidewick_desktop ${CMAKE_CURRENT_LIST_DIR}/host_main_linux.cpp)
  target_link_libraries(tidewick_desktop PRIVATE tidewick_host_launch ${CMAKE_DL_LIBS})
endif()
set_target_properties(tidewick_desktop PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${TIDEWICK_BIN_DIR})
tidewick_warnings(tidewick_desktop)
