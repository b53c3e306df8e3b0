# The receiver against a stand-in service in a process of its own (tests/system/integration/outside-service
# starts it; the Linux build owns the fixture). The Windows build runs the same test under wine
# against the Linux service: the main build passes the service's folder in.
if(WIN32)
  if(TIDEWICK_TEST_SERVICE_DIR)
    tidewick_gtest(outside_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/outside_service_test.cpp
      LIBS tidewick_core tidewick_platform TIMEOUT 120)
    set_property(TEST windows_outside_service_test APPEND PROPERTY FIXTURES_REQUIRED tidewick_outside_service)
  endif()
elseif(TARGET tidewick_devservice)
  set(TIDEWICK_TEST_SERVICE_DIR ${CMAKE_BINARY_DIR}/outside-service)
  add_test(NAME outside_service_start COMMAND ${CMAKE_CURRENT_LIST_DIR}/outside-service start
           ${TIDEWICK_TEST_SERVICE_DIR} $<TARGET_FILE:tidewick_devservice>)
  set_tests_properties(outside_service_start PROPERTIES FIXTURES_SETUP tidewick_outside_service TIMEOUT 60)
  add_test(NAME outside_service_stop COMMAND ${CMAKE_CURRENT_LIST_DIR}/outside-service stop
           ${TIDEWICK_TEST_SERVICE_DIR})
  set_tests_properties(outside_service_stop PROPERTIES FIXTURES_CLEANUP tidewick_outside_service TIMEOUT 60)
  tidewick_gtest(outside_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/outside_service_test.cpp
    LIBS tidewick_core TIMEOUT 120 ENV "TIDEWICK_TEST_SERVICE_DIR=${TIDEWICK_TEST_SERVICE_DIR}")
  set_tests_properties(outside_service_test PROPERTIES FIXTURES_REQUIRED tidewick_outside_service)
  # Builds that make only the test targets (the sanitizer suite) need the service the fixture starts.
  add_dependencies(outside_service_test tidewick_devservice)
endif()

# The stand-in service runs inside these tests: Linux only (it needs QHttpServer).
if(NOT TARGET tidewick_devservice_lib)
  return()
endif()
tidewick_gtest(session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp
  LIBS tidewick_core tidewick_devservice_lib Qt6::WebSockets TIMEOUT 180)
target_include_directories(session_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../support)
tidewick_gtest(credential_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/credential_test.cpp
  LIBS tidewick_core tidewick_pane_loads tidewick_devservice_lib)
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
