# Wine tests of the Qt-free Win32 code of src/platform/win32.
set(TIDEWICK_DESKTOP_WIN32 ${TIDEWICK_SOURCE_DIR}/src/platform/win32)

tidewick_win32_test(win32_dpapi_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dpapi_test.cpp ${TIDEWICK_DESKTOP_WIN32}/dpapi_protection.cpp
  LIBS crypt32)

set(TIDEWICK_DESKTOP_DELIVERY_WIN32
  ${TIDEWICK_DESKTOP_WIN32}/clipboard_writer.cpp ${TIDEWICK_DESKTOP_WIN32}/clipboard_restore.cpp
  ${TIDEWICK_DESKTOP_WIN32}/editable_focus.cpp
  ${TIDEWICK_DESKTOP_WIN32}/key_sender.cpp ${TIDEWICK_DESKTOP_WIN32}/windows_delivery.cpp
  ${TIDEWICK_DESKTOP_WIN32}/text_typer.cpp ${TIDEWICK_DESKTOP_WIN32}/integrity_level.cpp)

# Its synthesized keys go to whatever window of the wine session is in front: a program starting
# beside it in the same session (any other wine test) can take the front for a moment, and a paste
# was lost that way in about one full run in three. It runs alone (a few seconds).
tidewick_win32_test(win32_delivery_window_test DISPLAY ALONE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/delivery_window_test.cpp ${TIDEWICK_DESKTOP_DELIVERY_WIN32}
  LIBS advapi32)

# (It writes the wine session's real clipboard, so it never runs beside a test that pastes from it.)
tidewick_win32_test(win32_delivery_steps_test DISPLAY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/delivery_steps_test.cpp ${TIDEWICK_DESKTOP_DELIVERY_WIN32}
  LIBS advapi32)

# The dark title bar: the registry read of the app preference and the setting change that announces it.
tidewick_win32_test(win32_title_bar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/title_bar_test.cpp ${TIDEWICK_DESKTOP_WIN32}/title_bar_theme.cpp
  LIBS advapi32 dwmapi)

# The Windows branches of the Qt side that follow the app preference (the title bar of the main
# window, the system theme) and their adapter, compiled against the host's Qt headers like the other
# Windows Qt adapters.
if(TARGET tidewick_windows_qt_adapters)
  target_sources(tidewick_windows_qt_adapters PRIVATE
    ${TIDEWICK_SOURCE_DIR}/src/platform/windows/title_bar_theme_win.cpp
    ${TIDEWICK_SOURCE_DIR}/src/app/main_window.cpp
    ${TIDEWICK_SOURCE_DIR}/src/app/system_color_scheme.cpp
    ${TIDEWICK_SOURCE_DIR}/src/platform/color_scheme_watcher.cpp
    ${TIDEWICK_SOURCE_DIR}/src/ui/theme/tidewick_theme.cpp)
endif()

tidewick_win32_test(win32_run_key_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_key_test.cpp ${TIDEWICK_DESKTOP_WIN32}/run_key.cpp
  LIBS advapi32)

# The delivery benchmark under wine (bench/delivery-bench runs it).
tidewick_win32_program(tidewick_delivery_win32_bench
  SOURCES ${TIDEWICK_SOURCE_DIR}/bench/delivery_win32_bench.cpp ${TIDEWICK_DESKTOP_DELIVERY_WIN32}
  LIBS advapi32)

# The clipboard given back after a paste (delayed rendering by a message-only owner window). It
# writes and reads the wine session's real clipboard, and runs the wine helper as a reader of its own.
tidewick_win32_test(win32_clipboard_restore_test DISPLAY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clipboard_restore_test.cpp ${TIDEWICK_DESKTOP_WIN32}/clipboard_restore.cpp
    ${TIDEWICK_DESKTOP_WIN32}/clipboard_writer.cpp
  LIBS gdi32
  TIMEOUT 120)
