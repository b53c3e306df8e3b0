tidewick_gtest(formatters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cpp LIBS tidewick_core)
tidewick_gtest(records_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp LIBS tidewick_core)
tidewick_gtest(store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp LIBS tidewick_core)
tidewick_gtest(controller_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_test.cpp LIBS tidewick_core)
