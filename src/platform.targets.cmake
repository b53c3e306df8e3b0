# tidewick_platform: the per-platform implementations of delivery, notifications and secret protection.
# Windows sources pair a thin Qt adapter with Qt-free Win32 code in desktop/win32 (tested under wine by
# tests/win32); Linux sources use the Qt clipboard, XTest/Xlib and D-Bus.
if(NOT WIN32)
  find_package(QCoro6 REQUIRED COMPONENTS DBus)
endif()

set(TIDEWICK_DESKTOP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/desktop)
add_library(tidewick_platform STATIC
  ${TIDEWICK_DESKTOP_DIR}/blank_text.h
  ${TIDEWICK_DESKTOP_DIR}/typed_text.h
  ${TIDEWICK_DESKTOP_DIR}/delivery_target.h
  ${TIDEWICK_DESKTOP_DIR}/delivery_delay.h ${TIDEWICK_DESKTOP_DIR}/delivery_delay.cpp
  ${TIDEWICK_DESKTOP_DIR}/desktop_environment.h ${TIDEWICK_DESKTOP_DIR}/desktop_environment.cpp
  ${TIDEWICK_DESKTOP_DIR}/color_scheme_watcher.h ${TIDEWICK_DESKTOP_DIR}/color_scheme_watcher.cpp
  ${TIDEWICK_DESKTOP_DIR}/desktop_delivery_processor.h
  ${TIDEWICK_DESKTOP_DIR}/desktop_notifications.h ${TIDEWICK_DESKTOP_DIR}/desktop_notifications.cpp
  ${TIDEWICK_DESKTOP_DIR}/launch_at_login.h ${TIDEWICK_DESKTOP_DIR}/launch_at_login.cpp)

if(WIN32)
  set(TIDEWICK_DESKTOP_WIN32_SOURCES
    ${TIDEWICK_DESKTOP_DIR}/desktop_delivery_processor_win.cpp
    ${TIDEWICK_DESKTOP_DIR}/secret_protector_win.cpp
    ${TIDEWICK_DESKTOP_DIR}/tray_notification_facility_win.cpp
    ${TIDEWICK_DESKTOP_DIR}/version_reader_win.cpp
    ${TIDEWICK_DESKTOP_DIR}/version_reader_win.h
    ${TIDEWICK_DESKTOP_DIR}/win32/clipboard_writer.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/clipboard_writer.h
    ${TIDEWICK_DESKTOP_DIR}/win32/delivery_error.h
    ${TIDEWICK_DESKTOP_DIR}/win32/dpapi_protection.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/dpapi_protection.h
    ${TIDEWICK_DESKTOP_DIR}/win32/editable_focus.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/editable_focus.h
    ${TIDEWICK_DESKTOP_DIR}/win32/integrity_level.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/integrity_level.h
    ${TIDEWICK_DESKTOP_DIR}/win32/key_sender.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/key_sender.h
    ${TIDEWICK_DESKTOP_DIR}/win32/run_key.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/run_key.h
    ${TIDEWICK_DESKTOP_DIR}/win32/text_typer.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/text_typer.h
    ${TIDEWICK_DESKTOP_DIR}/win32/version_reader.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/version_reader.h
    ${TIDEWICK_DESKTOP_DIR}/win32/windows_delivery.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/windows_delivery.h)
  target_sources(tidewick_platform PRIVATE ${TIDEWICK_DESKTOP_WIN32_SOURCES}
    ${TIDEWICK_DESKTOP_DIR}/windows_delivery_processor.h ${TIDEWICK_DESKTOP_DIR}/windows_delivery_processor.cpp)
  target_link_libraries(tidewick_platform PUBLIC user32 kernel32 shell32 advapi32 crypt32 version)

  # The light/dark app preference and the dark title bar (a registry read and a DWM window
  # attribute): read by the theme and the main window, so a target of its own that the screens
  # link without the rest of the platform.
  add_library(tidewick_title_bar STATIC
    ${TIDEWICK_DESKTOP_DIR}/title_bar_theme_win.h ${TIDEWICK_DESKTOP_DIR}/title_bar_theme_win.cpp
    ${TIDEWICK_DESKTOP_DIR}/win32/title_bar_theme.h ${TIDEWICK_DESKTOP_DIR}/win32/title_bar_theme.cpp)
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
    ${TIDEWICK_DESKTOP_DIR}/accessibility_focus.h ${TIDEWICK_DESKTOP_DIR}/accessibility_focus.cpp
    ${TIDEWICK_DESKTOP_DIR}/x11_delivery_processor.h ${TIDEWICK_DESKTOP_DIR}/x11_delivery_processor.cpp
    ${TIDEWICK_DESKTOP_DIR}/x11_typing_keymap.h ${TIDEWICK_DESKTOP_DIR}/x11_typing_keymap.cpp
    ${TIDEWICK_DESKTOP_DIR}/qt_clipboard.h ${TIDEWICK_DESKTOP_DIR}/qt_clipboard.cpp
    ${TIDEWICK_DESKTOP_DIR}/desktop_delivery_processor_linux.cpp
    ${TIDEWICK_DESKTOP_DIR}/wayland_delivery_processor.h ${TIDEWICK_DESKTOP_DIR}/wayland_delivery_processor.cpp
    ${TIDEWICK_DESKTOP_DIR}/wayland_globals.h ${TIDEWICK_DESKTOP_DIR}/wayland_globals.cpp
    ${TIDEWICK_DESKTOP_DIR}/remote_desktop_portal.h ${TIDEWICK_DESKTOP_DIR}/remote_desktop_portal.cpp
    ${TIDEWICK_DESKTOP_DIR}/dbus_notification_facility.h ${TIDEWICK_DESKTOP_DIR}/dbus_notification_facility.cpp
    ${TIDEWICK_DESKTOP_DIR}/portal_color_scheme_watcher.h ${TIDEWICK_DESKTOP_DIR}/portal_color_scheme_watcher.cpp
    ${TIDEWICK_DESKTOP_DIR}/secret_protector_linux.cpp
    ${TIDEWICK_DESKTOP_DIR}/keyring_secret_protector.h ${TIDEWICK_DESKTOP_DIR}/keyring_secret_protector.cpp)
  target_link_libraries(tidewick_platform PRIVATE X11::X11 X11::Xtst)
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
