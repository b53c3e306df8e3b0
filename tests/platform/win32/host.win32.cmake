# The Windows host (tidewick_desktop.exe with its icon, manifest and version block) and its wine
# test against stand-in application libraries.
if(WIN32)
  if(NOT TIDEWICK_VERSION_TEXT)
    file(STRINGS ${TIDEWICK_SOURCE_DIR}/CMakeLists.txt tidewick_version_line
         REGEX "^set\\(TIDEWICK_VERSION_TEXT \"[^\"]+\"\\)")
    string(REGEX REPLACE "^set\\(TIDEWICK_VERSION_TEXT \"([^\"]+)\"\\).*" "\\1" TIDEWICK_VERSION_TEXT
           "${tidewick_version_line}")
    file(STRINGS ${TIDEWICK_SOURCE_DIR}/CMakeLists.txt tidewick_quad_line
         REGEX "^set\\(TIDEWICK_VERSION_QUAD [0-9,]+\\)")
    string(REGEX REPLACE "^set\\(TIDEWICK_VERSION_QUAD ([0-9,]+)\\).*" "\\1" TIDEWICK_VERSION_QUAD
           "${tidewick_quad_line}")
  endif()
  enable_language(RC)
  string(REPLACE "," "." TIDEWICK_VERSION_DOTTED "${TIDEWICK_VERSION_QUAD}")
  set(TIDEWICK_HOST_ICON ${TIDEWICK_SOURCE_DIR}/src/assets/icon/app_icon.ico)
  set(TIDEWICK_HOST_MANIFEST ${TIDEWICK_SOURCE_DIR}/src/host/resources/tidewick_desktop.manifest)
  configure_file(${TIDEWICK_SOURCE_DIR}/src/host/resources/tidewick_desktop.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc PROPERTIES
    OBJECT_DEPENDS "${TIDEWICK_HOST_ICON};${TIDEWICK_HOST_MANIFEST}")

  set(host_dir ${TIDEWICK_SOURCE_DIR}/src/host)
  tidewick_win32_program(tidewick_desktop
    SOURCES ${host_dir}/win32/host_main_win.cpp ${host_dir}/host_launch.cpp ${host_dir}/win32/command_line.cpp
            ${CMAKE_CURRENT_BINARY_DIR}/tidewick_desktop.rc
    LIBS ole32 shell32)
  set_target_properties(tidewick_desktop PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(tidewick_desktop PRIVATE -municode)

  foreach(lib host_test_app host_test_noentry)
    add_library(${lib} SHARED ${TIDEWICK_SOURCE_DIR}/tests/system/host/${lib}.cpp)
    target_include_directories(${lib} PRIVATE ${TIDEWICK_SOURCE_DIR}/src)
    target_link_options(${lib} PRIVATE -static -static-libgcc -static-libstdc++)
    set_target_properties(${lib} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endforeach()
endif()

tidewick_win32_test(win32_host_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp ${TIDEWICK_SOURCE_DIR}/src/host/win32/command_line.cpp
          ${TIDEWICK_SOURCE_DIR}/src/platform/win32/version_reader.cpp
  LIBS version shell32
  TIMEOUT 120)
if(WIN32)
  add_dependencies(win32_host_test tidewick_desktop host_test_app host_test_noentry)
  target_compile_definitions(win32_host_test PRIVATE TIDEWICK_VERSION_TEXT="${TIDEWICK_VERSION_TEXT}")
endif()
