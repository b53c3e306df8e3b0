# Stand-in service: paste frames per second to one terminal (prints figures; not a test).
if(TARGET tidewick_devservice_lib)
  add_executable(tidewick_devservice_bench ${CMAKE_CURRENT_LIST_DIR}/devservice_bench.cpp)
  target_link_libraries(tidewick_devservice_bench PRIVATE tidewick_devservice_lib)
  tidewick_warnings(tidewick_devservice_bench)
endif()
