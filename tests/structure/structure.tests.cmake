# The folder rules of src/: the core includes nothing of the platform or the screens, the platform
# nothing of the screens. A check of the source tree: once, in the Linux build.
if(NOT WIN32)
  add_test(NAME include_rules_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/include_rules_test ${CMAKE_SOURCE_DIR})
endif()
# The application library holds no test double (its symbol table, in the Linux build).
if(NOT WIN32)
  add_test(NAME app_symbols_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/app_symbols_test ${CMAKE_NM} $<TARGET_FILE:app>)
endif()
