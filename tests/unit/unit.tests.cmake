tidewick_gtest(formatters_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cpp LIBS tidewick_core)
tidewick_gtest(records_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp LIBS tidewick_core)
tidewick_gtest(store_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp LIBS tidewick_core)
tidewick_gtest(controller_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_test.cpp
  LIBS tidewick_core tidewick_pane_loads)
tidewick_gtest(service_http_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_http_test.cpp LIBS tidewick_core)
tidewick_gtest(text_bounds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_bounds_test.cpp LIBS tidewick_core)
tidewick_gtest(text_preview_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_preview_test.cpp LIBS tidewick_core)
tidewick_gtest(records_golden_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_golden_test.cpp LIBS tidewick_core)
