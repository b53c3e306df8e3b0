# The receiver against a session peer that misbehaves: malformed, huge and flooding frames.
if(WIN32)
  return() # reads the resident size from /proc
endif()
tidewick_gtest(misbehaving_frames_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/misbehaving_frames_test.cpp
  LIBS tidewick_core TIMEOUT 240)
