# Start-up: process start to first frame and resident memory of the receiver against two bare Qt
# Widgets windows (default font; Chinese text in the receiver's font family), in the same run.
# Run: <build>/bench/tidewick_startup_bench [rounds] (under DISPLAY when set, else on the offscreen
# platform). Prints figures; not a test.
if(TARGET app AND NOT WIN32)
  add_executable(tidewick_startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_bare.cpp)
  target_link_libraries(tidewick_startup_bare PRIVATE Qt6::Widgets)
  tidewick_warnings(tidewick_startup_bare)
  add_executable(tidewick_startup_bare_chinese ${CMAKE_CURRENT_LIST_DIR}/startup_bare_chinese.cpp)
  target_link_libraries(tidewick_startup_bare_chinese PRIVATE Qt6::Widgets)
  tidewick_warnings(tidewick_startup_bare_chinese)

  add_executable(tidewick_startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(tidewick_startup_bench PRIVATE tidewick_core)
  target_compile_definitions(tidewick_startup_bench PRIVATE TIDEWICK_RECEIVER_EXE="$<TARGET_FILE:tidewick_desktop>")
  add_dependencies(tidewick_startup_bench tidewick_startup_bare tidewick_startup_bare_chinese tidewick_receiver)
  tidewick_warnings(tidewick_startup_bench)
endif()
