# The misbehaving service's shared parts: one address for a scripted REST server and a session peer
# of the test's own, each of which can misbehave. Linux only, like the tests that use it.
if(WIN32)
  return()
endif()
add_library(tidewick_misbehaving_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/service_front.h ${CMAKE_CURRENT_LIST_DIR}/service_front.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp)
target_include_directories(tidewick_misbehaving_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/../../support)
target_link_libraries(tidewick_misbehaving_support PUBLIC tidewick_test_support Qt6::WebSockets)
tidewick_warnings(tidewick_misbehaving_support)
