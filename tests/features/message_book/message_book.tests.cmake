# The message book on a fake receiver context, its history sync against a scripted server.
tidewick_gtest(message_book_feature_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_book_feature_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.h ${CMAKE_CURRENT_LIST_DIR}/../../support/scripted_server.cpp
  LIBS tidewick_core)
target_include_directories(message_book_feature_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR}/../../support)
