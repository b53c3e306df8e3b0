# The Windows package under wine: `./package windows` packs the Windows build of this tree (the
# fixture test windows_package), then
#   windows_package_check    the layout, and every import of the package resolves on a clean Windows 10
#                            (a package with a DLL removed fails, naming it)
#   windows_installer        silent install for the user, start, refusal while running (also of the
#                            uninstaller), uninstall
#   windows_installer_pages  screenshots of the installer's pages (its own pictures)
#   windows_end_to_end       the program from the zip against the stand-in service: pairing, DPAPI,
#                            pastes into a real EDIT control, manual copy, restart, one instance
# All need the Windows build of tests/system/windows (with the Windows SDK) and the wine session of
# tests/platform/win32; this folder's name sorts after tests/system/windows, which defines tidewick_windows.
# (tests/platform/win32 defines its option and targets after this file: test the option itself.)
if(NOT WIN32 AND TARGET tidewick_devservice AND TARGET tidewick_send
   AND (NOT DEFINED TIDEWICK_WIN32_TESTS OR TIDEWICK_WIN32_TESTS))
  set(TIDEWICK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
  # The driver is built with the wine tests, so that it keeps compiling without the Windows build.
  add_executable(windows_package_test ${CMAKE_CURRENT_LIST_DIR}/windows_package_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wine_driver.h ${CMAKE_CURRENT_LIST_DIR}/wine_driver.cpp)
  target_include_directories(windows_package_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
  target_link_libraries(windows_package_test PRIVATE tidewick_test_main Qt6::Gui)
  target_compile_definitions(windows_package_test PRIVATE
    TIDEWICK_VERSION_TEXT="${TIDEWICK_VERSION_TEXT}"
    TIDEWICK_DEVSERVICE_EXE="$<TARGET_FILE:tidewick_devservice>"
    TIDEWICK_SEND_EXE="$<TARGET_FILE:tidewick_send>")
  add_dependencies(windows_package_test tidewick_devservice tidewick_send tidewick_win32)
  tidewick_warnings(windows_package_test)
endif()

if(NOT WIN32 AND TARGET windows_package_test AND TARGET tidewick_windows)
  add_test(NAME windows_package
           COMMAND ${CMAKE_SOURCE_DIR}/package windows --build-dir ${CMAKE_BINARY_DIR}/windows --no-build
                   --out ${TIDEWICK_PACKAGE_DIR})
  set_tests_properties(windows_package PROPERTIES FIXTURES_SETUP tidewick_windows_package TIMEOUT 900
                       LABELS windows)

  add_test(NAME windows_package_check
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/package_check_test ${CMAKE_SOURCE_DIR} ${TIDEWICK_PACKAGE_DIR}
                   "${TIDEWICK_VERSION_TEXT}")
  set_tests_properties(windows_package_check PROPERTIES FIXTURES_REQUIRED tidewick_windows_package TIMEOUT 300
                       LABELS windows)

  # The Run value that the program's tray menu sets for the start at login: the installer must
  # write the same one.
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/platform/launch_at_login.cpp tidewick_autostart_line
       REGEX "LaunchAtLogin::entryName = ")
  string(REGEX REPLACE ".*entryName = u\"([^\"]+)\".*" "\\1" TIDEWICK_AUTOSTART_VALUE "${tidewick_autostart_line}")

  # The program's application user model id, which the installer registers.
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/host/win32/app_user_model_id.h tidewick_app_id_line REGEX "appUserModelId\\[\\] = ")
  string(REGEX REPLACE ".*L\"([^\"]+)\".*" "\\1" TIDEWICK_APP_ID "${tidewick_app_id_line}")

  foreach(t installer end_to_end installer_pages)
    if(t STREQUAL "installer")
      set(filter WindowsPackageTest.*-WindowsPackageTest.InstallerPages*)
    elseif(t STREQUAL "installer_pages")
      set(filter WindowsPackageTest.InstallerPages*)
    else()
      set(filter EndToEndTest.*)
    endif()
    # They run beside no other test: they look for the program's window by its title and end every
    # tidewick_desktop.exe in the shared wine session, and other tests make windows of that title
    # (windows_ui_shell_test) or run the program (win32_host_test: killed, it ended with 1; running,
    # it holds the mutex that makes the installer refuse).
    add_test(NAME windows_${t} COMMAND windows_package_test --gtest_filter=${filter})
    set_tests_properties(windows_${t} PROPERTIES
      FIXTURES_REQUIRED "tidewick_windows_package;tidewick_wine" RESOURCE_LOCK tidewick_wine_display
      RUN_SERIAL TRUE TIMEOUT 600 LABELS windows
      ENVIRONMENT "TIDEWICK_PACKAGE_DIR=${TIDEWICK_PACKAGE_DIR};TIDEWICK_AUTOSTART_VALUE=${TIDEWICK_AUTOSTART_VALUE};TIDEWICK_APP_ID=${TIDEWICK_APP_ID};TIDEWICK_WINE_STATE_DIR=${CMAKE_BINARY_DIR}/wine;TIDEWICK_WINE_HELPER=${CMAKE_BINARY_DIR}/win32/tidewick_wine_helper.exe;TIDEWICK_SOURCE_DIR=${CMAKE_SOURCE_DIR};TIDEWICK_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
    if(t STREQUAL "installer_pages")
      # Last: after an installer of the session was ended from outside, windows_end_to_end's window
      # did not hide to the tray any more.
      set_tests_properties(windows_${t} PROPERTIES DEPENDS windows_end_to_end)
    endif()
  endforeach()
endif()
