# The membership and usage on a fake receiver context against a scripted server.
tidewick_gtest(membership_feature_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/membership_feature_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp
  LIBS tidewick_core)
target_include_directories(membership_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../support)
