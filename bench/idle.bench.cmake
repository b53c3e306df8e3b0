# The real receiver while nothing happens: wake-ups (context switches of all its threads) and CPU
# over a minute, shown on the home pane, shown on another pane and hidden in the tray, beside a
# bare Qt window in the same run (prints figures; not a test). Run under an X display of its own:
#   scripts/with-xvfb <build>/bench/tidewick_idle_bench [--seconds 60] [--settle 5]
if(TARGET app AND TARGET tidewick_devservice_lib AND NOT WIN32)
  find_package(X11 REQUIRED)
  add_executable(tidewick_idle_bench ${CMAKE_CURRENT_LIST_DIR}/idle_bench.cpp)
  target_link_libraries(tidewick_idle_bench PRIVATE tidewick_core tidewick_devservice_lib Qt6::Gui
    X11::X11 X11::Xtst)
  target_compile_definitions(tidewick_idle_bench PRIVATE
    TIDEWICK_RECEIVER_EXE="$<TARGET_FILE:tidewick_desktop>"
    TIDEWICK_BARE_WINDOW_EXE="$<TARGET_FILE:tidewick_startup_bare_chinese>")
  add_dependencies(tidewick_idle_bench tidewick_receiver tidewick_startup_bare_chinese)
  tidewick_warnings(tidewick_idle_bench)
endif()
