# Screen tests of the enrollment page and the home shell, with the filter row and the seams they
# bring (offscreen; screenshots go to build/screenshots/).
# These two pair against the stand-in service running inside the test (Linux only).
foreach(name IN ITEMS enrollment_page home_shell keyboard_focus)
  if(NOT TARGET tidewick_devservice_lib)
    break()
  endif()
  tidewick_gtest(ui_${name}_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/home_shell_test_support.h
    LIBS tidewick_app_shell tidewick_devservice_lib tidewick_ui_test_support tidewick_ui_seams Qt6::Test)
  target_include_directories(ui_${name}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(ui_${name}_test PRIVATE
    TIDEWICK_APP_ICON="${CMAKE_SOURCE_DIR}/src/assets/icon/app_icon.png")
endforeach()
tidewick_gtest(ui_home_shell_widgets_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_shell_widgets_test.cpp
  LIBS tidewick_ui tidewick_ui_test_support tidewick_ui_seams Qt6::Test)
target_include_directories(ui_home_shell_widgets_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
