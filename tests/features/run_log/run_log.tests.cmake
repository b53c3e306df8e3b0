# The run log on a fake receiver context.
tidewick_gtest(run_log_feature_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_log_feature_test.cpp LIBS tidewick_core)
target_include_directories(run_log_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
