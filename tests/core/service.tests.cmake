# Records and pure rules of the service features.
tidewick_gtest(service_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_models_test.cpp
  LIBS tidewick_core)
tidewick_gtest(usage_period_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/usage_period_test.cpp
  LIBS tidewick_core
  ENV "TZ=CET-1CEST,M3.5.0,M10.5.0/3")

# The operations against the stand-in service and a scripted server for answers it never gives.
if(TARGET tidewick_devservice_lib)
  tidewick_gtest(mobile_service_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mobile_service_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.h ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.cpp
    LIBS tidewick_core tidewick_pane_loads tidewick_devservice_lib
    TIMEOUT 180)
endif()
tidewick_gtest(mobile_answers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mobile_answers_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../support/scripted_server.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.h ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.cpp
  LIBS tidewick_core
  TIMEOUT 180)
tidewick_gtest(redirect_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/redirect_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../support/scripted_server.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.h ${CMAKE_CURRENT_LIST_DIR}/../support/service_fixture.cpp
  LIBS tidewick_core)
