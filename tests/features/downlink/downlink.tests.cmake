# The downlink on a fake receiver context against a scripted server.
tidewick_gtest(downlink_feature_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downlink_feature_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp
  LIBS tidewick_core)
target_include_directories(downlink_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../support)
