# The update check on a fake receiver context against a scripted server.
tidewick_gtest(releases_feature_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/releases_feature_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp
  LIBS tidewick_core)
target_include_directories(releases_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../support)
