add_executable(tidewick_store_writer_child ${CMAKE_CURRENT_LIST_DIR}/store_writer_child.cpp)
target_link_libraries(tidewick_store_writer_child PRIVATE tidewick_core tidewick_test_support)
tidewick_warnings(tidewick_store_writer_child)
tidewick_gtest(store_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_crash_test.cpp LIBS tidewick_core TIMEOUT 300)
target_compile_definitions(store_crash_test PRIVATE
  TIDEWICK_STORE_WRITER_CHILD="$<TARGET_FILE:tidewick_store_writer_child>")
add_dependencies(store_crash_test tidewick_store_writer_child)
tidewick_gtest(tls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tls_test.cpp LIBS tidewick_core Qt6::WebSockets)
target_compile_definitions(tls_test PRIVATE TIDEWICK_TLS_DIR="${CMAKE_CURRENT_LIST_DIR}/tls")
