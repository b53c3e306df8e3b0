# The accessibility bus's verdict on the focused control, per auto-paste (prints figures). Run with
# bench/accessibility-bench <build dir>.
if(TARGET tidewick_platform AND NOT WIN32)
  add_executable(tidewick_accessibility_bench ${CMAKE_CURRENT_LIST_DIR}/accessibility_focus_bench.cpp)
  target_link_libraries(tidewick_accessibility_bench PRIVATE tidewick_platform)
  target_compile_definitions(tidewick_accessibility_bench PRIVATE
    TIDEWICK_GTK_FOCUS_TARGET="${CMAKE_SOURCE_DIR}/tests/platform/gtk_focus_target.py")
  tidewick_warnings(tidewick_accessibility_bench)
endif()
