# Tests of the desktop delivery, notifications and secret protection (tidewick_platform).
set(TIDEWICK_DESKTOP_TESTS ${CMAKE_CURRENT_LIST_DIR})
tidewick_gtest(desktop_unit_test
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/notifications_test.cpp ${TIDEWICK_DESKTOP_TESTS}/desktop_processor_test.cpp
          ${TIDEWICK_DESKTOP_TESTS}/launch_at_login_test.cpp
  LIBS tidewick_platform)

# Windows: the manual-paste hints as balloons of the program's own tray icon, on wine's real tray.
if(WIN32)
  tidewick_gtest(desktop_tray_notifications_test GUI
    SOURCES ${TIDEWICK_DESKTOP_TESTS}/tray_notifications_test.cpp
    LIBS tidewick_platform ENV QT_QPA_PLATFORM=windows)
  set_tests_properties(windows_desktop_tray_notifications_test PROPERTIES RESOURCE_LOCK tidewick_wine_display)

  # The clipboard given back after a paste into a plain edit box: its keys go to whatever window of the
  # wine session is in front, so it runs beside no other test.
  tidewick_gtest(desktop_clipboard_restore_win_test GUI
    SOURCES ${TIDEWICK_DESKTOP_TESTS}/clipboard_restore_win_test.cpp
    LIBS tidewick_platform ENV QT_QPA_PLATFORM=windows)
  set_tests_properties(windows_desktop_clipboard_restore_win_test PROPERTIES RUN_SERIAL TRUE)
endif()

# The rest needs a session bus or an X display: Linux only.
if(WIN32)
  return()
endif()
find_package(X11 REQUIRED)

# A test whose program runs inside a wrapper command (a private bus, an Xvfb).
function(tidewick_desktop_wrapped_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "WRAPPER;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tidewick_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE tidewick_test_main ${T_LIBS})
  endif()
  tidewick_warnings(${name})
  add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TIDEWICK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;${T_ENV}")
endfunction()

add_library(tidewick_fake_notification_server STATIC
  ${TIDEWICK_DESKTOP_TESTS}/fake_notification_server.h ${TIDEWICK_DESKTOP_TESTS}/fake_notification_server.cpp)
target_include_directories(tidewick_fake_notification_server PUBLIC ${TIDEWICK_DESKTOP_TESTS})
target_link_libraries(tidewick_fake_notification_server PUBLIC Qt6::DBus)
tidewick_warnings(tidewick_fake_notification_server)

tidewick_desktop_wrapped_test(desktop_dbus_notifications_test
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/dbus_notifications_test.cpp
  LIBS tidewick_platform tidewick_fake_notification_server
  ENV QT_QPA_PLATFORM=offscreen)

tidewick_desktop_wrapped_test(desktop_portal_color_scheme_test
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/portal_color_scheme_test.cpp
  LIBS tidewick_platform
  ENV QT_QPA_PLATFORM=offscreen)

add_executable(tidewick_paste_target ${TIDEWICK_DESKTOP_TESTS}/paste_target.cpp)
target_link_libraries(tidewick_paste_target PRIVATE Qt6::Widgets)
tidewick_warnings(tidewick_paste_target)

tidewick_desktop_wrapped_test(desktop_x11_delivery_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-xvfb
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/x11_delivery_test.cpp
  LIBS tidewick_platform X11::X11 X11::Xtst
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_x11_delivery_test PRIVATE
  TIDEWICK_PASTE_TARGET="$<TARGET_FILE:tidewick_paste_target>"
  TIDEWICK_GTK_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_type_target.py")
add_dependencies(desktop_x11_delivery_test tidewick_paste_target)

# Wayland: a headless sway (run as an unprivileged user when under root) with foot as the target,
# compositors of the test's own and a remote-desktop portal of its own on the private bus. The Qt side
# runs on an Xvfb, as the receiver does on XWayland.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandServer REQUIRED IMPORTED_TARGET wayland-server)
tidewick_desktop_wrapped_test(desktop_wayland_delivery_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_SOURCE_DIR}/scripts/with-sway
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/wayland_delivery_test.cpp
  LIBS tidewick_platform PkgConfig::WaylandServer
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_wayland_delivery_test PRIVATE
  TIDEWICK_GTK_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_type_target.py")

# The wake-up from logind, with a logind of the test's own on a private bus.
tidewick_desktop_wrapped_test(desktop_logind_sleep_watch_test
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/logind_sleep_watch_test.cpp
  LIBS tidewick_platform
  ENV QT_QPA_PLATFORM=offscreen)

# Network changes from Qt's network information backend, with a NetworkManager of the test's own on
# a private bus standing in for the system bus.
tidewick_desktop_wrapped_test(desktop_network_change_test
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/network_change_test.cpp
  LIBS tidewick_platform Qt6::DBus
  ENV QT_QPA_PLATFORM=offscreen)
set_target_properties(desktop_network_change_test PROPERTIES AUTOMOC ON)
# The accessibility bus for a test suite and the child programs that report on stdout, shared by the
# tests below that run GTK windows on an Xvfb.
add_library(tidewick_accessibility_bus_fixture STATIC
  ${TIDEWICK_DESKTOP_TESTS}/accessibility_bus_fixture.h ${TIDEWICK_DESKTOP_TESTS}/accessibility_bus_fixture.cpp)
target_include_directories(tidewick_accessibility_bus_fixture PUBLIC ${TIDEWICK_DESKTOP_TESTS})
target_link_libraries(tidewick_accessibility_bus_fixture PUBLIC tidewick_test_support Qt6::DBus Qt6::Gui Qt6::Test)
tidewick_warnings(tidewick_accessibility_bus_fixture)

# The editable verdict from the accessibility bus: GTK windows on an Xvfb, at-spi2-core's bus started by
# the test on its private session bus.
tidewick_desktop_wrapped_test(desktop_accessibility_focus_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/accessibility_focus_test.cpp
  LIBS tidewick_platform tidewick_accessibility_bus_fixture
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_accessibility_focus_test PRIVATE
  TIDEWICK_GTK_FOCUS_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_focus_target.py")

# The clipboard given back after an auto-paste: another program's copy in several formats, a GTK entry
# known editable on the accessibility bus, xclip to look at the clipboard.
add_executable(tidewick_clipboard_owner ${TIDEWICK_DESKTOP_TESTS}/clipboard_owner.cpp)
target_link_libraries(tidewick_clipboard_owner PRIVATE Qt6::Widgets)
tidewick_warnings(tidewick_clipboard_owner)
tidewick_desktop_wrapped_test(desktop_x11_clipboard_restore_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/x11_clipboard_restore_test.cpp
  LIBS tidewick_platform tidewick_accessibility_bus_fixture X11::X11
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_x11_clipboard_restore_test PRIVATE
  TIDEWICK_GTK_FOCUS_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_focus_target.py"
  TIDEWICK_CLIPBOARD_OWNER="$<TARGET_FILE:tidewick_clipboard_owner>")
add_dependencies(desktop_x11_clipboard_restore_test tidewick_clipboard_owner)

# The paste rules on X11: xterm, a VTE terminal (lxterminal) and a GTK entry, checked by the text that
# arrived.
tidewick_desktop_wrapped_test(desktop_x11_paste_rules_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/x11_paste_rules_test.cpp
  LIBS tidewick_platform X11::X11
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_x11_paste_rules_test PRIVATE
  TIDEWICK_GTK_FOCUS_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_focus_target.py")

# The clipboard given back after a paste on a wlroots compositor: a headless sway, a GTK entry as the
# Wayland-native target, at-spi2-core's bus started by the shared fixture on the private session bus.
tidewick_desktop_wrapped_test(desktop_wayland_clipboard_restore_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_SOURCE_DIR}/scripts/with-sway
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/wayland_clipboard_restore_test.cpp
  LIBS tidewick_platform tidewick_accessibility_bus_fixture
  ENV QT_QPA_PLATFORM=xcb)
target_compile_definitions(desktop_wayland_clipboard_restore_test PRIVATE
  TIDEWICK_GTK_FOCUS_TARGET="${TIDEWICK_DESKTOP_TESTS}/gtk_focus_target.py")

# The desktop portal's file chooser: a portal of the test's own (python3-dbus) on the private session
# bus, and the receiver's file dialog started in a child process as the program starts it.
add_executable(tidewick_file_dialog_probe ${TIDEWICK_DESKTOP_TESTS}/file_dialog_probe.cpp)
target_link_libraries(tidewick_file_dialog_probe PRIVATE tidewick_platform tidewick_ui)
tidewick_warnings(tidewick_file_dialog_probe)
tidewick_desktop_wrapped_test(desktop_portal_file_chooser_test GUI
  WRAPPER ${CMAKE_SOURCE_DIR}/scripts/with-dbus ${CMAKE_SOURCE_DIR}/scripts/with-xvfb
  SOURCES ${TIDEWICK_DESKTOP_TESTS}/portal_file_chooser_test.cpp
  LIBS tidewick_platform tidewick_accessibility_bus_fixture
  ENV QT_QPA_PLATFORM=xcb)
add_dependencies(desktop_portal_file_chooser_test tidewick_file_dialog_probe)
target_compile_definitions(desktop_portal_file_chooser_test PRIVATE
  TIDEWICK_FAKE_FILE_CHOOSER_PORTAL="${TIDEWICK_DESKTOP_TESTS}/fake_file_chooser_portal.py"
  TIDEWICK_FILE_DIALOG_PROBE="$<TARGET_FILE:tidewick_file_dialog_probe>")
