# The tests' own isolation: the private session bus starts nothing installed, and the check of the
# real home (tests/support/home_check) names what appeared there, and only that.
if(NOT WIN32)
  foreach(what bus home-check)
    string(REPLACE "-" "_" name "isolation_${what}_test")
    add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_LIST_DIR}/isolation_test ${what} ${CMAKE_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 60)
  endforeach()
endif()
