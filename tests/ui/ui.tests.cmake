# Screen tests of the theme and the shared components (offscreen; screenshots go to build/screenshots/).
add_library(tidewick_ui_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/screenshot.h ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp)
target_include_directories(tidewick_ui_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tidewick_ui_test_support PUBLIC Qt6::Widgets)
tidewick_warnings(tidewick_ui_test_support)

tidewick_gtest(ui_theme_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/theme_test.cpp LIBS tidewick_ui tidewick_ui_test_support)
tidewick_gtest(ui_components_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/components_test.cpp
  LIBS tidewick_ui tidewick_ui_test_support Qt6::Test)
tidewick_gtest(ui_external_url_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/external_url_test.cpp LIBS tidewick_ui)
tidewick_gtest(ui_screenshots_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/screenshots_test.cpp
  LIBS tidewick_ui tidewick_ui_test_support Qt6::Test)

tidewick_gtest(ui_settled_redraw_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/settled_redraw_test.cpp
  LIBS tidewick_ui Qt6::Test)
target_include_directories(ui_settled_redraw_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)

tidewick_gtest(ui_shell_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
  LIBS tidewick_app_shell tidewick_ui_test_support Qt6::Test)
target_include_directories(ui_shell_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(ui_shell_test PRIVATE
  TIDEWICK_TRAY_ICON="${CMAKE_SOURCE_DIR}/src/assets/icon/tray_icon.ico")

# The rest drives an X display: Linux only.
if(WIN32)
  return()
endif()

# One page of a list model under every kind of change (the logic is the same on every platform).
tidewick_gtest(ui_list_models_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_models_test.cpp LIBS tidewick_ui Qt6::Test)

# Reads the clipboard and grabs the screen of an X display (used by ./run).
add_executable(tidewick_desktop_probe ${CMAKE_CURRENT_LIST_DIR}/desktop_probe.cpp)
target_link_libraries(tidewick_desktop_probe PRIVATE Qt6::Gui)
tidewick_warnings(tidewick_desktop_probe)

# The tray with a real tray host: tray-session runs the program on its own Xvfb with trayer.
add_executable(ui_tray_test ${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp)
target_link_libraries(ui_tray_test PRIVATE tidewick_test_main_gui tidewick_app_shell tidewick_ui_test_support Qt6::Test)
target_include_directories(ui_tray_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(ui_tray_test PRIVATE
  TIDEWICK_TRAY_ICON="${CMAKE_SOURCE_DIR}/src/assets/icon/tray_icon.ico")
tidewick_warnings(ui_tray_test)
add_test(NAME ui_tray_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/tray-session $<TARGET_FILE:ui_tray_test>)
set_tests_properties(ui_tray_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "TIDEWICK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")

# The main window fits its screen: on offscreen screens of several sizes and scales, and under Xvfb
# with a window manager.
tidewick_gtest(ui_window_fit_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_fit_test.cpp
  LIBS tidewick_app_shell Qt6::Test)
target_include_directories(ui_window_fit_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
foreach(screen laptop square small fullhd)
  add_test(NAME ui_window_fit_offscreen_${screen} COMMAND ui_window_fit_test)
  set_tests_properties(ui_window_fit_offscreen_${screen} PROPERTIES TIMEOUT 60 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screens/${screen}.json")
endforeach()
set_tests_properties(ui_window_fit_offscreen_fullhd PROPERTIES ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screens/fullhd.json;QT_SCALE_FACTOR=1.5")
# The window comes back where it was left, under a window manager.
add_test(NAME ui_window_memory_x11
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/wm-session 1366x768 $<TARGET_FILE:ui_window_fit_test>
    --gtest_filter=WindowMemoryX11.*)
set_tests_properties(ui_window_memory_x11 PROPERTIES TIMEOUT 90 ENVIRONMENT
  "TIDEWICK_EXPECT_WINDOW_FRAME=1;TIDEWICK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;TIDEWICK_WINDOW_FIT_SHOT=window_memory_x11")
foreach(setting "1366x768;1;laptop" "1920x1080;1.5;fullhd_150" "1280x1024;1;square")
  list(GET setting 0 size)
  list(GET setting 1 scale)
  list(GET setting 2 name)
  add_test(NAME ui_window_fit_x11_${name}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/wm-session ${size} $<TARGET_FILE:ui_window_fit_test>
      --gtest_filter=MainWindowFit.*)
  set_tests_properties(ui_window_fit_x11_${name} PROPERTIES TIMEOUT 90 ENVIRONMENT
    "QT_SCALE_FACTOR=${scale};TIDEWICK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;TIDEWICK_WINDOW_FIT_SHOT=window_fit_x11_${name}")
endforeach()

# The paste rules dialog (offscreen; its screenshot goes to build/screenshots/).
tidewick_gtest(ui_paste_rules_dialog_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/paste_rules_dialog_test.cpp
  LIBS tidewick_ui tidewick_ui_test_support Qt6::Test)
