tidewick_gtest(formatters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cpp LIBS tidewick_core)
