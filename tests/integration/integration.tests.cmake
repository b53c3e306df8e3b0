tidewick_gtest(session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
  LIBS tidewick_core tidewick_devservice_lib Qt6::WebSockets TIMEOUT 180)
