# tidewick_platform: the per-platform implementations of delivery, notifications and secret protection.
# Windows sources pair a thin Qt adapter with Qt-free Win32 code in win32/ (tested under wine by
# tests/platform/win32); Linux sources use the Qt clipboard, XTest/Xlib and D-Bus.
if(NOT WIN32)
  find_package(QCoro6 REQUIRED COMPONENTS DBus)
endif()

add_library(tidewick_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/blank_text.h
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_restore_notes.h
  ${CMAKE_CURRENT_LIST_DIR}/typed_text.h
  ${CMAKE_CURRENT_LIST_DIR}/delivery_target.h
  ${CMAKE_CURRENT_LIST_DIR}/delivery_delay.h ${CMAKE_CURRENT_LIST_DIR}/delivery_delay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_environment.h ${CMAKE_CURRENT_LIST_DIR}/desktop_environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/color_scheme_watcher.h ${CMAKE_CURRENT_LIST_DIR}/color_scheme_watcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_delivery_processor.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_notifications.h ${CMAKE_CURRENT_LIST_DIR}/desktop_notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_at_login.h ${CMAKE_CURRENT_LIST_DIR}/launch_at_login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_events.h ${CMAKE_CURRENT_LIST_DIR}/system_events.cpp)

if(WIN32)
  set(TIDEWICK_DESKTOP_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/windows/desktop_delivery_processor_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/secret_protector_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/system_events_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/power_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/power_events.h
    ${CMAKE_CURRENT_LIST_DIR}/windows/tray_notification_facility_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/version_reader_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/version_reader_win.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/clipboard_restore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/clipboard_restore.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/clipboard_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/clipboard_writer.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/delivery_error.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/dpapi_protection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/dpapi_protection.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/editable_focus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/editable_focus.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/integrity_level.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/integrity_level.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/key_sender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/key_sender.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/run_key.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/run_key.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/text_typer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/text_typer.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/version_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/version_reader.h
    ${CMAKE_CURRENT_LIST_DIR}/win32/windows_delivery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/windows_delivery.h)
  target_sources(tidewick_platform PRIVATE ${TIDEWICK_DESKTOP_WIN32_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/windows/windows_delivery_processor.h ${CMAKE_CURRENT_LIST_DIR}/windows/windows_delivery_processor.cpp)
  target_link_libraries(tidewick_platform PUBLIC user32 kernel32 shell32 advapi32 crypt32 version)

  # The light/dark app preference and the dark title bar (a registry read and a DWM window
  # attribute): read by the theme and the main window, so a target of its own that the screens
  # link without the rest of the platform.
  add_library(tidewick_title_bar STATIC
    ${CMAKE_CURRENT_LIST_DIR}/windows/title_bar_theme_win.h ${CMAKE_CURRENT_LIST_DIR}/windows/title_bar_theme_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/title_bar_theme.h ${CMAKE_CURRENT_LIST_DIR}/win32/title_bar_theme.cpp)
  target_include_directories(tidewick_title_bar PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tidewick_title_bar PUBLIC Qt6::Gui advapi32 dwmapi)
  set_target_properties(tidewick_title_bar PROPERTIES AUTOMOC OFF)
  tidewick_warnings(tidewick_title_bar)
else()
  find_package(X11 REQUIRED)
  if(NOT X11_XTest_FOUND)
    message(FATAL_ERROR "libxtst-dev is needed for the X11 delivery (scripts/install-deps installs it)")
  endif()
  target_sources(tidewick_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/linux/accessibility_focus.h ${CMAKE_CURRENT_LIST_DIR}/linux/accessibility_focus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_delivery_processor.h ${CMAKE_CURRENT_LIST_DIR}/linux/x11_delivery_processor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_typing_keymap.h ${CMAKE_CURRENT_LIST_DIR}/linux/x11_typing_keymap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_window_identity.h ${CMAKE_CURRENT_LIST_DIR}/linux/x11_window_identity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/qt_clipboard.h ${CMAKE_CURRENT_LIST_DIR}/linux/qt_clipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/x11_clipboard_restore.h ${CMAKE_CURRENT_LIST_DIR}/linux/x11_clipboard_restore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/desktop_delivery_processor_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_delivery_processor.h ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_delivery_processor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_clipboard_restore.h ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_clipboard_restore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_globals.h ${CMAKE_CURRENT_LIST_DIR}/linux/wayland_globals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/remote_desktop_portal.h ${CMAKE_CURRENT_LIST_DIR}/linux/remote_desktop_portal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/dbus_notification_facility.h ${CMAKE_CURRENT_LIST_DIR}/linux/dbus_notification_facility.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/portal_color_scheme_watcher.h ${CMAKE_CURRENT_LIST_DIR}/linux/portal_color_scheme_watcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/portal_file_chooser.h ${CMAKE_CURRENT_LIST_DIR}/linux/portal_file_chooser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/secret_protector_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/system_events_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/logind_sleep_watch.h ${CMAKE_CURRENT_LIST_DIR}/linux/logind_sleep_watch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linux/keyring_secret_protector.h ${CMAKE_CURRENT_LIST_DIR}/linux/keyring_secret_protector.cpp)
  target_link_libraries(tidewick_platform PRIVATE X11::X11 X11::Xtst X11::xcb)
  # Wayland sessions: the compositor's globals are listed with libwayland-client (libwayland-dev).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET wayland-client)
  target_link_libraries(tidewick_platform PRIVATE PkgConfig::WaylandClient)
  # The freedesktop Secret Service for the terminal credential (qtkeychain-qt6-dev; libsecret at run time).
  find_package(Qt6Keychain REQUIRED)
  target_link_libraries(tidewick_platform PRIVATE Qt6Keychain::Qt6Keychain)
endif()

target_link_libraries(tidewick_platform PUBLIC tidewick_core Qt6::Gui Qt6::Widgets QCoro6::Core)
if(NOT WIN32)
  target_link_libraries(tidewick_platform PUBLIC Qt6::DBus QCoro6::DBus)
endif()
tidewick_warnings(tidewick_platform)
