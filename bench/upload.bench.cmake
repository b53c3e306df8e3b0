# Upload benchmark: peak memory growth and throughput of a 200 MiB upload to the stand-in service.
if(TARGET tidewick_devservice)
  add_executable(upload_bench ${CMAKE_CURRENT_LIST_DIR}/upload_bench.cpp)
  target_link_libraries(upload_bench PRIVATE tidewick_core)
  target_compile_definitions(upload_bench PRIVATE TIDEWICK_DEVSERVICE_PATH="$<TARGET_FILE:tidewick_devservice>")
  add_dependencies(upload_bench tidewick_devservice)
  tidewick_warnings(upload_bench)
endif()
