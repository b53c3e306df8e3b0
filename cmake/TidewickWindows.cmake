# Settings of the Windows build (included by the top-level CMakeLists.txt when WIN32). Configure with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTIDEWICK_WINDOWS_SDK=<unpacked SDK folder>
# (docs/windows.md); the main Linux build does that itself in <build>/windows.

if(NOT TIDEWICK_WINDOWS_SDK OR NOT EXISTS ${TIDEWICK_WINDOWS_SDK}/lib/cmake/Qt6/Qt6Config.cmake)
  message(FATAL_ERROR "The Windows build needs the Windows SDK: pass -DTIDEWICK_WINDOWS_SDK=<folder> "
                      "naming the unpacked tidewick-win-sdk folder (docs/windows.md).")
endif()

# Win32 headers: wide-character API, no min/max macros, Windows 10 as the oldest target.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# GoogleTest and GMock from Debian's sources (googletest package), built with the same toolchain.
# (They define the targets GTest::gtest and GTest::gmock themselves.)
set(TIDEWICK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
if(NOT EXISTS ${TIDEWICK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TIDEWICK_GOOGLETEST_SOURCE} "
                      "(Debian package googletest; scripts/install-deps installs it)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TIDEWICK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Tests run under wine (scripts/wine-run) in the session of TIDEWICK_WINE_STATE_DIR, with the SDK's
# DLLs on wine's path (Qt then finds its plugins in the SDK). The main Linux build passes its own
# session (the fixture tidewick_wine of tests/platform/win32) and the stand-in service's folder; a Windows
# build configured by hand starts a session of its own in <build>/wine.
set(TIDEWICK_WINE_STATE_DIR "" CACHE PATH "wine session of the tests (default: <build>/wine, own fixture)")
set(TIDEWICK_TEST_SERVICE_DIR "" CACHE PATH "Folder where the main build's stand-in service leaves its address")
set(tidewick_wine_state ${TIDEWICK_WINE_STATE_DIR})
if(NOT tidewick_wine_state)
  set(tidewick_wine_state ${CMAKE_BINARY_DIR}/wine)
  add_test(NAME win32_wine_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session start ${tidewick_wine_state})
  set_tests_properties(win32_wine_start PROPERTIES FIXTURES_SETUP tidewick_wine TIMEOUT 600 LABELS windows)
  add_test(NAME win32_wine_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-session stop ${tidewick_wine_state})
  set_tests_properties(win32_wine_stop PROPERTIES FIXTURES_CLEANUP tidewick_wine TIMEOUT 60 LABELS windows)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${tidewick_wine_state})
string(REPLACE "/" "\\" tidewick_sdk_bin_windows "Z:${TIDEWICK_WINDOWS_SDK}/bin")
set(TIDEWICK_WINDOWS_TEST_ENV "WINEPATH=${tidewick_sdk_bin_windows}")
if(TIDEWICK_TEST_SERVICE_DIR)
  list(APPEND TIDEWICK_WINDOWS_TEST_ENV "TIDEWICK_TEST_SERVICE_DIR=${TIDEWICK_TEST_SERVICE_DIR}")
endif()
set(TIDEWICK_WINDOWS_TEST_FIXTURES tidewick_wine)

# Precompiled headers (called at the end of the top-level CMakeLists.txt): the core, the widget
# targets and the tests each share one, since a cross-built Qt header set costs more than most of
# our sources. Consumers reuse the holder's header when their Qt modules match (else GCC quietly
# reads the headers as text).
function(tidewick_windows_precompiled_headers)
  set(core_headers <QString> <QStringList> <QList> <QHash> <QObject> <QPointer> <QTimer> <QDateTime>
      <QUrl> <QFile> <QDir> <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue> <QNetworkReply>
      <QCoro/QCoroTask> <algorithm> <chrono> <functional> <memory> <optional> <string> <vector>)
  set(widget_headers <QWidget> <QApplication> <QLabel> <QPushButton> <QToolButton> <QHBoxLayout>
      <QVBoxLayout> <QScrollArea> <QPainter> <QPainterPath> <QEvent> <QMouseEvent> <QColor> <QIcon>
      <QPixmap> <QVariantAnimation>)
  target_precompile_headers(tidewick_core PRIVATE ${core_headers})
  target_precompile_headers(tidewick_ui PRIVATE ${core_headers} ${widget_headers})
  foreach(t tidewick_platform tidewick_app_shell app)
    target_precompile_headers(${t} REUSE_FROM tidewick_ui)
  endforeach()
  target_precompile_headers(tidewick_test_support PRIVATE ${core_headers} ${widget_headers}
    <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy> <QTemporaryDir>)
  get_property(test_targets DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS test_targets)
    get_target_property(type ${t} TYPE)
    get_target_property(links ${t} LINK_LIBRARIES)
    if(NOT t STREQUAL "tidewick_test_support" AND (type STREQUAL "EXECUTABLE" OR type STREQUAL "STATIC_LIBRARY")
       AND ("tidewick_test_main" IN_LIST links OR "tidewick_test_main_gui" IN_LIST links
            OR "tidewick_test_support" IN_LIST links))
      target_precompile_headers(${t} REUSE_FROM tidewick_test_support)
    endif()
  endforeach()
endfunction()
