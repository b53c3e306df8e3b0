# The Linux host against stand-in application libraries.
if(TARGET tidewick_desktop)
  add_library(tidewick_host_test_app MODULE ${CMAKE_CURRENT_LIST_DIR}/host_test_app.cpp)
  target_include_directories(tidewick_host_test_app PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(tidewick_host_test_app PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden)
  tidewick_warnings(tidewick_host_test_app)
  add_library(tidewick_host_test_noentry MODULE ${CMAKE_CURRENT_LIST_DIR}/host_test_noentry.cpp)
  set_target_properties(tidewick_host_test_noentry PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden)
  tidewick_warnings(tidewick_host_test_noentry)

  tidewick_gtest(host_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp LIBS tidewick_host_launch)
  target_compile_definitions(host_test PRIVATE
    TIDEWICK_HOST_EXE="$<TARGET_FILE:tidewick_desktop>"
    TIDEWICK_HOST_TEST_APP="$<TARGET_FILE:tidewick_host_test_app>"
    TIDEWICK_HOST_TEST_NOENTRY="$<TARGET_FILE:tidewick_host_test_noentry>")
  # Only the host program is needed, not the real application behind it.
  add_dependencies(host_test tidewick_desktop tidewick_host_test_app tidewick_host_test_noentry)
endif()

# The whole program (host + app.so) against the stand-in service.
if(TARGET tidewick_desktop AND TARGET app AND TARGET tidewick_devservice AND TARGET tidewick_send)
  tidewick_gtest(program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp LIBS Qt6::Test TIMEOUT 180)
  target_include_directories(program_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
  target_compile_definitions(program_test PRIVATE
    TIDEWICK_RECEIVER_EXE="$<TARGET_FILE:tidewick_desktop>"
    TIDEWICK_DEVSERVICE_EXE="$<TARGET_FILE:tidewick_devservice>"
    TIDEWICK_SEND_EXE="$<TARGET_FILE:tidewick_send>")
  add_dependencies(program_test tidewick_receiver tidewick_devservice tidewick_send)
endif()
