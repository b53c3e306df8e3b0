# Stand-in relay service: its own tests with a plain Qt client (none of the receiver's code).
if(TARGET tidewick_devservice_lib)
  tidewick_gtest(tidewick_devservice_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/devservice_test_support.h ${CMAKE_CURRENT_LIST_DIR}/devservice_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/devservice_http_test.cpp ${CMAKE_CURRENT_LIST_DIR}/devservice_session_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/devservice_upload_test.cpp ${CMAKE_CURRENT_LIST_DIR}/devservice_records_test.cpp
    LIBS tidewick_devservice_lib Qt6::Test
    LABELS devservice
    TIMEOUT 180)

  tidewick_gtest(tidewick_devservice_command_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/devservice_test_support.h ${CMAKE_CURRENT_LIST_DIR}/devservice_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/devservice_command_test.cpp
    LIBS tidewick_devservice_lib Qt6::Test
    LABELS devservice
    TIMEOUT 180)
  target_compile_definitions(tidewick_devservice_command_test PRIVATE
    TIDEWICK_SEND_PATH="$<TARGET_FILE:tidewick_send>"
    TIDEWICK_DEVSERVICE_PATH="$<TARGET_FILE:tidewick_devservice>")
  add_dependencies(tidewick_devservice_command_test tidewick_send tidewick_devservice)
endif()
