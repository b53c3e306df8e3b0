# Delivery: time from the start of a delivery to its last key event, waits excluded (prints figures).
# Run both with bench/delivery-bench <build dir>; the wine program is built by the mingw project
# (tests/platform/win32/desktop.win32.cmake).
if(TARGET tidewick_platform AND NOT WIN32)
  add_executable(tidewick_delivery_x11_bench ${CMAKE_CURRENT_LIST_DIR}/delivery_x11_bench.cpp)
  target_link_libraries(tidewick_delivery_x11_bench PRIVATE tidewick_platform)
  tidewick_warnings(tidewick_delivery_x11_bench)
endif()
