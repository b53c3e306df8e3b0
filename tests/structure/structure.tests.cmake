# The folder rules of src/: the core includes nothing of the platform or the screens, the platform
# nothing of the screens. A check of the source tree: once, in the Linux build.
if(NOT WIN32)
  add_test(NAME include_rules_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/include_rules_test ${CMAKE_SOURCE_DIR})
endif()
# The application library holds no test double (its symbol table, in the Linux build).
if(NOT WIN32)
  add_test(NAME app_symbols_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/app_symbols_test ${CMAKE_NM} $<TARGET_FILE:app>)
endif()
# No colour is written outside the theme (a check of the source tree, in the Linux build), and the
# check itself against small trees of its own.
if(NOT WIN32)
  add_test(NAME raw_colours_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/raw_colours_test ${CMAKE_SOURCE_DIR})
  add_test(NAME raw_colours_cases COMMAND ${CMAKE_CURRENT_LIST_DIR}/raw_colours_cases
    ${CMAKE_CURRENT_LIST_DIR}/raw_colours_test)
endif()
