# The sanitizer configuration: every target of the tree built with AddressSanitizer and
# UndefinedBehaviorSanitizer (configure with -DTIDEWICK_SANITIZE=ON). Under clang the code also
# carries the fuzzer's coverage instrumentation, so the same build links the libFuzzer targets of
# tests/fuzz. Any sanitizer finding ends the process with an error.
option(TIDEWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(TIDEWICK_FUZZING OFF)
if(TIDEWICK_SANITIZE)
  set(tidewick_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${tidewick_sanitize_flags})
  add_link_options(${tidewick_sanitize_flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function-type check's prologue next to the coverage counters in
    # coroutines ("Cannot represent a difference across sections"); that one check is left out.
    add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
    set(TIDEWICK_FUZZING ON)
  endif()
endif()
