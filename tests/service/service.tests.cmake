# Records and pure rules of the service features.
tidewick_gtest(service_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_models_test.cpp
  LIBS tidewick_core)
tidewick_gtest(usage_period_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/usage_period_test.cpp
  LIBS tidewick_core
  ENV "TZ=CET-1CEST,M3.5.0,M10.5.0/3")
