# Panes: redraw of the messages, logs and home panes after one new log line and one new message,
# with 2000 messages and 1000 log lines (prints figures; not a test).
#   <build>/bench/tidewick_panes_bench [rounds]
add_executable(tidewick_panes_bench ${CMAKE_CURRENT_LIST_DIR}/panes_bench.cpp)
target_link_libraries(tidewick_panes_bench PRIVATE tidewick_ui tidewick_ui_seams tidewick_core QCoro6::Core)
target_include_directories(tidewick_panes_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
tidewick_warnings(tidewick_panes_bench)
