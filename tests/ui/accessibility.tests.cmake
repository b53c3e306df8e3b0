# The real program's accessibility tree, walked over the accessibility bus (at-spi2-core's, started by
# the test on its private session bus) on an Xvfb with python3-pyatspi. Linux only.
if(WIN32 OR NOT TARGET tidewick_devservice_lib OR NOT TARGET tidewick_desktop)
  return()
endif()
add_executable(ui_accessibility_tree_test ${CMAKE_CURRENT_LIST_DIR}/accessibility_tree_test.cpp)
target_link_libraries(ui_accessibility_tree_test PRIVATE tidewick_test_main_gui tidewick_devservice_lib tidewick_core Qt6::Test)
target_include_directories(ui_accessibility_tree_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
target_compile_definitions(ui_accessibility_tree_test PRIVATE
  TIDEWICK_RECEIVER_EXE="$<TARGET_FILE:tidewick_desktop>"
  TIDEWICK_ACCESSIBILITY_TREE="${CMAKE_CURRENT_LIST_DIR}/accessibility_tree.py")
add_dependencies(ui_accessibility_tree_test tidewick_receiver)
tidewick_warnings(ui_accessibility_tree_test)
add_test(NAME ui_accessibility_tree_test COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-dbus
  ${CMAKE_SOURCE_DIR}/scripts/with-xvfb $<TARGET_FILE:ui_accessibility_tree_test>)
set_tests_properties(ui_accessibility_tree_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
