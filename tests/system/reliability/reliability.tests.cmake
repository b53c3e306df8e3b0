add_executable(tidewick_store_writer_child ${CMAKE_CURRENT_LIST_DIR}/store_writer_child.cpp)
target_link_libraries(tidewick_store_writer_child PRIVATE tidewick_core tidewick_test_support)
tidewick_warnings(tidewick_store_writer_child)
# Each run waits for the child's first save before it kills it; a child takes long to start under
# the sanitizers and under wine, so those builds kill fewer of them.
set(crash_env)
if(TIDEWICK_SANITIZE)
  set(crash_env "TIDEWICK_CRASH_RUNS=60")
elseif(WIN32)
  set(crash_env "TIDEWICK_CRASH_RUNS=40")
endif()
tidewick_gtest(store_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_crash_test.cpp LIBS tidewick_core
  ENV ${crash_env} TIMEOUT 600)
target_compile_definitions(store_crash_test PRIVATE
  TIDEWICK_STORE_WRITER_CHILD="$<TARGET_FILE:tidewick_store_writer_child>")
add_dependencies(store_crash_test tidewick_store_writer_child)
# Not in the Windows build: under wine, Schannel (GnuTLS underneath) completes no handshake between
# the test's TLS server and the receiver, not even for the trusted certificate, so the failing
# cases would prove nothing there.
if(NOT WIN32)
tidewick_gtest(tls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tls_test.cpp LIBS tidewick_core Qt6::WebSockets)
target_compile_definitions(tls_test PRIVATE TIDEWICK_TLS_DIR="${CMAKE_CURRENT_LIST_DIR}/tls")
endif()
# The rest runs the stand-in service inside the test (Linux only: it needs QHttpServer).
if(NOT TARGET tidewick_devservice_lib)
  return()
endif()
tidewick_gtest(secrets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/secrets_test.cpp LIBS tidewick_core tidewick_devservice_lib)
# The idle check under wall-clock jumps: libfaketime moves the wall clock (read from an offset file
# the test writes) and leaves the monotonic clock alone. Not in the sanitizer build, whose runtime
# must be the first library loaded.
if(NOT TIDEWICK_SANITIZE)
  find_file(TIDEWICK_LIBFAKETIME libfaketime.so.1 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/faketime
    /usr/lib/faketime /usr/lib64/faketime NO_DEFAULT_PATH)
  if(NOT TIDEWICK_LIBFAKETIME)
    message(FATAL_ERROR "libfaketime not found: run scripts/install-deps")
  endif()
  tidewick_gtest(clock_jump_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_jump_test.cpp
    LIBS tidewick_core tidewick_devservice_lib
    ENV "LD_PRELOAD=${TIDEWICK_LIBFAKETIME}" "FAKETIME_TIMESTAMP_FILE=${CMAKE_CURRENT_BINARY_DIR}/clock_jump_offset"
        "FAKETIME_NO_CACHE=1" "FAKETIME_DONT_FAKE_MONOTONIC=1")
endif()
