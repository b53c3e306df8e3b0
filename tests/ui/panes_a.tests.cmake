# The home, message, log and help panes (offscreen; screenshots go to build/screenshots/).
set(TIDEWICK_PANES_A_LIBS tidewick_ui tidewick_ui_test_support tidewick_ui_seams Qt6::Test)
# The cases against the stand-in service running inside the test are built where it is (Linux).
if(TARGET tidewick_devservice_lib)
  list(APPEND TIDEWICK_PANES_A_LIBS tidewick_devservice_lib)
endif()
foreach(name home messages logs screenshots)
  tidewick_gtest(panes_a_${name}_test GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/panes_a_${name}_test.cpp ${CMAKE_CURRENT_LIST_DIR}/panes_a_support.h
    LIBS ${TIDEWICK_PANES_A_LIBS} LABELS panes_a TIMEOUT 180)
  target_include_directories(panes_a_${name}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(TARGET tidewick_devservice_lib)
    target_compile_definitions(panes_a_${name}_test PRIVATE TIDEWICK_IN_PROCESS_SERVICE=1)
  endif()
endforeach()
