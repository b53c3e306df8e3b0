# The controller that wires the features together and keeps the operation names as a thin facade.
set(TIDEWICK_RECEIVER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/receiver_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receiver_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/receiver_controller_mobile.cpp)
