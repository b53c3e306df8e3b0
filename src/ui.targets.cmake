# tidewick_ui: theme, shared widgets and pages (Qt Widgets). Pages add their sources under pages/.
file(GLOB_RECURSE TIDEWICK_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/theme/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/theme/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/pages/*.h)
add_library(tidewick_ui STATIC ${TIDEWICK_UI_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/util/external_url.h ${CMAKE_CURRENT_SOURCE_DIR}/util/external_url.cpp)
if(WIN32)
  # The dark title bar: a registry read and a DWM window attribute.
  target_sources(tidewick_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/host/win32/title_bar_theme.cpp)
  target_link_libraries(tidewick_ui PUBLIC advapi32 dwmapi)
endif()
target_link_libraries(tidewick_ui PUBLIC tidewick_core Qt6::Gui Qt6::Widgets)
tidewick_warnings(tidewick_ui)
