# Warnings for our own targets: -Wall -Wextra everywhere, fatal on CI.
function(tidewick_warnings target)
  # copyWith takes designated initializers that name only the fields that change.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
