# The Windows side of the package tests and of the Windows start-up benchmark (tests/package,
# bench/windows-startup-bench): starts the packaged program with its own environment, plays the
# paste target and reads the clipboard, the registry, shortcuts and windows under wine.
tidewick_win32_program(tidewick_wine_helper
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wine_helper.cpp
  LIBS ole32 crypt32 gdi32 uuid)
if(TARGET tidewick_wine_helper)
  target_link_options(tidewick_wine_helper PRIVATE -municode -static)
endif()
