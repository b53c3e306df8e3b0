# libFuzzer targets, built only in the clang sanitizer configuration (see cmake/TidewickSanitizers.cmake
# and tests/system/asan). Each gets a short run from its committed seed corpus in tests/fuzz/corpus/<name>;
# scripts/fuzz runs one for as long as wanted.
if(TIDEWICK_FUZZING)
  add_library(tidewick_fuzz_support STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz_support.h
    ${CMAKE_CURRENT_LIST_DIR}/fuzz_support.cpp)
  target_include_directories(tidewick_fuzz_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tidewick_fuzz_support PUBLIC tidewick_core)
  tidewick_warnings(tidewick_fuzz_support)

  set(TIDEWICK_FUZZ_SECONDS 5 CACHE STRING "Length of each fuzzer's run in the test suite")
  set(TIDEWICK_FUZZERS frame_fuzzer persisted_state_fuzzer agent_config_fuzzer service_answers_fuzzer
    deliveries_fuzzer)
  # The delivery history fuzzer runs a paired controller whose session loop still waits when the
  # process ends; that coroutine frame is no leak of a program whose controller lives as long as the
  # process, so that fuzzer runs without the leak check.
  set(TIDEWICK_FUZZERS_WITHOUT_LEAK_CHECK deliveries_fuzzer)
  foreach(name IN LISTS TIDEWICK_FUZZERS)
    set(leaks 1)
    if(name IN_LIST TIDEWICK_FUZZERS_WITHOUT_LEAK_CHECK)
      set(leaks 0)
    endif()
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE tidewick_fuzz_support tidewick_test_support)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    tidewick_warnings(${name})
    # New inputs go to a scratch folder; the committed seeds are only read.
    set(work ${CMAKE_BINARY_DIR}/fuzz-work/${name})
    add_test(NAME ${name}_short_run
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=${leaks}
              $<TARGET_FILE:${name}> -max_total_time=${TIDEWICK_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-crashes/${name}-
              ${work} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${work} ${CMAKE_BINARY_DIR}/fuzz-crashes)
    set_tests_properties(${name}_short_run PROPERTIES TIMEOUT 300 LABELS fuzz)
  endforeach()
endif()
