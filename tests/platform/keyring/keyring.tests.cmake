# The Secret Service protector of the credential: once against a real gnome-keyring-daemon on a
# private session bus (tests/platform/keyring/with_keyring), once with no session bus at all.
if(NOT WIN32)
  tidewick_gtest(keyring_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyring_test.cpp
    LIBS tidewick_platform tidewick_pane_loads
    ENV "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tidewick-no-bus" "DISPLAY=" "GTEST_FILTER=WithoutKeyring.*")
  add_test(NAME keyring_daemon_test
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_keyring $<TARGET_FILE:keyring_test>)
  set_tests_properties(keyring_daemon_test PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_FILTER=WithKeyring.*")
endif()
