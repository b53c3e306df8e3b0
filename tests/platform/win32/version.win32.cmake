# Wine test of the executable version reader against a real version resource compiled with windres.
if(WIN32)
  # The version text has one home, the top-level CMakeLists.txt; this project reads it from there.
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
  if(NOT TIDEWICK_VERSION_TEXT OR NOT TIDEWICK_VERSION_QUAD)
    message(FATAL_ERROR "TIDEWICK_VERSION_TEXT / TIDEWICK_VERSION_QUAD not found in the top-level CMakeLists.txt")
  endif()
  enable_language(RC)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version_test.rc.in ${CMAKE_CURRENT_BINARY_DIR}/version_test.rc @ONLY)
endif()

tidewick_win32_test(win32_version_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/version_test.cpp ${TIDEWICK_SOURCE_DIR}/src/platform/win32/version_reader.cpp
          ${CMAKE_CURRENT_BINARY_DIR}/version_test.rc
  LIBS version)
if(WIN32)
  target_compile_definitions(win32_version_test PRIVATE TIDEWICK_VERSION_TEXT="${TIDEWICK_VERSION_TEXT}")
endif()
