tidewick_gtest(session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../service/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../service/scripted_server.cpp
  LIBS tidewick_core tidewick_devservice_lib Qt6::WebSockets TIMEOUT 180)
target_include_directories(session_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../service)
tidewick_gtest(credential_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/credential_test.cpp
  LIBS tidewick_core tidewick_devservice_lib)
# The long variant: the link dropped or reset 100 times while pastes are in flight.
add_test(NAME session_faults_long COMMAND session_test --gtest_filter=Session.ServerDrops*)
set_tests_properties(session_faults_long PROPERTIES LABELS long TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TIDEWICK_FAULT_ROUNDS=100")
if(TIDEWICK_SANITIZE)
  # Its tests end with session loops waiting on sockets that go with their controller; what those
  # waits hold (socket and handshake state inside Qt) cannot be told apart by a suppression, so
  # this one program runs without the leak check.
  set_property(TEST session_test APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
