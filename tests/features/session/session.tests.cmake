# The session on a fake receiver context against a WebSocket server of the test's own.
tidewick_gtest(session_feature_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_feature_test.cpp LIBS tidewick_core)
target_include_directories(session_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
tidewick_gtest(reconnect_backoff_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/reconnect_backoff_test.cpp LIBS tidewick_core)
# Refusing, unreachable and silent services of the test's own (their tools are Linux only).
if(NOT WIN32)
  tidewick_gtest(session_resilience_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_resilience_test.cpp
    LIBS tidewick_core tidewick_misbehaving_support)
  target_include_directories(session_resilience_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
