# Builds the core with its unit, service, integration and reliability tests and the fuzz targets once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang when present), in <build>/sanitize, and runs
# them there. Not the screens: they would double the time for little more coverage.
if(NOT TIDEWICK_SANITIZE)
  add_test(NAME sanitizer_suite
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_sanitizer_suite ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/sanitize)
  # Runs alone: its compiler jobs would slow down timing-sensitive tests next to it.
  set_tests_properties(sanitizer_suite PROPERTIES RUN_SERIAL TRUE TIMEOUT 2400 LABELS sanitizer)
endif()
