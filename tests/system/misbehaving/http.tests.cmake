# The receiver against a service that misbehaves on the network: held, late and bad REST answers,
# hung and refused upgrades, a silent link.
if(WIN32)
  return()
endif()
tidewick_gtest(misbehaving_http_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/misbehaving_http_test.cpp
  LIBS tidewick_core tidewick_pane_loads tidewick_misbehaving_support TIMEOUT 240)
