# The downlink, membership, download and feedback panes against the stand-in service (offscreen;
# screenshots go to the build folder's screenshots/).
if(TARGET tidewick_devservice_lib)
  foreach(name downlink membership download feedback screenshots)
    tidewick_gtest(panes_b_${name}_test GUI
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/panes_b_${name}_test.cpp ${CMAKE_CURRENT_LIST_DIR}/panes_b_support.h
              ${CMAKE_SOURCE_DIR}/tests/support/scripted_server.h ${CMAKE_SOURCE_DIR}/tests/support/scripted_server.cpp
      LIBS tidewick_ui tidewick_ui_test_support tidewick_ui_seams tidewick_devservice_lib Qt6::Test
      LABELS panes_b TIMEOUT 180)
    target_include_directories(panes_b_${name}_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                                                              ${CMAKE_SOURCE_DIR}/tests/support)
  endforeach()
endif()
