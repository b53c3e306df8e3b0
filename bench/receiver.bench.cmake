# The real receiver program driven from outside: paste frame to ack with the home and messages panes
# shown, bursts, and UI-thread CPU per frame, with its window on an X display, 2000 messages and
# 1000 log lines (prints figures; not a test). Run under an X display of its own:
#   scripts/with-xvfb <build>/bench/tidewick_receiver_bench [--beside-load 2]
# TIDEWICK_RECEIVER_EXE=<other build>/bin/tidewick_desktop measures another build's program.
if(TARGET app AND TARGET tidewick_devservice_lib AND TARGET tidewick_fake_notification_server AND NOT WIN32)
  find_package(X11 REQUIRED)
  add_executable(tidewick_receiver_bench ${CMAKE_CURRENT_LIST_DIR}/receiver_bench.cpp)
  target_link_libraries(tidewick_receiver_bench PRIVATE tidewick_core tidewick_devservice_lib
    tidewick_fake_notification_server Qt6::Gui X11::X11 X11::Xtst)
  target_compile_definitions(tidewick_receiver_bench PRIVATE TIDEWICK_RECEIVER_EXE="$<TARGET_FILE:tidewick_desktop>")
  add_dependencies(tidewick_receiver_bench tidewick_receiver)
  tidewick_warnings(tidewick_receiver_bench)
endif()
